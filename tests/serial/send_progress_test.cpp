// What the operator reads about a send: the estimate, the steady progress line, the totals.
#include "serial/send_progress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "support/transfer_fixture.h"

namespace perfora {
namespace {

using testing::FakeSerialPort;

// A drip feed simulated in virtual time: `line_cps` (9600 7E1 unless told: 872 characters a
// second) into a control with a 256-byte buffer that executes `consume_cps`; it sends XOFF at
// 200 and XON at 64.
struct SimulatedSend {
    // These defaults make 150,000 bytes, about 429 s at 350 characters a second: the machine's
    // pace, not the line's, sets the length of the send.
    int lines = 5000;
    int line_bytes = 30;
    double consume_cps = 350;
    double line_cps = 9600.0 / 11.0;

    struct Checkpoint {
        int percent;
        double estimate_s;
        double true_left_s;
    };

    // Plays the whole send byte by byte on a clock of its own, asking for an estimate at each
    // tenth. The true time left is known only at the end, so it is filled in afterwards.
    std::vector<Checkpoint> run(double* held_fraction) {
        SendProgress progress;
        progress.start(lines, 0);
        double t_ms = 0;
        double buffer = 0;
        bool held = false;
        double held_ms = 0;
        std::vector<std::pair<int, std::pair<double, double>>> marks;  // percent, (t, estimate)
        int next_mark = 10;
        // About 1.15 ms at the default rate and 0.09 ms at 11520 characters a second, so the clock
        // keeps fractions and is cut to whole milliseconds only for the display.
        const double byte_ms = 1000.0 / line_cps;
        for (int line = 1; line <= lines; ++line) {
            progress.line(line);
            if (line * 100 / lines >= next_mark && next_mark < 100) {
                const auto left = progress.seconds_left(static_cast<std::int64_t>(t_ms));
                // A missing estimate becomes -1, which gives an error above 100% and so fails the
                // check from the 20% mark on.
                marks.push_back({next_mark, {t_ms, left ? static_cast<double>(*left) : -1.0}});
                next_mark += 10;
            }
            for (int b = 0; b < line_bytes; ++b) {
                // While held, time goes on in steps of 1 ms and the buffer only drains. From 200
                // down to 64 at 350 a second takes about 0.39 s.
                while (held) {
                    t_ms += 1;
                    held_ms += 1;
                    buffer = std::max(0.0, buffer - consume_cps / 1000.0);
                    progress.hold(true, static_cast<std::int64_t>(t_ms));
                    if (buffer <= 64) {
                        held = false;
                        progress.hold(false, static_cast<std::int64_t>(t_ms));
                    }
                }
                t_ms += byte_ms;
                // Each byte adds one and the machine takes out what it executes meanwhile: at the
                // default rates a net gain of about 0.6.
                buffer = std::max(0.0, buffer + 1 - consume_cps * byte_ms / 1000.0);
                progress.bytes_written(1, static_cast<std::int64_t>(t_ms));
                if (buffer >= 200) held = true;
            }
        }
        *held_fraction = held_ms / t_ms;
        std::vector<Checkpoint> out;
        for (const auto& [percent, at] : marks) {
            out.push_back({percent, at.second, (t_ms - at.first) / 1000.0});
        }
        return out;
    }
};

TEST(SendProgress, timeLeftIsWithinATenthOfTheTruthWhenTheMachineHoldsMostOfTheTime) {
    struct Case {
        const char* line;
        double line_cps;
        double consume_cps;
    };
    // At 115200 many bytes go within one millisecond of the clock the display counts in.
    const Case cases[] = {
        {"9600 7E1", 9600.0 / 11.0, 350},
        {"115200 8N1", 115200.0 / 10.0, 4600},
    };
    for (const auto& line : cases) {
        SCOPED_TRACE(line.line);
        SimulatedSend send;
        send.line_cps = line.line_cps;
        send.consume_cps = line.consume_cps;
        double held_fraction = 0;
        const auto checkpoints = send.run(&held_fraction);
        // The line need only run for consume_cps / line_cps of the time to keep up, so the rest is
        // held: 1 - 350 / 872.7 is about 0.60, and 1 - 4600 / 11520 nearly the same.
        EXPECT_NEAR(held_fraction, 1.0 - line.consume_cps / line.line_cps, 0.03);
        ASSERT_EQ(checkpoints.size(), 9u);
        for (const auto& c : checkpoints) {
            const double error = std::abs(c.estimate_s - c.true_left_s) / c.true_left_s;
            std::printf("%s at %d%%: %.0f s left estimated, %.0f s true, off by %.1f%%\n",
                        line.line, c.percent, c.estimate_s, c.true_left_s, error * 100);
            // The 10% mark is printed but not judged.
            if (c.percent >= 20) {
                EXPECT_LE(error, 0.10) << "at " << c.percent << "%";
            }
        }
    }
}

TEST(SendProgress, theLineHoldsStillWhileTheMachineHoldsTheFeed) {
    SendProgress progress;
    progress.start(100, 0);
    for (int line = 1; line <= 10; ++line)
        progress.line(line);
    progress.bytes_written(300, 2000);
    const std::string running = progress.text(2000);
    progress.hold(true, 2000);
    const std::string held = progress.text(2600);
    // The cut falls before the two spaces and the "1" that begin "10%", so this compares the line
    // count ahead of the percentage.
    EXPECT_EQ(running.substr(0, running.find("  1")), held.substr(0, held.find("  1")));
    EXPECT_EQ(held.find("held"), std::string::npos) << held;
    EXPECT_NE(held.find(" cps"), std::string::npos) << held;
    EXPECT_NE(held.find(" left"), std::string::npos) << held;
    EXPECT_EQ(progress.held_for_ms(2600), 600);
}

TEST(SendProgress, countsPastTwoBillionPercentDoNotOverflow) {
    SendProgress progress;
    progress.start(30'000'000, 0);
    progress.line(1);
    progress.line(21'479'805);
    EXPECT_EQ(progress.text(0).rfind("Line 21479805 of 30000000  71%", 0), 0u) << progress.text(0);
}

// A send that began part-way says where it began, all the while it runs.
TEST(SendProgress, aSendFromALaterLineSaysWhereItBegan) {
    SendProgress progress;
    progress.start(32, 0);
    // The first line reported sets where the send began. The percentage is still of the whole
    // program: 14 * 100 / 32 is 43.75, shown as 43%.
    progress.line(12);
    progress.line(14);
    EXPECT_EQ(progress.text(0).rfind("Line 14 of 32 from line 12  43%", 0), 0u) << progress.text(0);
}

class SendTotalsTest : public testing::TransferFixture {};

TEST_F(SendTotalsTest, aLongHoldIsOnTheStatusLineAndTheTotalsStayAfterTheEnd) {
    Terminal& s = start_format("WaitForSignal=0\n");
    load({"G1X1", "G1X2", "G1X3"});
    // The machine stops the feed after byte 5 for 2.5 s, and after byte 12 for 0.3 s.
    std::int64_t resume_at = -1;
    port.after_write = [&](FakeSerialPort& p) {
        if (p.wire.size() == 5 || p.wire.size() == 12) {
            p.receive("\x13");
            resume_at = loop.now_ms() + (p.wire.size() == 5 ? 2500 : 300);
        }
    };
    // Brings the DC1 when it is due, then pumps the port so that it is delivered in the same turn.
    loop.on_process_messages = [&] {
        if (resume_at >= 0 && loop.now_ms() >= resume_at) {
            resume_at = -1;
            port.receive("\x11");
        }
        port.pump();
    };
    s.transfers().send();
    settle();
    ASSERT_EQ(port.wire, "G1X1\r\nG1X2\r\nG1X3\r\n");
    std::vector<std::string> held;
    for (const auto& status : surface.statuses) {
        if (status.text.rfind("Held by Machine", 0) == 0) {
            held.push_back(status.text);
            EXPECT_EQ(status.meaning, StatusMeaning::kHeld);
        }
    }
    // Only the long hold shows, second by second, and the feed comes back to "Sending Data".
    EXPECT_EQ(held, (std::vector<std::string>{"Held by Machine 0:00:01", "Held by Machine 0:00:02"}));
    EXPECT_EQ(statuses().back(), "Finished Sending");
    ASSERT_FALSE(surface.progress.empty());
    // The total adds both holds, the short one too: 2.5 s and 0.3 s make about 2.8 s, shown as
    // 0:00:03.
    EXPECT_EQ(surface.progress.back(), "Sent 3 lines, 18 bytes in 0:00:03, held 0:00:03");
}

}  // namespace
}  // namespace perfora
