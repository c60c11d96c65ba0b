/*
 * Drives ShdrAdapter through real loopback TCP connections and compares what it sends, byte for
 * byte, with literal SHDR lines. The mill() helper builds statuses, line_changed() and
 * line_removed() feed them in, and ShdrClient collects what arrives. The adapter and its clients
 * share the test's thread, so the received text is checked after a wait or a timed read that lets
 * both sides run. Times come from the statuses or from an injected clock, which keeps the expected
 * text fixed.
 */
#include "server/shdr_adapter.h"

#include <gtest/gtest.h>

#include "status/shdr_client.h"

namespace perfora {
namespace {

using testing::ShdrClient;

// One second before a full hour, so that small offsets carry into the next one: kT0 + 250 is
// 07:59:59.250Z, while kT0 + 1000 is 08:00:00.000Z.
constexpr std::int64_t kT0 = 1'799'999'999'000;  // 2027-01-15T07:59:59.000Z

LineStatus mill(LineState state, const std::string& program, std::int64_t at_line,
                std::int64_t at_ms, const std::string& status = "") {
    LineStatus s;
    s.line = "mill-1";
    s.state = state;
    s.program = program;
    s.at_line = at_line;
    s.line_count = 120;
    s.status = status;
    s.changed_ms = at_ms;
    return s;
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(ShdrAdapter, ASendAHoldAndALostPortReachTheAgentByteForByte) {
    ShdrAdapter adapter({.port = 0}, {});
    ASSERT_TRUE(adapter.listening());
    adapter.line_changed(mill(LineState::kIdle, "", 0, kT0));

    ShdrClient agent(adapter.port());
    ASSERT_TRUE(agent.connected());
    // An agent that connects is told every item of every line, as the line last changed.
    const std::string first =
        "2027-01-15T07:59:59.000Z|mill_1_avail|AVAILABLE|mill_1_exec|READY|mill_1_program|"
        "|mill_1_line|0\n"
        "2027-01-15T07:59:59.000Z|mill_1_message||\n";
    // Waiting for the length and not for the exact text lets wrong bytes reach EXPECT_EQ, which
    // prints them, where a failed wait would show nothing.
    ASSERT_TRUE(agent.wait_for([&](const std::string& r) { return r.size() >= first.size(); }));
    EXPECT_EQ(agent.received(), first);

    // Then each change, with only the items that changed.
    const std::size_t mark = agent.received().size();
    // The program name holds both characters that separate SHDR fields and lines. It is expected
    // as "O1234/A .nc", the bar made a slash and the line end a space, so that a name cannot split
    // a field or a line.
    adapter.line_changed(mill(LineState::kSending, "O1234|A\n.nc", 1, kT0 + 250));
    adapter.line_changed(mill(LineState::kSending, "O1234|A\n.nc", 2, kT0 + 500));
    // Differs from the call before in nothing but its time, so no line stamped 07:59:59.600Z is
    // expected.
    adapter.line_changed(mill(LineState::kSending, "O1234|A\n.nc", 2, kT0 + 600));  // percent only
    adapter.line_changed(mill(LineState::kHeld, "O1234|A\n.nc", 2, kT0 + 1000));
    adapter.line_changed(mill(LineState::kSending, "O1234|A\n.nc", 3, kT0 + 4000));
    // The error gives two lines with the same time: the changed items, then the message on a line
    // of its own. The program and the line number stay as they were and are not repeated.
    adapter.line_changed(mill(LineState::kError, "O1234|A\n.nc", 3, kT0 + 5000,
                              "Serial Port Lost: /dev/ttyUSB0"));
    adapter.line_changed(mill(LineState::kIdle, "", 0, kT0 + 9000));
    const std::string changes =
        "2027-01-15T07:59:59.250Z|mill_1_exec|ACTIVE|mill_1_program|O1234/A .nc|mill_1_line|1\n"
        "2027-01-15T07:59:59.500Z|mill_1_line|2\n"
        "2027-01-15T08:00:00.000Z|mill_1_exec|INTERRUPTED\n"
        "2027-01-15T08:00:03.000Z|mill_1_exec|ACTIVE|mill_1_line|3\n"
        "2027-01-15T08:00:04.000Z|mill_1_avail|UNAVAILABLE|mill_1_exec|STOPPED\n"
        "2027-01-15T08:00:04.000Z|mill_1_message||Serial Port Lost: /dev/ttyUSB0\n"
        "2027-01-15T08:00:08.000Z|mill_1_avail|AVAILABLE|mill_1_exec|READY|mill_1_program|"
        "|mill_1_line|0\n"
        "2027-01-15T08:00:08.000Z|mill_1_message||\n";
    ASSERT_TRUE(agent.wait_for(
        [&](const std::string& r) { return r.size() >= mark + changes.size(); }));
    EXPECT_EQ(agent.received_from(mark), changes);
}

TEST(ShdrAdapter, PingIsAnsweredPongWithTheHeartbeatAndJunkIsIgnoredOrCutOff) {
    ShdrAdapter adapter({.port = 0, .heartbeat_ms = 7000}, {});
    ASSERT_TRUE(adapter.listening());
    ShdrClient agent(adapter.port());
    agent.send("* PING\n");
    ASSERT_TRUE(agent.wait_for([](const std::string& r) { return r == "* PONG 7000\n"; }))
        << agent.received();
    // A line end of either kind; other commands and strangers' words get nothing.
    agent.send("* PING\r\nhello\n* shdrVersion: 2\n* PING\n");
    ASSERT_TRUE(agent.wait_for(
        [](const std::string& r) { return r == "* PONG 7000\n* PONG 7000\n* PONG 7000\n"; }))
        << agent.received();
    // The four lines just sent hold two PINGs, which with the first one makes three PONGs. Reading
    // on for 50 ms gives an unwanted reply to the other two lines time to show up.
    agent.read_for(std::chrono::milliseconds(50));
    EXPECT_EQ(agent.received(), "* PONG 7000\n* PONG 7000\n* PONG 7000\n");

    // A "line" that never ends is not kept: the connection is closed.
    ShdrClient stranger(adapter.port());
    stranger.send(std::string(5000, 'x'));
    // The predicate ignores the text and asks closed(), which turns true when a read inside
    // wait_for() meets the end of the stream.
    EXPECT_TRUE(stranger.wait_for([&](const std::string&) { return stranger.closed(); }));
    EXPECT_EQ(stranger.received(), "");
    // The agent is unaffected.
    agent.send("* PING\n");
    EXPECT_TRUE(agent.wait_for([](const std::string& r) { return r.size() == 4 * 12; }));
}

TEST(ShdrAdapter, EveryAgentHearsTheChangesAndARemovedLineGoesUnavailable) {
    // A removal brings no status and so no time of its own; its stamp comes from this clock, where
    // kT0 + 60 s is 08:00:59.000Z.
    ShdrAdapter adapter({.port = 0}, {}, [] { return kT0 + 60'000; });
    ASSERT_TRUE(adapter.listening());
    ShdrClient one(adapter.port());
    ShdrClient two(adapter.port());
    // A client's connect() can succeed before the adapter has accepted it, so wait until the
    // adapter counts both. One client's wait turns the event loop for the two of them.
    ASSERT_TRUE(one.wait_for([&](const std::string&) { return adapter.clients() == 2; }));
    LineStatus lathe = mill(LineState::kReceiving, "P7.nc", 40, kT0);
    lathe.line = "lathe 2";
    adapter.line_changed(lathe);
    adapter.line_removed("lathe 2");
    adapter.line_removed("never there");
    const std::string expected =
        "2027-01-15T07:59:59.000Z|lathe_2_avail|AVAILABLE|lathe_2_exec|ACTIVE|lathe_2_program|"
        "P7.nc|lathe_2_line|40\n"
        "2027-01-15T07:59:59.000Z|lathe_2_message||\n"
        "2027-01-15T08:00:59.000Z|lathe_2_avail|UNAVAILABLE|lathe_2_exec|UNAVAILABLE|"
        "lathe_2_program|UNAVAILABLE|lathe_2_line|UNAVAILABLE\n";
    for (ShdrClient* agent : {&one, &two}) {
        ASSERT_TRUE(agent->wait_for(
            [&](const std::string& r) { return r.size() >= expected.size(); }));
        EXPECT_EQ(agent->received(), expected);
    }
    // A removed line is not told to an agent that connects later.
    ShdrClient late(adapter.port());
    late.read_for(std::chrono::milliseconds(100));
    EXPECT_EQ(late.received(), "");
}

TEST(ShdrValues, EachStateHasItsExecutionAndAvailability) {
    struct Case {
        LineState state;
        const char* execution;
        const char* availability;
    };
    const Case cases[] = {
        {LineState::kIdle, "READY", "AVAILABLE"},
        {LineState::kWaiting, "READY", "AVAILABLE"},
        {LineState::kSending, "ACTIVE", "AVAILABLE"},
        {LineState::kReceiving, "ACTIVE", "AVAILABLE"},
        {LineState::kHeld, "INTERRUPTED", "AVAILABLE"},
        {LineState::kError, "STOPPED", "UNAVAILABLE"},
        {LineState::kStopped, "STOPPED", "AVAILABLE"},
    };
    for (const auto& c : cases) {
        const ShdrValues v = shdr_values(mill(c.state, "O1", 1, kT0, "status text"));
        EXPECT_EQ(v.execution, c.execution) << line_state_word(c.state);
        EXPECT_EQ(v.availability, c.availability) << line_state_word(c.state);
        EXPECT_EQ(v.message, c.state == LineState::kError ? "status text" : "");
    }
}

TEST(ShdrAdapter, APortInUseIsReportedAndNothingListens) {
    ShdrAdapter first({.port = 0}, {});
    ASSERT_TRUE(first.listening());
    std::string report;
    // Port 0 let the system pick a free port for the first adapter; asking for that same port
    // makes the second one fail and call back with the reason.
    ShdrAdapter second({.port = first.port()}, [&](const std::string& text) { report = text; });
    EXPECT_FALSE(second.listening());
    EXPECT_TRUE(has(report, "MTConnect: cannot listen on 127.0.0.1:")) << report;
}

}  // namespace
}  // namespace perfora
