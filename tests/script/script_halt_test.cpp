// A halt (Stop answered Abort, ScriptReset) ends the run whatever the script wraps around it:
// pcall, xpcall, coroutines and to-be-closed variables cannot swallow it, while an ordinary
// error stays catchable as Lua scripts expect.
#include <gtest/gtest.h>

#include "script/script_host.h"
#include "support/transfer_fixture.h"

namespace perfora {
namespace {

using testing::write_file;

class ScriptHaltTest : public testing::TransferFixture {
  protected:
    void SetUp() override { start_format(""); }

    // Runs a snippet as the loaded send event script, as the Send handler would.
    void run(const std::string& code) {
        write_file(dir.file("snippet.lua"), code);
        terminal->live().send_event = dir.file("snippet.lua").string();
        terminal->scripts().load_script_slot(ScriptHost::kSendEvent);
        ASSERT_TRUE(terminal->scripts().slot_compiled(ScriptHost::kSendEvent));
        terminal->scripts().run_script();
    }

    std::string io_line() const { return terminal->scripts().io_line; }
};

TEST_F(ScriptHaltTest, aHaltEndsTheRunThroughEveryWayOfCatchingIt) {
    struct Case {
        const char* name;
        const char* code;  // halts somewhere inside; what follows it must not run
    };
    const Case cases[] = {
        {"Stop inside pcall", "pcall(Stop, 'Tool 5 missing')"},
        {"ScriptReset inside pcall", "local ok, e = pcall(function() ScriptReset() end)"},
        {"pcall inside pcall", "pcall(pcall, ScriptReset)"},
        {"xpcall", "xpcall(ScriptReset, function(e) return 'handled' end)"},
        {"xpcall whose handler calls the host",
         "xpcall(function() Stop('x') end, function(e) SetIOLine('in handler') return e end)"},
        {"coroutine.resume",
         "local ok = coroutine.resume(coroutine.create(function() ScriptReset() end))"},
        {"coroutine.wrap inside pcall",
         "pcall(coroutine.wrap(function() Stop('x') end))"},
        {"coroutine inside a coroutine",
         "coroutine.resume(coroutine.create(function()\n"
         "  coroutine.resume(coroutine.create(ScriptReset))\n"
         "  SetIOLine('outer coroutine went on')\n"
         "end))"},
        {"coroutine.close running a closing halt",
         "local co = coroutine.create(function()\n"
         "  local guard <close> = setmetatable({}, {__close = function() ScriptReset() end})\n"
         "  coroutine.yield()\n"
         "end)\n"
         "coroutine.resume(co)\n"
         "coroutine.close(co)"},
        {"a closing handler that replaces the halt with an error",
         "pcall(function()\n"
         "  local guard <close> = setmetatable({}, {__close = function() error('other') end})\n"
         "  ScriptReset()\n"
         "end)"},
        {"a closing handler that calls the host",
         "pcall(function()\n"
         "  local guard <close> = setmetatable({}, {__close = function() SetIOLine('closing') "
         "end})\n"
         "  ScriptReset()\n"
         "end)"},
    };
    surface.abort_answer = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        terminal->scripts().io_line = "before";
        surface.boxes.clear();
        EXPECT_NO_THROW(run(std::string(c.code) + "\nSetIOLine('after') Global1 = 1\n"));
        EXPECT_EQ(io_line(), "before");
        EXPECT_TRUE(surface.boxes.empty());
        // The halt belongs to that run only: the next run reaches the host as usual.
        run("SetIOLine('next run ' .. Global1)");
        EXPECT_EQ(io_line(), "next run 0");
    }
}

TEST_F(ScriptHaltTest, ordinaryErrorsAreStillCaughtAndTheScriptGoesOn) {
    struct Case {
        const char* name;
        const char* code;
        bool abort_answer;
        const char* io_line;
    };
    const Case cases[] = {
        {"pcall of error", "local ok, e = pcall(error, 'boom')\nSetIOLine(tostring(ok) .. ' ' .. e)",
         true, "false boom"},
        {"pcall of a failing host routine",
         "local ok = pcall(GetLine, 0)\nSetIOLine(tostring(ok))", true, "false"},
        {"pcall passes results on",
         "SetIOLine(table.concat({select(2, pcall(function() return 'a', 'b' end))}, ','))", true,
         "a,b"},
        {"xpcall hands the error to its handler",
         "local ok, e = xpcall(error, function(m) return 'handled ' .. m end, 'boom', 0)\n"
         "SetIOLine(tostring(ok) .. ' ' .. e)",
         true, "false handled boom"},
        {"coroutine.resume of a failing coroutine",
         "local ok, e = coroutine.resume(coroutine.create(function() error('boom', 0) end))\n"
         "SetIOLine(tostring(ok) .. ' ' .. e)",
         true, "false boom"},
        {"a coroutine yields through pcall",
         "local co = coroutine.create(function()\n"
         "  local ok, v = pcall(function() return coroutine.yield('y') end)\n"
         "  SetIOLine(tostring(ok) .. ' ' .. v)\n"
         "end)\n"
         "local _, y = coroutine.resume(co)\n"
         "coroutine.resume(co, 'z')\n"
         "SetIOLine(GetIOLine() .. ' ' .. y)",
         true, "true z y"},
        {"Stop answered Ignore inside pcall", "local ok = pcall(Stop, 'x')\nSetIOLine(tostring(ok))",
         false, "true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        surface.abort_answer = c.abort_answer;
        terminal->scripts().io_line = "before";
        EXPECT_NO_THROW(run(c.code));
        EXPECT_EQ(io_line(), c.io_line);
    }
}

TEST_F(ScriptHaltTest, anErrorAfterAHaltIsStillAHalt) {
    // A closing handler's error replaces the halt on its way out of the script; the run still
    // ends as the halt ends it, not as a Script Error.
    terminal->scripts().io_line = "before";
    EXPECT_NO_THROW(
        run("local guard <close> = setmetatable({}, {__close = function() error('other') end})\n"
            "ScriptReset()\n"));
    EXPECT_EQ(io_line(), "before");
    // An ordinary error without a halt still leaves the run as before.
    EXPECT_THROW(run("error('boom')"), ScriptError);
}

}  // namespace
}  // namespace perfora
