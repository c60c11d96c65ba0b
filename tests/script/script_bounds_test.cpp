// The run's bounds reach what a script calls, not only its own code: the time a host routine
// computes counts towards the limit, Wait keeps the window alive and ends at Reset, a host
// routine's result is held to the memory cap, the host's text routines stay linear, and the C
// pattern matcher is refused the calls that could run away.
#include <gtest/gtest.h>

#include <string>

#include "script_run_fixture.h"

namespace perfora {
namespace {

class ScriptBoundsTest : public testing::ScriptRunFixture {
  protected:
    ScriptWatch& watch() { return scripts().engine().watch(); }
};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(ScriptBoundsTest, timeInAComputingHostRoutineCountsTowardsTheLimit) {
    // A host routine that computes for 700 ms of virtual time a call; the operator presses
    // Reset after 100 calls, so that a run the limit does not reach still ends.
    std::int64_t now = 0;
    watch().set_clock([&now] { return now; });
    int calls = 0;
    scripts().engine().add_function("", "Busy", 0, "", ScriptResult::kNone, [&](ScriptCall&) {
        now += 700'000'000;
        if (++calls == 100) scripts().request_halt();
    });
    const char* const cases[] = {
        "while true do Busy() end",
        "for i = 1, 8 do Busy() end SetIOLine('after')",
        "while true do pcall(Busy) end",
    };
    for (const char* code : cases) {
        SCOPED_TRACE(code);
        calls = 0;
        scripts().io_line = "before";
        EXPECT_EQ(run_error(code), "the script ran longer than 5 s");
        EXPECT_EQ(scripts().io_line, "before");
        EXPECT_LE(calls, 8);
    }
}

TEST_F(ScriptBoundsTest, aWaitLetsTheWindowLiveAndEndsAtReset) {
    watch().set_clock([this] { return loop.now_ms() * 1'000'000; });
    std::vector<std::int64_t> pumps;
    bool press_reset = true;
    loop.on_process_messages = [&] {
        port.pump();
        if (!scripts().engine().running()) return;
        pumps.push_back(loop.now_ms());
        if (press_reset && pumps.size() == 10) terminal->transfers().reset();
    };
    scripts().io_line = "before";
    std::int64_t start = loop.now_ms();
    EXPECT_EQ(run_error("Wait(1 << 30) SetIOLine('after')"), "");
    EXPECT_EQ(scripts().io_line, "before");
    ASSERT_EQ(pumps.size(), 10u);
    // The tenth slice pressed Reset, and the Wait ended at once (Reset itself takes its time).
    EXPECT_LE(pumps.back() - start, 10 * ScriptWatch::kPollIntervalNs / 1'000'000);
    for (std::size_t n = 1; n < pumps.size(); ++n) {
        EXPECT_LE(pumps[n] - pumps[n - 1], ScriptWatch::kPollIntervalNs / 1'000'000);
    }

    // Without a Reset the Wait takes its whole time, and the script goes on after it.
    press_reset = false;
    pumps.clear();
    start = loop.now_ms();
    run("Wait(1000) SetIOLine('after')");
    EXPECT_EQ(scripts().io_line, "after");
    EXPECT_EQ(loop.now_ms() - start, 1000);
    EXPECT_GE(pumps.size(), 19u);
}

TEST_F(ScriptBoundsTest, aHostRoutinesResultIsHeldToTheMemoryCap) {
    start_with_tapehouse("ScriptMemoryMB=32\n");
    const char* const cases[] = {
        "local with = string.rep('y', 12 << 20) local r = Replace('xxx', 'x', with)",
        "local s = string.rep('y', 12 << 20) local r = Front_S(s, s)",
        "local r = AddSpaces_S(string.rep('G', 12 << 20))",
    };
    for (const char* code : cases) {
        SCOPED_TRACE(code);
        const std::string error = run_error(code);
        EXPECT_TRUE(contains(error, "memory cap of 32 MB")) << error;
        EXPECT_LE(scripts().engine().memory_in_use(), std::size_t{32} << 20);
        // An ordinary error: a pcall catches it and the run goes on.
        scripts().io_line.clear();
        run(std::string("local ok = pcall(function() ") + code + " end) SetIOLine(tostring(ok))");
        EXPECT_EQ(scripts().io_line, "false");
    }
    // A result that fits is handed over.
    run("local r = Replace(string.rep('x', 1 << 20), 'x', 'yy') SetIOLine(#r)");
    EXPECT_EQ(scripts().io_line, std::to_string(2 << 20));
}

TEST_F(ScriptBoundsTest, theHostsTextRoutinesGiveTheirResultsInLinearTime) {
    // Sizes at which a quadratic routine would run for minutes.
    struct Case {
        const char* code;
        const char* result;
    };
    const Case cases[] = {
        {"local r = Replace(string.rep('ab', 3200000), 'a', 'xyz') "
         "SetIOLine(#r .. ' ' .. r:sub(1, 8) .. ' ' .. r:sub(-4))",
         "12800000 xyzbxyzb xyzb"},
        {"local r = Replace(string.rep('ab', 3200000), 'ab', '') SetIOLine('[' .. r .. ']')", "[]"},
        {"local a = string.rep('a', 1 << 21) local n = string.rep('a', 1 << 16) .. 'b' "
         "SetIOLine(InStr(a, n) .. ' ' .. InStr(a .. 'b', n) .. ' ' .. #Replace(a, n, 'x'))",
         "0 2031617 2097152"},
        {"local line = string.rep('X', 1 << 21) local a = string.rep('X', 1 << 16) .. 'Y' "
         "SetIOLine(tostring(HasAddress_S(a, line)) .. ' ' .. GetValue_S(a, line .. 'Y5') .. "
         "' ' .. #Remove_S(a, line))",
         "false 5.0 2097152"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(run_error(c.code), "");
        EXPECT_EQ(scripts().io_line, c.result);
    }
    // The rules stay as they were: left to right, without overlaps, an empty find changes
    // nothing.
    const Case rules[] = {
        {"SetIOLine(Replace('aaa', 'a', 'aa'))", "aaaaaa"},
        {"SetIOLine(Replace('aaaa', 'aa', 'b'))", "bb"},
        {"SetIOLine(Replace('aaaaa', 'aa', 'a'))", "aaa"},
        {"SetIOLine(Replace('G1X10', '', 'Y'))", "G1X10"},
        {"SetIOLine(Replace('G1X10X20', 'X', ' X'))", "G1 X10 X20"},
        {"SetIOLine(InStr(3, 'abcabcabc', 'bca') .. InStr('abc', 'abcd') .. InStr('abc', ''))",
         "501"},
    };
    for (const auto& c : rules) {
        SCOPED_TRACE(c.code);
        run(c.code);
        EXPECT_EQ(scripts().io_line, c.result);
    }
}

TEST_F(ScriptBoundsTest, patternCallsThatCouldRunAwayAreRefusedWithTheReason) {
    // Each would keep the C matcher busy for seconds to hours, out of reach of the limit and of
    // Reset.
    const char* const refused[] = {
        "string.find(string.rep('a', 20000), 'a*b')",
        "string.rep('a', 20000):match('.-b')",
        "string.gsub(string.rep(' ', 20000) .. 'x', '%s+$', '')",
        "for w in string.gmatch(string.rep('a', 200), '.-.-.-b') do end",
        "string.find(string.rep('ab', 20), '(.-)(.-)(.-)(.-)c')",
        "string.match(string.rep('a', 20000), '[%a_]*[^%a]')",
    };
    for (const char* code : refused) {
        SCOPED_TRACE(code);
        const std::string error = run_error(code);
        EXPECT_TRUE(contains(error, "pattern too complex for a subject of")) << error;
    }
    // What filters do, on lines and on a whole program of a megabyte, still runs.
    const char* const allowed[] = {
        "return ('N10G1X-10.5Y20'):match('([XYZ])%s*(%-?%d+%.?%d*)') == 'X'",
        "return select(2, ('G1X10Y20'):gsub('(%a)(%-?[%d%.]+)', '%1 %2')) == 3",
        "local p = string.rep('N10 G1 X10.5 Y-20 (CUT)\\r\\n', 40000) "
        "local n = 0 for w in p:gmatch('%a[%-%d%.]+') do n = n + 1 end "
        "return n == 160000 and #p:gsub('\\r\\n', '\\n') == #p - 40000 "
        "and p:find('%(CUT%)%s*$') ~= nil and p:match('^(.-)%(') == 'N10 G1 X10.5 Y-20 '",
        "return string.find(string.rep('a', 1000), 'a*b') == nil",
        "return ('x'):rep(100000):find('x', 1, true) == 1",
        "return string.find(string.rep('a', 50000), '^a*b') == nil",
    };
    for (const char* code : allowed) {
        SCOPED_TRACE(code);
        scripts().io_line.clear();
        EXPECT_EQ(run_error(std::string("SetIOLine(tostring((function() ") + code + " end)()))"),
                  "");
        EXPECT_EQ(scripts().io_line, "true");
    }
}

}  // namespace
}  // namespace perfora
