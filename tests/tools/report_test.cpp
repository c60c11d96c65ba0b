/*
 * Checks how make_report turns a ReceiveLog, a HandshakeMeter and a character time into a Report,
 * how to_json writes that Report, and the Sha256 class the report test compares against. Each test
 * passes its own timestamps, so results do not depend on a real clock. Bytes go into the log in
 * order of arrival and handshake codes go into the meter at the moment they are sent. make_report
 * then combines the two, so both must use the same time scale.
 */
#include "machine-emulator/report.h"

#include <gtest/gtest.h>

#include <string>

#include "machine-emulator/sha256.h"

namespace perfora::machine {
namespace {

using namespace std::chrono_literals;

constexpr Duration kChar = 1ms;

// `count` bytes, one every `spacing`, the first at `start`; returns the time after the last.
Timestamp feed(ReceiveLog& log, std::size_t count, Duration spacing, Timestamp start,
               char byte = 'x') {
    // The loop steps t once more after the last byte: 100 bytes from 0 ms, 1 ms apart, return 100
    // ms although the last arrived at 99 ms.
    Timestamp t = start;
    for (std::size_t i = 0; i < count; ++i, t += spacing)
        log.add(byte, t);
    return t;
}

TEST(LineUtilisation, aSaturatedLineReadsOne) {
    ReceiveLog log;
    feed(log, 1000, kChar, 5s);
    const Report report = make_report(log, HandshakeMeter{}, kChar);
    // The arrivals span only 999 ms, so a reading of 1.0 needs the last character's own time
    // added: 1000 ms of characters in 999 + 1 ms.
    EXPECT_NEAR(report.line_utilisation, 1.0, 1e-9);
    EXPECT_NEAR(report.line_utilisation_unheld, 1.0, 1e-9);
    EXPECT_NEAR(report.duration_s, 0.999, 1e-9);  // first to last arrival
}

TEST(LineUtilisation, aLineIdleHalfTheTimeReadsAHalf) {
    ReceiveLog log;
    feed(log, 1000, 2 * kChar, 0s);
    const Report report = make_report(log, HandshakeMeter{}, kChar);
    // The last byte arrives at 1998 ms, which makes 1000 / 1999 = 0.50025. The tolerance covers
    // this end effect.
    EXPECT_NEAR(report.line_utilisation, 0.5, 0.001);
    EXPECT_NEAR(report.line_utilisation_unheld, 0.5, 0.001);
}

TEST(LineUtilisation, theUnheldFigureLeavesOutTheHoldAndItsSlip) {
    // 100 characters back to back, a hold of 200 character times during which two more slip
    // in, then 100 more back to back.
    ReceiveLog log;
    HandshakeMeter handshake;
    Timestamp t = feed(log, 100, kChar, 0s);
    // t is one character past the last arrival, so the hold starts at 99 ms, exactly when the
    // hundredth byte arrives.
    handshake.sent(0x13, t - kChar);
    log.add('x', t);
    // The log and the meter are separate: each byte that slips in must be given to both, or it
    // would be missing from either the byte count or the slip.
    handshake.arrived(t);
    log.add('x', t + kChar);
    handshake.arrived(t + kChar);
    // The DC1 goes out at 299 ms, one character before the next byte at 300 ms, so the hold lasts
    // 200 ms.
    handshake.sent(0x11, t + 200 * kChar - kChar);
    feed(log, 100, kChar, t + 200 * kChar);

    const Report report = make_report(log, handshake, kChar);
    EXPECT_EQ(report.max_slip, 2u);
    // 202 bytes arrive from 0 to 399 ms, and the last one's own time makes 400. Without the 200 ms
    // hold and the two slipped bytes, 200 characters remain in 200 ms, which reads 1.0.
    EXPECT_NEAR(report.line_utilisation, 202.0 / 400.0, 1e-9);
    EXPECT_NEAR(report.line_utilisation_unheld, 1.0, 1e-9);
}

TEST(LineUtilisation, nothingReceivedReadsZero) {
    const Report report = make_report(ReceiveLog{}, HandshakeMeter{}, kChar);
    EXPECT_EQ(report.bytes_received, 0u);
    EXPECT_EQ(report.duration_s, 0);
    EXPECT_EQ(report.line_utilisation, 0);
}

TEST(HandshakeMeter, heldTimeIsClippedToTheWindowAndAnOpenHoldRunsToItsEnd) {
    HandshakeMeter meter;
    meter.sent(0x13, 10ms);
    meter.sent(0x13, 15ms);  // inside the hold: no second hold
    meter.sent(0x11, 20ms);
    meter.sent(0x11, 25ms);  // a DC1 with nothing held: a request
    meter.sent(0x13, 30ms);
    // The first hold runs from 10 to 20 ms. The second starts at 30 ms and is never released, so
    // it counts up to the end of the window.
    EXPECT_EQ(meter.held_within(0ms, 100ms), 10ms + 70ms);
    // The window cuts both holds: 12 to 20 ms leaves 8, 30 to 35 ms leaves 5.
    EXPECT_EQ(meter.held_within(12ms, 35ms), 8ms + 5ms);
    // The counters take every code sent, including the repeated DC3 and the DC1 that ended no
    // hold.
    EXPECT_EQ(meter.xoffs_sent(), 3u);
    EXPECT_EQ(meter.xons_sent(), 2u);
}

TEST(ReceiveLog, countsLinesAndHashesTheBytes) {
    ReceiveLog log;
    // Five CR LF pairs make five lines; the CR must not count as a line of its own.
    const std::string program = "%\r\nO1000\r\nG0 X1\r\nM30\r\n%\r\n";
    Timestamp t{};
    for (char c : program)
        log.add(static_cast<unsigned char>(c), t += kChar);
    Sha256 sha;
    sha.update(program);
    const Report report = make_report(log, HandshakeMeter{}, kChar);
    EXPECT_EQ(report.bytes_received, program.size());
    EXPECT_EQ(report.lines, 5u);
    EXPECT_EQ(report.received_sha256, sha.hex());
}

TEST(ReportJson, carriesEveryFieldScriptsReadByName) {
    // Every number differs from the others, so a value written under the wrong name fails the
    // search.
    Report report;
    report.bytes_received = 1234;
    report.lines = 56;
    report.duration_s = 1.5;
    report.line_utilisation = 0.25;
    report.line_utilisation_unheld = 0.75;
    report.xoffs_sent = 7;
    report.xons_sent = 8;
    report.max_slip = 2;
    report.overruns = 3;
    report.bytes_punched = 4096;
    report.received_sha256 = "abc123";
    report.exit_reason = "idle";
    const std::string json = to_json(report);
    // The trailing comma is part of the search, so 7 cannot match the start of 70. The exit reason
    // is followed by a newline without a comma because it closes the object.
    for (const char* field :
         {"\"bytes_received\": 1234,", "\"lines\": 56,", "\"duration_s\": 1.500000,",
          "\"line_utilisation\": 0.250000,", "\"line_utilisation_unheld\": 0.750000,",
          "\"xoffs_sent\": 7,", "\"xons_sent\": 8,", "\"max_slip\": 2,", "\"overruns\": 3,",
          "\"bytes_punched\": 4096,", "\"received_sha256\": \"abc123\",",
          "\"exit_reason\": \"idle\"\n"}) {
        EXPECT_NE(json.find(field), std::string::npos) << field << " in\n" << json;
    }
    EXPECT_EQ(json.front(), '{');
    EXPECT_EQ(json.substr(json.size() - 2), "}\n");
}

TEST(ReportJson, carriesTheKeptBytesAndTheUartFiguresApart) {
    Report report;
    report.bytes_received = 100;
    report.overruns = 4;
    report.kept_bytes = 96;
    report.kept_sha256 = "def456";
    report.uart_fifo = 16;
    // The maximum is not set anywhere in the Report: to_json has to derive it from this list. The
    // 17 stands in the middle, so taking the first or last entry would fail.
    report.queued_at_xoffs = {3, 17, 2};
    report.max_wake_late_ms = 6.5;
    report.wakes_late_over_1ms = 3;
    report.max_read_bytes = 12;
    const std::string json = to_json(report);
    for (const char* field :
         {"\"overruns\": 4,", "\"kept_bytes\": 96,", "\"kept_sha256\": \"def456\",",
          "\"uart_fifo\": 16,", "\"max_queued_at_xoff\": 17,",
          "\"queued_at_xoffs\": [3, 17, 2],", "\"max_wake_late_ms\": 6.5",
          "\"wakes_late_over_1ms\": 3,", "\"max_read_bytes\": 12,"}) {
        EXPECT_NE(json.find(field), std::string::npos) << field << " in\n" << json;
    }
    EXPECT_NE(to_json(Report{}).find("\"queued_at_xoffs\": [],"), std::string::npos);
}

TEST(Sha256, matchesTheStandardTestVectors) {
    struct Case {
        std::string input;
        const char* digest;
    };
    // The 56-byte input leaves no room in its 64-byte block for the padding bit and the 8-byte
    // length, so padding spills into a second block. The million bytes fill 15625 blocks exactly.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        Sha256 sha;
        sha.update(c.input);
        EXPECT_EQ(sha.hex(), c.digest) << c.input.size() << " bytes";
    }
}

TEST(Sha256, givesTheSameDigestHoweverTheStreamIsCut) {
    std::string data;
    // Because 7 is odd, i * 7 runs through all 256 byte values within the first 256 steps, zero
    // included.
    for (int i = 0; i < 300; ++i)
        data += static_cast<char>(i * 7);
    Sha256 whole;
    whole.update(data);
    // The sizes lie on and around the 64-byte block; substr shortens the last piece, for example
    // to 40 bytes when cutting by 65.
    for (std::size_t piece : {1u, 3u, 63u, 64u, 65u}) {
        Sha256 cut;
        for (std::size_t at = 0; at < data.size(); at += piece) {
            cut.update(std::string_view(data).substr(at, piece));
            cut.hex();  // looking must not disturb the stream
        }
        EXPECT_EQ(cut.hex(), whole.hex()) << piece;
    }
}

}  // namespace
}  // namespace perfora::machine
