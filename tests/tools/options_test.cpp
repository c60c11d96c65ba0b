/*
 * Hands argument lists to parse_options and checks what comes back: either filled options or an
 * error text, with help as a separate flag. The accepted values are then followed into
 * buffer_settings, machine_settings and character_time, where defaults are filled in and units
 * settled. The last test turns to the help text and feeds the option names it finds there back
 * through the parser, so the two cannot drift apart. The tests share no state; each parses its own
 * list.
 */
#include "machine-emulator/options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace perfora::machine {
namespace {

using namespace std::chrono_literals;

// Only the link is given, because it has no default; everything else checked here is what a user
// gets without asking.
TEST(Options, defaultsAreA7E2LineAt9600WithA256ByteBuffer) {
    const ParsedOptions parsed = parse_options({"--link", "/tmp/cnc"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    const Options& o = *parsed.options;
    EXPECT_EQ(o.link, "/tmp/cnc");
    EXPECT_EQ(o.baud, 9600);
    // One start bit, seven data bits, one parity bit and two stop bits make 11.
    EXPECT_EQ(o.frame.bits_per_character(), 11);
    EXPECT_TRUE(o.handshake);
    const BufferSettings b = o.buffer_settings();
    EXPECT_EQ(b.capacity, 256u);
    // The marks were not given, so they come from the capacity: three quarters of 256 is 192 and
    // one quarter is 64.
    EXPECT_EQ(b.xoff_at, 192u);
    EXPECT_EQ(b.xon_at, 64u);
    EXPECT_EQ(b.consume_cps, 0);
    EXPECT_FALSE(o.request_after);
    EXPECT_FALSE(o.exit_after_idle);
    EXPECT_FALSE(o.timeout);
}

// Values come either after an equals sign or as the next argument, and the list mixes the two
// forms so that both pass through one parse.
TEST(Options, takesEveryOptionInBothSpellings) {
    const ParsedOptions parsed = parse_options({"--link=/tmp/cnc",
                                                "--baud",
                                                "115200",
                                                "--frame=8n1",
                                                "--handshake",
                                                "none",
                                                "--buffer",
                                                "64",
                                                "--xoff-at=40",
                                                "--xon-at",
                                                "8",
                                                "--consume",
                                                "12.5",
                                                "--request-after",
                                                "250",
                                                "--punch",
                                                "p.nc",
                                                "--punch-after=1500",
                                                "--punch-framing",
                                                "percent",
                                                "--punch-chunk",
                                                "512",
                                                "--punch-gap",
                                                "20",
                                                "--record",
                                                "rec.bin",
                                                "--report",
                                                "-",
                                                "--exit-after-idle",
                                                "300",
                                                "--exit-after-bytes",
                                                "5000",
                                                "--timeout",
                                                "2.5"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    const Options& o = *parsed.options;
    EXPECT_EQ(o.baud, 115200);
    // The frame was given as 8n1; lower case is accepted and the name comes back in upper case.
    EXPECT_EQ(o.frame.name(), "8N1");
    EXPECT_FALSE(o.handshake);
    EXPECT_EQ(o.buffer, 64u);
    EXPECT_EQ(o.xoff_at, 40u);
    EXPECT_EQ(o.xon_at, 8u);
    EXPECT_EQ(o.consume_cps, 12.5);
    // Bare numbers for the request, punch, gap and idle options count milliseconds. The timeout
    // further down counts seconds and takes a fraction, so 2.5 becomes 2500 ms.
    EXPECT_EQ(o.request_after, 250ms);
    EXPECT_EQ(o.punch_file, "p.nc");
    EXPECT_EQ(o.punch_after, 1500ms);
    EXPECT_EQ(o.punch_framing, PunchFraming::percent);
    EXPECT_EQ(o.punch_pacing.chunk, 512u);
    EXPECT_EQ(o.punch_pacing.gap, 20ms);
    EXPECT_EQ(o.record_file, "rec.bin");
    EXPECT_EQ(o.report_file, "-");
    EXPECT_EQ(o.exit_after_idle, 300ms);
    EXPECT_EQ(o.exit_after_bytes, 5000u);
    EXPECT_EQ(o.timeout, 2500ms);
    EXPECT_EQ(o.character_time(), character_time(115200, *parse_frame("8N1")));
}

// Neither mark is given, so both must scale with the buffer: 1000 yields 750 and 250, not the 192
// and 64 of the default size.
TEST(Options, marksFollowTheBufferSize) {
    const ParsedOptions parsed = parse_options({"--link", "x", "--buffer", "1000"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->buffer_settings().xoff_at, 750u);
    EXPECT_EQ(parsed.options->buffer_settings().xon_at, 250u);
}

// Each row must fail for one reason of its own, so every row but the first two names a link. The
// mark rows lean on the default buffer of 256: an xoff mark of 256 equals the capacity, and an xon
// mark of 200 lies above the default xoff mark of 192. A new default size or ratio could make
// these rows valid.
TEST(Options, refusesWhatCannotWork) {
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"--baud", "9600"},
        {"--link", "x", "--baud", "0"},
        {"--link", "x", "--baud", "fast"},
        {"--link", "x", "--frame", "9N1"},
        {"--link", "x", "--handshake", "rts"},
        {"--link", "x", "--buffer", "0"},
        {"--link", "x", "--buffer", "-5"},
        {"--link", "x", "--xoff-at", "256"},
        {"--link", "x", "--xon-at", "200"},
        {"--link", "x", "--xon-at", "0"},
        {"--link", "x", "--consume", "-1"},
        {"--link", "x", "--punch-framing", "iso"},
        {"--link", "x", "--timeout"},
        {"--link", "x", "--colour", "red"},
        {"--link", "x", "stray"},
        {"--link", "x", "--mazatrol-send", "a.maz", "--mazatrol-receive", "b.maz"},
        {"--link", "x", "--mazatrol-receive", "b.maz", "--punch", "p.nc"},
        {"--link", "x", "--mazatrol-send", ""},
    };
    for (const auto& args : bad) {
        // The joined arguments become the failure message, which tells which row was wrongly
        // accepted.
        std::string line;
        for (const auto& a : args)
            line += a + " ";
        const ParsedOptions parsed = parse_options(args);
        EXPECT_FALSE(parsed.options) << line;
        // A refusal has to come with a text, since the missing options alone do not say what was
        // wrong.
        EXPECT_FALSE(parsed.error.empty()) << line;
    }
}

TEST(Options, takesAMazatrolExchangeEitherWay) {
    const ParsedOptions send = parse_options({"--link", "x", "--mazatrol-send", "a.maz"});
    ASSERT_TRUE(send.options) << send.error;
    EXPECT_EQ(send.options->mazatrol_send_file, "a.maz");
    // A direction that was not asked for has an empty file name, so an empty name on the command
    // line could not be told from none.
    EXPECT_EQ(send.options->mazatrol_receive_file, "");
    const ParsedOptions receive = parse_options({"--link", "x", "--mazatrol-receive=b.maz"});
    ASSERT_TRUE(receive.options) << receive.error;
    EXPECT_EQ(receive.options->mazatrol_receive_file, "b.maz");
}

// The xon mark must be at least 1, lie below the xoff mark and leave that below the capacity. One
// byte has no room for this, so such a buffer is accepted only when the handshake is off.
TEST(Options, handshakeOffNeedsNoMarks) {
    EXPECT_TRUE(parse_options({"--link", "x", "--buffer", "1", "--handshake", "none"}).options);
    EXPECT_FALSE(parse_options({"--link", "x", "--buffer", "1"}).options);
}

TEST(Options, theUartModelTakesAFifoOfAtLeastOneByte) {
    // Zero means that no FIFO was asked for. It cannot be written out on the command line, as the
    // refused values below show.
    EXPECT_EQ(parse_options({"--link", "x"}).options->machine_settings().uart_fifo, 0u);
    const ParsedOptions parsed = parse_options({"--link", "x", "--uart-fifo", "16"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->machine_settings().uart_fifo, 16u);
    for (const char* bad : {"0", "-1", "x", "70000"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parse_options({"--link", "x", "--uart-fifo", bad}).options);
    }
    // This list did not mention the driver, so stopping is the default.
    EXPECT_TRUE(parsed.options->machine_settings().uart_driver_stops);
    const ParsedOptions keeps_on = parse_options({"--link", "x", "--uart-driver", "none"});
    ASSERT_TRUE(keeps_on.options) << keeps_on.error;
    EXPECT_FALSE(keeps_on.options->machine_settings().uart_driver_stops);
    EXPECT_FALSE(parse_options({"--link", "x", "--uart-driver", "ixon"}).options);
}

// The list lacks the link and would be refused on its own, yet help is still reported.
TEST(Options, helpWins) {
    const ParsedOptions parsed = parse_options({"--baud", "9600", "--help"});
    EXPECT_TRUE(parsed.help);
    EXPECT_NE(usage().find("--exit-after-idle"), std::string::npos);
}

// The manual page is made from the help text, so its shape is a contract: the synopsis line
// first, each group of options under a heading with a colon, and only options the parser takes.
TEST(Options, theHelpReadsAsAManualPage) {
    const std::string text = usage();
    EXPECT_TRUE(text.starts_with("Usage: perfora-machine --link PATH [options]\n"));
    std::istringstream lines(text);
    std::string line;
    int options = 0;
    int headings = 0;
    std::string previous;
    while (std::getline(lines, line)) {
        if (line.starts_with("  --")) {
            // The name runs from after the two-space indent to the next space: in a line starting
            // "  --link PATH" the space is found at 8, giving the six characters of "--link".
            const std::string name = line.substr(2, line.find(' ', 2) - 2);
            // The option gets no value, so the parse may well fail; only the error for an unknown
            // name counts against the help text.
            const ParsedOptions parsed = parse_options({"--link", "x", name});
            EXPECT_NE(parsed.error, "unknown option: " + name);
            ++options;
            // The line before the first option of a group is its heading.
            if (!previous.starts_with("  ")) {
                EXPECT_TRUE(previous.ends_with(":")) << previous;
                ++headings;
            }
        }
        // Every line is remembered, so an indented continuation of a description does not pass for
        // a heading.
        previous = line;
    }
    // The lower bound keeps the loop from passing on a text in which it found no options. The
    // heading count is exact and changes with each new group.
    EXPECT_GE(options, 20);
    EXPECT_EQ(headings, 6);
}

}  // namespace
}  // namespace perfora::machine
