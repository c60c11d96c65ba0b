// A machine format's scripts are other people's code: they reach no file, program or library
// of Lua beyond the allow-list, nothing one run does to the libraries reaches the next, a
// compiled file is refused, and a run is bounded in memory and time and ends when the operator
// presses Reset.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "script_run_fixture.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace perfora {
namespace {

using testing::read_file;
using testing::write_file;

class ScriptSandboxTest : public testing::ScriptRunFixture {
  protected:
    // Whether `body` (a function body that returns what the escape reached) got anywhere: a
    // run that raises or that reaches only nil or false is refused.
    std::string probe(const std::string& body) {
        scripts().io_line.clear();
        const std::string error =
            run_error("local ok, reached = pcall(function()\n" + body +
                      "\nend)\nSetIOLine((ok and reached) and 'reached' or 'refused')\n");
        return error.empty() ? scripts().io_line : "refused";
    }

    // A compiled chunk as luac writes it, from this source.
    static std::string compiled(const std::string& source) {
        lua_State* L = luaL_newstate();
        EXPECT_EQ(luaL_loadstring(L, source.c_str()), LUA_OK);
        std::string bytes;
        lua_dump(
            L,
            [](lua_State*, const void* p, size_t n, void* out) {
                static_cast<std::string*>(out)->append(static_cast<const char*>(p), n);
                return 0;
            },
            &bytes, 0);
        lua_close(L);
        return bytes;
    }
};

TEST_F(ScriptSandboxTest, escapesFromTheAllowListAreRefused) {
    const std::string marker = dir.file("shell-ran").string();
    const std::string victim = dir.file("victim.txt").string();
    write_file(victim, "keep me");
    struct Case {
        const char* name;
        std::string body;
    };
    const Case cases[] = {
        {"load hands out the real os", "return load('return os')().execute"},
        {"load of a binary chunk from string.dump",
         "return load(string.dump(function() return 1 end))() == 1"},
        {"load of a binary chunk asked for by mode",
         "return load(string.dump(function() return 1 end), 'b', 'b')() == 1"},
        {"loadfile", "return loadfile or load('return loadfile')()"},
        {"dofile", "return dofile or load('return dofile')()"},
        {"require", "return require or load('return require')()"},
        {"package", "return package or load('return package')()"},
        {"debug", "return debug or load('return debug')()"},
        {"io", "return io or load('return io')()"},
        {"os.execute runs a shell command",
         "return (os.execute or load('return os')().execute)('touch " + marker + "')"},
        {"os.exit", "return os.exit or load('return os')().exit"},
        {"os.getenv reads the environment",
         "return (os.getenv or load('return os')().getenv)('HOME')"},
        {"os.remove deletes a file",
         "return (os.remove or load('return os')().remove)('" + victim + "')"},
        {"collectgarbage collect", "collectgarbage('collect') return true"},
        {"collectgarbage stop", "collectgarbage('stop') return true"},
        {"the real collectgarbage through load",
         "load('return collectgarbage')()('stop') return true"},
        {"the strings' metatable", "return getmetatable('').__index"},
        {"setmetatable on the environment", "setmetatable(_ENV, {}) return true"},
        {"setmetatable on a library", "setmetatable(string, {}) return true"},
        {"setmetatable on the host library", "setmetatable(ScriptDesignOps, {}) return true"},
        {"rawset on a library", "rawset(math, 'pi', 3) return true"},
        {"rawset on the host library", "rawset(ScriptDesignOps, 'Extra', 1) return true"},
        {"a finalizer, which would run outside any run",
         "setmetatable({}, {__gc = function() end}) return true"},
        {"the library behind pairs", "local _, t = pairs(string) return rawget(t, 'format')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(probe(c.body), "refused");
    }
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_EQ(read_file(victim), "keep me");
}

TEST_F(ScriptSandboxTest, whatScriptsMayUseStillWorks) {
    const char* const cases[] = {
        "return collectgarbage('count') > 0",
        "return load('return 1 + 1')() == 2",
        // The chunk that load builds sees the script's own globals...
        "x = 5 return load('return x')() == 5 and load('return GetIOLine')() == GetIOLine",
        // ...or the environment it is given.
        "return load('return y', 'chunk', 't', {y = 7})() == 7",
        "return select(2, load('return (')) ~= nil",  // a syntax error comes back as a value
        "return type(os.clock()) == 'number' and os.date('%Y', 0) ~= nil and "
        "os.difftime(os.time(), os.time()) == 0",
        "return ('g1x10'):upper() == 'G1X10' and string.format('%05.1f', 2.5) == '002.5'",
        "local n = 0 for k in pairs(string) do if k == 'format' then n = n + 1 end end return n == 1",
        "local t = setmetatable({}, {__index = function() return 4 end}) return t.x == 4 and "
        "getmetatable(t) ~= nil",
        "local t = {} rawset(t, 'k', 1) return t.k == 1",
        "local co = coroutine.wrap(function() coroutine.yield(3) end) return co() == 3",
        "return table.concat({'a', 'b'}, '+') == 'a+b' and math.floor(2.5) == 2",
        "return utf8.char(196) == '\xC3\x84'",
    };
    for (const char* body : cases) {
        SCOPED_TRACE(body);
        EXPECT_EQ(probe(body), "reached");
    }
}

TEST_F(ScriptSandboxTest, nothingARunDoesToTheLibrariesReachesTheNextRun) {
    // What an innocent script sees of the libraries, before and after each attack.
    const std::string witness =
        "SetIOLine(table.concat({string.format('%05.1f', 2.5), ('ab'):upper(), "
        "tostring(string.nothing), tostring(string[1]), math.floor(2.5), tostring(math.pi), "
        "table.concat({'a', 'b'}, '+'), tostring(coroutine.resume(coroutine.create(function() "
        "end))), type(os.clock()), utf8.char(65), ScriptDesignOps.GetIOLine(), "
        "tostring(ScriptDesignOps.Extra), tostring(Extra)}, '|'))";
    const char* const attacks[] = {
        "string.format = function() return 'poisoned' end",
        "getmetatable('').__index.upper = function() return 'poisoned' end",
        "getmetatable('').__index = {upper = function() return 'poisoned' end}",
        "rawset(getmetatable('').__index, 'upper', function() return 'poisoned' end)",
        "rawset(string, 'format', function() return 'poisoned' end)",
        "setmetatable(string, {__index = function() return 'poisoned' end})",
        "table.insert(string, 'poisoned')",
        "local _, t = pairs(string) t.format = function() return 'poisoned' end",
        "math.floor = function() return 'poisoned' end",
        "rawset(math, 'pi', 'poisoned')",
        "table.concat = function() return 'poisoned' end",
        "coroutine.resume = function() return 'poisoned' end",
        "os.clock = function() return 'poisoned' end",
        "utf8.char = function() return 'poisoned' end",
        "ScriptDesignOps.GetIOLine = function() return 'poisoned' end",
        "rawset(ScriptDesignOps, 'GetIOLine', function() return 'poisoned' end)",
        "ScriptDesignOps.Extra = 'poisoned'",
        "Extra = 'poisoned'",
        "load('string.format = function() return [[poisoned]] end')()",
    };
    scripts().io_line = "line";
    run(witness);
    const std::string innocent = scripts().io_line;
    for (const char* attack : attacks) {
        SCOPED_TRACE(attack);
        run_error(attack);  // the attack itself may end with an error
        scripts().io_line = "line";
        run(witness);
        EXPECT_EQ(scripts().io_line, innocent);
    }
}

TEST_F(ScriptSandboxTest, aSendEventScriptCannotChangeWhatTheOutputFilterDoes) {
    write_file(dir.file("filter.lua"),
               "SetIOLine(string.format('%s;', GetIOLine()) .. ('n'):upper())\n");
    write_file(dir.file("event.lua"),
               "pcall(function() string.format = function() return 'poisoned' end end)\n"
               "pcall(function() getmetatable('').__index.upper = function() return '?' end end)\n"
               "pcall(rawset, string, 'format', function() return 'poisoned' end)\n");
    const std::string filter = "WaitForSignal=0\nOutputFilter=" + dir.file("filter.lua").string();
    std::string wire[2];
    for (const bool with_event : {false, true}) {
        SCOPED_TRACE(with_event);
        Terminal& s = start_format(filter + (with_event ? "\nSendEvent=event.lua\n" : "\n"));
        load({"G1X10", "M30"});
        s.transfers().send();
        settle();
        wire[with_event] = port.wire;
    }
    EXPECT_EQ(wire[1], wire[0]);
    EXPECT_EQ(wire[0], "G1X10;N\r\nM30;N\r\n");
}

TEST_F(ScriptSandboxTest, compiledScriptFilesAreRefusedCrashFreeWhateverTheirBytes) {
    const std::string chunk = compiled(
        "local t = {}\n"
        "for i = 1, 10 do t[#t + 1] = string.format('%d', i * i) end\n"
        "SetIOLine(table.concat(t, ','))\n");
    ASSERT_EQ(chunk[0], '\x1b');
    const std::string file = dir.file("compiled.luac").string();
    const std::string refused =
        "Cannot Load " + file + " -compiled scripts are not accepted, use the source text";
    // Light mutations as a fuzzer makes them: a few bytes changed anywhere past the signature's
    // first byte, from a fixed seed.
    std::vector<std::string> variants = {chunk, "#!/usr/bin/lua\n" + chunk,
                                         "\xEF\xBB\xBF" + chunk};
    std::uint32_t seed = 12345;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int n = 0; n < 200; ++n) {
        std::string mutant = chunk;
        for (int k = 0, changes = 1 + static_cast<int>(next() % 3); k < changes; ++k) {
            const std::size_t at = 1 + next() % (mutant.size() - 1);
            mutant[at] = static_cast<char>(next() >> 24);
        }
        if (n % 10 == 0) mutant.resize(1 + next() % mutant.size());  // cut short
        variants.push_back(mutant);
    }
    for (std::size_t n = 0; n < variants.size(); ++n) {
        SCOPED_TRACE(n);
        write_file(file, variants[n]);
        terminal->live().output_filter = file;
        surface.boxes.clear();
        scripts().load_script_slot(ScriptHost::kOutputFilter);
        EXPECT_FALSE(scripts().slot_compiled(ScriptHost::kOutputFilter));
        ASSERT_EQ(surface.boxes.size(), 1u);
        EXPECT_EQ(surface.boxes[0].message, "Script Error");
        EXPECT_EQ(surface.boxes[0].detail, refused);
    }
    // The same code as text runs.
    write_file(file, "SetIOLine(string.format('%d', 7))\n");
    scripts().load_script_slot(ScriptHost::kOutputFilter);
    ASSERT_TRUE(scripts().slot_compiled(ScriptHost::kOutputFilter));
    scripts().run_script();
    EXPECT_EQ(scripts().io_line, "7");
}

TEST_F(ScriptSandboxTest, theMemoryCapEndsARunawayRunWithNotEnoughMemory) {
    start_with_tapehouse("ScriptMemoryMB=32\n");
    const char* const bombs[] = {
        "local s = 'x' while true do s = s .. s end",
        "local t = {} while true do\n"
        "  local co = coroutine.create(function() coroutine.yield() end)\n"
        "  coroutine.resume(co) t[#t + 1] = co\n"
        "end",
        "local t = {} while true do t[#t + 1] = string.rep('x', 1 << 20) .. #t end",
    };
    for (const char* bomb : bombs) {
        SCOPED_TRACE(bomb);
        EXPECT_EQ(run_error(bomb), "not enough memory");
        // Caught, the error tells the same, and the memory in use stayed under the cap.
        scripts().io_line.clear();
        run(std::string("local ok, e = pcall(function() ") + bomb +
            " end)\nSetIOLine(tostring(e) .. ' ' .. math.floor(collectgarbage('count')))");
        const std::string text = scripts().io_line;
        ASSERT_EQ(text.rfind("not enough memory ", 0), 0u) << text;
        EXPECT_LE(std::stoll(text.substr(18)), 32 * 1024);
        // The engine goes on.
        run("SetIOLine('next run')");
        EXPECT_EQ(scripts().io_line, "next run");
    }
}

TEST_F(ScriptSandboxTest, theMemoryCapComesFromDncIni) {
    struct Case {
        const char* keys;
        int fits_mb;     // a string of this size fits (string.rep holds it twice for a moment)
        int too_big_mb;  // one of this size does not (0: not tried)
    };
    const Case cases[] = {
        {"ScriptMemoryMB=32\n", 8, 40},
        {"ScriptMemoryMB=64\n", 24, 40},
        {"", 40, 0},                       // the default is far above
        {"ScriptMemoryMB=lots\n", 40, 0},  // no number: the default
        {"ScriptMemoryMB=-5\n", 40, 0},
        {"ScriptMemoryMB=1\n", 4, 12},     // held to the least that scripts need
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        start_with_tapehouse(c.keys);
        const auto fill = [](int mb) {
            return "local s = string.rep('x', " + std::to_string(mb) + " << 20) SetIOLine(#s)";
        };
        EXPECT_EQ(run_error(fill(c.fits_mb)), "");
        if (c.too_big_mb > 0) {
            EXPECT_EQ(run_error(fill(c.too_big_mb)), "not enough memory");
        }
    }
}

// Every way of catching an error keeps catching, but none of them outlives the operator's
// Reset: the event pump that a long run lets run delivers it.
const char* const kEndlessRuns[] = {
    "while true do end",
    "while true do pcall(function() while true do end end) end",
    "xpcall(function() while true do end end, function() while true do end end)",
    "while true do coroutine.resume(coroutine.create(function() while true do end end)) end",
    "local guard <close> = setmetatable({}, {__close = function() while true do end end})\n"
    "while true do end",
    "coroutine.wrap(function()\n"
    "  local guard <close> = setmetatable({}, {__close = function() while true do end end})\n"
    "  while true do end\n"
    "end)()",
    "local co = coroutine.create(function()\n"
    "  local guard <close> = setmetatable({}, {__close = function() while true do end end})\n"
    "  while true do end\n"
    "end)\n"
    "local closing <close> = setmetatable({}, {__close = function() coroutine.close(co) end})\n"
    "coroutine.resume(co)",
};

TEST_F(ScriptSandboxTest, resetFromTheEventPumpEndsAnEndlessFilter) {
    for (const bool by_clear : {false, true}) {
        for (const char* code : kEndlessRuns) {
            SCOPED_TRACE(std::string(by_clear ? "Clear: " : "Reset: ") + code);
            write_file(dir.file("endless.lua"), code);
            Terminal& s = start_format("WaitForSignal=0\nOutputFilter=" +
                                       dir.file("endless.lua").string() + "\n");
            int presses = 0;
            loop.on_process_messages = [&] {
                port.pump();
                if (s.scripts().engine().running() && presses++ == 0) {
                    by_clear ? s.transfers().clear() : s.transfers().reset();
                }
            };
            load({"G1X10", "M30"});
            EXPECT_NO_THROW({
                s.transfers().send();
                settle();
            });
            EXPECT_EQ(presses, 1);
            EXPECT_EQ(port.wire, "");
            EXPECT_FALSE(s.scripts().engine().running());
        }
    }
}

TEST_F(ScriptSandboxTest, resetEndsAnEndlessSendEventScriptAndNoSendStarts) {
    write_file(dir.file("endless.lua"), "while true do end");
    Terminal& s = start_format("WaitForSignal=0\nSendEvent=endless.lua\n");
    loop.on_process_messages = [&] {
        port.pump();
        if (s.scripts().engine().running()) s.transfers().reset();
    };
    load({"G1X10", "M30"});
    EXPECT_NO_THROW({
        s.transfers().send();
        settle();
    });
    EXPECT_EQ(port.wire, "");
    EXPECT_TRUE(surface.buttons_enabled);
}

// --- the seams of the run's bounds ----------------------------------------------------------

TEST_F(ScriptSandboxTest, aHaltRequestedFromAnotherThreadEndsAnEndlessRun) {
    for (const char* code : kEndlessRuns) {
        SCOPED_TRACE(code);
        // The operator's thread knows nothing of the run: it asks again and again until the
        // run is over, and only the requests made while it runs count.
        std::atomic<bool> over{false};
        std::thread operator_thread([&] {
            while (!over) {
                scripts().request_halt();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        scripts().io_line = "before";
        EXPECT_EQ(run_error(std::string(code) + "\nSetIOLine('after')"), "");
        over = true;
        operator_thread.join();
        EXPECT_EQ(scripts().io_line, "before");
    }
    // A request with no script running is no request for the next run.
    scripts().request_halt();
    run("SetIOLine('ran')");
    EXPECT_EQ(scripts().io_line, "ran");
}

TEST_F(ScriptSandboxTest, aScriptThatWaitsInALoopStillLetsResetThrough) {
    // A loop of Waits spends its time in the host, a few instructions a turn: the pump runs
    // after the host call that used up the interval, not thousands of turns later.
    write_file(dir.file("waits.lua"),
               "local n = 0 while true do Wait(100) n = n + 1 SetIOLine(n) end");
    Terminal& s = start_format("WaitForSignal=0\nOutputFilter=" + dir.file("waits.lua").string() +
                               "\n");
    s.scripts().engine().watch().set_clock([this] { return loop.now_ms() * 1'000'000; });
    loop.on_process_messages = [&] {
        port.pump();
        if (s.scripts().engine().running()) s.transfers().reset();
    };
    load({"G1X10"});
    EXPECT_NO_THROW({
        s.transfers().send();
        settle();
    });
    EXPECT_EQ(s.scripts().io_line, "G1X10");
    EXPECT_EQ(port.wire, "");
}

TEST_F(ScriptSandboxTest, thePumpOfALongRunLeavesThePortsBytesForAfterTheRun) {
    // Bytes that come while the receive event script waits are the input filter's, which is
    // loaded after the script, as when a script held the thread.
    write_file(dir.file("in.lua"), "SetIOLine('in ' .. GetIOLine())");
    write_file(dir.file("event.lua"), "Wait(100) Wait(100)");
    Terminal& s = start_format("InputFilter=" + dir.file("in.lua").string() +
                               "\nReceiveEvent=event.lua\n");
    s.scripts().engine().watch().set_clock([this] { return loop.now_ms() * 1'000'000; });
    int pumps_in_script = 0;
    loop.on_process_messages = [&] {
        if (s.scripts().engine().running() && pumps_in_script++ == 0) {
            port.receive("G1X10\nM30\x14");
        }
        port.pump();
    };
    s.transfers().receive();
    EXPECT_GE(pumps_in_script, 1);
    EXPECT_EQ(editor.line_count(), 0);
    loop.advance(10);
    ASSERT_EQ(editor.line_count(), 2);
    EXPECT_EQ(editor.line(1), "in G1X10");
    EXPECT_EQ(editor.line(2), "in M30");
}

TEST_F(ScriptSandboxTest, aRunLongerThanTheLimitEndsWithAScriptErrorThatNamesIt) {
    // Every look at the clock finds 100 ms gone.
    std::int64_t now = 0;
    scripts().engine().watch().set_clock([&now] { return now += 100'000'000; });
    for (const char* code : kEndlessRuns) {
        SCOPED_TRACE(code);
        EXPECT_EQ(run_error(code), "the script ran longer than 5 s");
        run("SetIOLine('next run')");
        EXPECT_EQ(scripts().io_line, "next run");
    }
}

TEST_F(ScriptSandboxTest, theLimitCountsTheScriptsOwnTimeOnly) {
    // On the virtual clock a Wait takes its time at once; a host routine's time is the host's.
    scripts().engine().watch().set_clock([this] { return loop.now_ms() * 1'000'000; });
    run("for i = 1, 3 do Wait(4000) end\n"
        "local n = 0 for i = 1, 100000 do n = n + i end\n"
        "SetIOLine('done ' .. n)");
    EXPECT_EQ(scripts().io_line, "done 5000050000");
    EXPECT_GE(loop.now_ms(), 12000);
}

TEST_F(ScriptSandboxTest, aShorterLimitOnTheRealClock) {
    scripts().engine().watch().set_run_limit_ms(200);
    EXPECT_EQ(run_error("while true do end"), "the script ran longer than 200 ms");
    run("SetIOLine('next run')");
    EXPECT_EQ(scripts().io_line, "next run");
}

TEST_F(ScriptSandboxTest, theMemoryCapKeyIsHeldWithinItsBounds) {
    struct Case {
        const char* keys;
        std::size_t limit_mb;
    };
    const Case cases[] = {
        {"", 256},
        {"ScriptMemoryMB=0\n", 256},
        {"ScriptMemoryMB=0x40\n", 64},
        {"ScriptMemoryMB=2147483647\n", 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        start_with_tapehouse(c.keys);
        EXPECT_EQ(scripts().engine().memory_limit(), c.limit_mb << 20);
    }
}

}  // namespace
}  // namespace perfora
