// The drip-feed send and character output on the fake port: the exact bytes on the wire and
// when they may go.
#include <gtest/gtest.h>

#include "serial/transfer_engine.h"
#include "serial/transfer_journal.h"
#include "support/transfer_fixture.h"

namespace perfora {
namespace {

using testing::FakeSerialPort;

class SendTest : public testing::TransferFixture {};

TEST_F(SendTest, linesGoOutWithCrLfAndTheNulLeaderBeforeAPercentAfterADollar) {
    struct Case {
        std::vector<std::string> lines;
        std::string keys;
        std::string wire;
        // Modes 2 and 5 start no send of their own: the machine's DC1 starts an armed one.
        bool by_signal = false;
    };
    const std::string n8 = nuls(8);
    const Case cases[] = {
        {{"$ABC%"}, "", "$ABC" + n8 + "%\r\n"},
        {{"%ABC$"}, "", "%ABC$\r\n"},
        {{"$A%B%"}, "", "$A" + n8 + "%B%\r\n"},  // the leader goes before the first "%" only
        {{"%A$B%"}, "", "%A$B%\r\n"},            // a "$" after the first "%" asks for none
        {{"$A%$B"}, "", "$A" + n8 + "%$B\r\n"},  // the first "$" counts
        {{"%", "", "M30", "G0X1"}, "", "%\r\n\r\nM30\r\nG0X1\r\n"},
        {{"%", "", "  ", "%"}, "StripBlankLines=1\n", "%\r\n  \r\n%\r\n"},
        {{"O1", "M99"}, "AfterString=M30<13><10>\n", "O1\r\nM99\r\nM30\r\n"},
        {{"O1"}, "AfterString=M30<13><10>\nCommHandshake=1\n", "O1\r\nM30\r\n"},
        {{"O1"}, "AfterString=M30<13><10>\nCommHandshake=2\n", "O1\r\nM30\r\n", true},
        {{"O1"}, "AfterString=M30<13><10>\nCommHandshake=4\n", "O1\r\n"},
        {{"O1"}, "AfterString=M30<13><10>\nCommHandshake=5\n", "O1\r\n", true},
        {{"O1"}, "AfterString=%<20>\n", "O1\r\n%\x14"},
        {{"O1"}, "AfterString=M30<200>\n", "O1\r\nM30\xC8"},  // all 8 bits of the escape
        {{"(FR\xC3\x84SEN \xE2\x82\xAC)"}, "", "(FR\xC4SEN \x80)\r\n"},  // the 8-bit code page
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys + c.lines[0]);
        Terminal& s = start_format(std::string("WaitForSignal=") + (c.by_signal ? "1" : "0") +
                                   "\n" + c.keys);
        load(c.lines);
        s.transfers().send();
        settle();
        if (c.by_signal) {
            EXPECT_EQ(port.wire, "");
            port.receive("\x11");
            loop.process_messages();
            settle();
        }
        EXPECT_EQ(port.wire, c.wire);
        EXPECT_EQ(surface.last_status(), "Finished Sending");
        EXPECT_TRUE(surface.buttons_enabled);
        EXPECT_FALSE(editor.is_read_only());
        // A send that ran at once leaves `sending` set, so machine chatter is not a program;
        // one the signal started leaves it clear.
        EXPECT_EQ(s.transfer().sending, !c.by_signal);
    }
}

TEST_F(SendTest, startsAtTheCaretLineOnlyWithSelectStart) {
    for (const bool select_start : {true, false}) {
        SCOPED_TRACE(select_start);
        Terminal& s = start_format(std::string("WaitForSignal=0\nSelectStart=") +
                                    (select_start ? "1" : "0") + "\n");
        load({"L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8"});
        editor.set_caret({7, 2});
        s.transfers().send();
        settle();
        EXPECT_EQ(port.wire, select_start ? "L7\r\nL8\r\n"
                                          : "L1\r\nL2\r\nL3\r\nL4\r\nL5\r\nL6\r\n"
                                            "L7\r\nL8\r\n");
    }
}

TEST_F(SendTest, sendingDataIsShownWhenTheSecondLineStarts) {
    Terminal& s = start_format("WaitForSignal=0\n");
    load({"%"});
    s.transfers().send();
    settle();
    EXPECT_FALSE(status_seen("Sending Data"));
    surface.statuses.clear();
    load({"%", "O1", "%"});
    s.transfers().send();
    settle();
    EXPECT_TRUE(status_seen("Sending Data"));
}

TEST_F(SendTest, anEmptyTextSendsNothing) {
    Terminal& s = start_format("WaitForSignal=0\n");
    for (const auto& lines : {std::vector<std::string>{}, std::vector<std::string>{""}}) {
        load(lines);
        s.transfers().send();
        settle();
        EXPECT_EQ(port.wire, "");
        EXPECT_TRUE(surface.buttons_enabled);
    }
}

// The machine sends DC3 after `stop_after` bytes and DC1 `hold_ms` later; it notes when each
// byte was written.
struct Machine {
    std::size_t stop_after = 0;
    int hold_ms = 0;
    std::vector<std::int64_t> write_times;
    std::int64_t resume_at = -1;
};

TEST_F(SendTest, xoffStopsOutputBeforeTheNextByteAndXonResumesWithIt) {
    Terminal& s = start_format("WaitForSignal=0\n");
    load({"N10G1X10.Y20.", "N20G1X30.Y40.", "N30M30"});
    Machine machine;
    machine.stop_after = 10;
    machine.hold_ms = 100;
    port.after_write = [&](FakeSerialPort& p) {
        machine.write_times.push_back(loop.now_ms());
        if (p.wire.size() == machine.stop_after) {
            p.receive("\x13");
            machine.resume_at = loop.now_ms() + machine.hold_ms;
        }
    };
    loop.on_process_messages = [&] {
        if (machine.resume_at >= 0 && loop.now_ms() >= machine.resume_at) {
            machine.resume_at = -1;
            port.receive("\x11");
        }
        port.pump();
    };
    s.transfers().send();
    settle();
    EXPECT_EQ(port.wire, "N10G1X10.Y20.\r\nN20G1X30.Y40.\r\nN30M30\r\n");
    ASSERT_GT(machine.write_times.size(), machine.stop_after);
    // Byte 11 waited for the DC1; nothing went out while the machine held the feed.
    EXPECT_GE(machine.write_times[machine.stop_after] - machine.write_times[machine.stop_after - 1],
              100);
    EXPECT_EQ(surface.last_status(), "Finished Sending");
}

TEST_F(SendTest, theLastOfDc1AndDc3InOneReadDecides) {
    struct Case {
        int mode;
        std::string burst;
        bool stops;
    };
    const Case cases[] = {
        {0, "\x13\x11", false},  // DC3 then DC1: running
        {0, "\x11\x13", true},   // DC1 then DC3: stopped
        {0, "G\x13X", true},
        {0, "\x13\x11\x13", true},   // only the last of them counts
        {0, "\x11\x13\x11", false},
        {1, "\x13", false},  // mode 1 never pauses
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const char byte : c.burst)
            shown += byte == '\x11' ? "DC1 " : byte == '\x13' ? "DC3 " : std::string{byte, ' '};
        SCOPED_TRACE("mode " + std::to_string(c.mode) + ": " + shown);
        Terminal& s =
            start_format("WaitForSignal=0\nCommHandshake=" + std::to_string(c.mode) + "\n");
        load({"G1X1", "G1X2"});
        port.after_write = [&](FakeSerialPort& p) {
            if (p.wire.size() == 2) p.receive(c.burst);
        };
        // A machine that never resumes: Reset after a second of holding.
        const auto started = loop.now_ms();
        loop.on_process_messages = [&] {
            if (loop.now_ms() - started > 1000 && s.transfer().sending) s.transfers().reset();
            port.pump();
        };
        s.transfers().send();
        settle();
        EXPECT_EQ(port.wire.size() < 12, c.stops);
        // The feed was held after the burst, and only then.
        EXPECT_EQ(s.engine().progress().holds() > 0, c.stops);
    }
}

TEST_F(SendTest, aDc3ThatArrivesJustBeforeAByteStopsThatByte) {
    enum class Way { kPump, kHandshakeRead };
    const struct {
        const char* what;
        Way way;
    } cases[] = {
        // The DC3 comes in after the handshake check of byte 4 found nothing to read: only the
        // receive handler, run by the pump just before the write, sees it.
        {"delivered by the pump just before the write", Way::kPump},
        // No arrival event: the handshake's look before byte 4 reads it, and the port hands it
        // to the receive handler on the way. The look answers with what the handler saw.
        {"handed to the receive handler by the handshake's read", Way::kHandshakeRead},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Terminal& s = start_format("WaitForSignal=0\n");
        load({"G1X1", "G1X2"});
        port.read_hands_input_to_listener = c.way == Way::kHandshakeRead;
        std::vector<std::int64_t> write_times;
        bool dc3_due = false;
        std::int64_t resume_at = -1;
        port.after_write = [&](FakeSerialPort& p) {
            write_times.push_back(loop.now_ms());
            if (p.wire.size() != 3) return;
            if (c.way == Way::kPump) {
                dc3_due = true;
            } else {
                p.input += "\x13";
                resume_at = loop.now_ms() + 100;
            }
        };
        loop.on_process_messages = [&] {
            if (dc3_due) {
                dc3_due = false;
                port.receive("\x13");
                resume_at = loop.now_ms() + 100;
            } else if (resume_at >= 0 && loop.now_ms() >= resume_at) {
                resume_at = -1;
                port.receive("\x11");
            }
            port.pump();
        };
        s.transfers().send();
        settle();
        EXPECT_EQ(port.wire, "G1X1\r\nG1X2\r\n");
        ASSERT_EQ(write_times.size(), 12u);
        EXPECT_GE(write_times[3] - write_times[2], 100);  // byte 4 waited for the DC1
        EXPECT_EQ(surface.last_status(), "Finished Sending");
    }
}

TEST_F(SendTest, aSendTheSignalStartedFollowsXoffAndXonThroughItsOwnReads) {
    Terminal& s = start_format("WaitForSignal=1\n");
    load({"N10G1X10.", "N20M30"});
    std::vector<std::int64_t> write_times;
    std::int64_t resume_at = -1;
    port.after_write = [&](FakeSerialPort& p) {
        write_times.push_back(loop.now_ms());
        if (p.wire.size() == 4) {
            p.receive("\x13");
            resume_at = loop.now_ms() + 100;
        }
    };
    s.transfers().send();
    settle();
    ASSERT_TRUE(s.transfer().waiting_for_xon);
    // The send runs inside the handler of the DC1 that started it, so the pump hands it no
    // port event: the machine's DC3 and DC1 reach it only through the handshake's reads.
    const auto started = loop.now_ms();
    loop.on_process_messages = [&] {
        if (resume_at >= 0 && loop.now_ms() >= resume_at) {
            resume_at = -1;
            port.receive("\x11");
        }
        // A feed that missed the DC1 never resumes: Reset after a second of holding.
        if (loop.now_ms() - started > 1000 && s.transfer().sending) s.transfers().reset();
        port.pump();
    };
    port.receive("\x11");
    loop.process_messages();
    settle();
    EXPECT_EQ(port.wire, "N10G1X10.\r\nN20M30\r\n");
    ASSERT_GT(write_times.size(), 4u);
    EXPECT_GE(write_times[4] - write_times[3], 100);
    EXPECT_EQ(surface.last_status(), "Finished Sending");
    EXPECT_EQ(surface.xon.back(), true);
}

TEST_F(SendTest, characterDelayFollowsEveryByte) {
    Terminal& s = start_format("WaitForSignal=0\nPunchWait=10\n");
    load({"G1", ""});
    const auto before = loop.now_ms();
    std::vector<std::int64_t> write_times;
    port.after_write = [&](FakeSerialPort&) { write_times.push_back(loop.now_ms() - before); };
    s.transfers().send();
    settle();
    EXPECT_EQ(port.wire, "G1\r\n\r\n");
    EXPECT_EQ(loop.now_ms() - before, 300 + 6 * 10);  // the port's reopening, then 6 bytes
    // The first byte goes as soon as the port is open; each delay comes after its byte.
    EXPECT_EQ(write_times, (std::vector<std::int64_t>{300, 310, 320, 330, 340, 350}));
}

TEST_F(SendTest, waitForSignalArmsAndDc1StartsTheSend) {
    Terminal& s = start_format("WaitForSignal=1\n");
    load({"%", "O1", "%"});
    s.transfers().send();
    settle();
    EXPECT_EQ(port.wire, "");
    EXPECT_EQ(surface.last_status(), "Waiting For Remote Start");
    EXPECT_TRUE(s.transfer().waiting_for_xon);
    EXPECT_TRUE(s.transfer().sending);
    EXPECT_FALSE(surface.buttons_enabled);
    port.receive("\x11");
    loop.process_messages();
    settle();
    EXPECT_EQ(port.wire, "%\r\nO1\r\n%\r\n");
    EXPECT_EQ(surface.last_status(), "Finished Sending");
    EXPECT_FALSE(s.transfer().sending);  // a send started by the signal leaves it clear
}

TEST_F(SendTest, resetStopsASendAndAnArmedOne) {
    Terminal& s = start_format("WaitForSignal=0\n");
    load({"G1X1", "G1X2", "G1X3"});
    port.after_write = [&](FakeSerialPort& p) {
        if (p.wire.size() == 3) s.transfers().reset();  // pressed between two bytes
    };
    s.transfers().send();
    settle();
    EXPECT_EQ(port.wire, "G1X");
    EXPECT_EQ(surface.last_status(), "Send Cancelled");
    EXPECT_TRUE(surface.buttons_enabled);

    // Armed and waiting: Reset, and the signal that comes later is purged unread.
    port.after_write = nullptr;
    port.wire.clear();
    s.settings().set_wait_for_signal(true);
    s.transfers().send();
    settle();
    s.transfers().reset();
    port.receive("\x11");
    loop.process_messages();
    settle();
    EXPECT_EQ(port.wire, "");
    EXPECT_TRUE(port.input.empty());
}

TEST_F(SendTest, resetLeavesTheOpenPortAloneWhileASendIsOnRecord) {
    enum class When { kIdle, kArmed, kBetweenTwoBytes };
    struct Case {
        const char* what;
        When when;
        bool reopens;
    };
    const Case cases[] = {
        {"no send", When::kIdle, true},
        {"armed, waiting for the signal", When::kArmed, false},
        {"pressed between two bytes", When::kBetweenTwoBytes, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        port.after_write = nullptr;
        Terminal& s = start_format(std::string("WaitForSignal=") +
                                   (c.when == When::kArmed ? "1" : "0") + "\n");
        load({"G1X1", "G1X2"});
        int opens = -1;
        int closes = -1;
        const auto press_reset = [&] {
            opens = port.opens;
            closes = port.closes;
            s.transfers().reset();
        };
        switch (c.when) {
            case When::kIdle:
                press_reset();
                break;
            case When::kArmed:
                s.transfers().send();
                settle();
                press_reset();
                break;
            case When::kBetweenTwoBytes:
                port.after_write = [&](FakeSerialPort& p) {
                    if (p.wire.size() == 3) press_reset();
                };
                s.transfers().send();
                settle();
                EXPECT_EQ(port.wire, "G1X");
                break;
        }
        ASSERT_GE(opens, 0);
        EXPECT_EQ(port.closes - closes, c.reopens ? 1 : 0);
        EXPECT_EQ(port.opens - opens, c.reopens ? 1 : 0);
        EXPECT_TRUE(port.is_open());
        EXPECT_TRUE(surface.buttons_enabled);
    }
    port.after_write = nullptr;
}

TEST_F(SendTest, ctsHoldWaitsExceptOnTheLastLine) {
    Terminal& s = start_format("WaitForSignal=0\nCommHandshake=4\n");
    load({"AB", "CD"});
    std::int64_t released = -1;
    port.after_write = [&](FakeSerialPort& p) {
        if (p.wire.size() == 1) {
            p.hold_cts(true);
            released = loop.now_ms() + 50;
        }
    };
    loop.on_process_messages = [&] {
        if (released >= 0 && loop.now_ms() >= released) {
            released = -1;
            port.hold_cts(false);
        }
        port.pump();
    };
    s.transfers().send();
    settle();
    EXPECT_EQ(port.wire, "AB\r\nCD\r\n");
    EXPECT_GE(s.engine().progress().held_total_ms(), 40);

    // On the last line the bytes go even while CTS is held: the driver holds them.
    port.wire.clear();
    port.after_write = [&](FakeSerialPort& p) {
        if (p.wire.size() == 1) p.hold_cts(true);
    };
    load({"X"});
    s.transfers().send();
    settle();
    EXPECT_EQ(port.wire, "X\r\n");
    port.hold_cts(false);
}

TEST_F(SendTest, armedCtsSendStartsOnTheCtsChange) {
    Terminal& s = start_format("WaitForSignal=1\nCommHandshake=4\n");
    load({"O1"});
    port.hold_cts(true);
    s.transfers().send();
    settle();
    EXPECT_TRUE(s.transfer().waiting_for_cts);
    loop.process_messages();  // CTS still held: nothing starts
    settle();
    EXPECT_EQ(port.wire, "");
    port.hold_cts(false);
    loop.process_messages();
    settle();
    EXPECT_EQ(port.wire, "O1\r\n");
    EXPECT_EQ(surface.xon.back(), true);
}

TEST_F(SendTest, aSendWhosePortFailedStartsAtTheNextSuccessfulOpen) {
    Terminal& s = start_format("WaitForSignal=0\n");
    load({"O1"});
    port.close();
    port.open_fails = true;
    port.open_error = "Can't open specified device";
    s.transfers().send();
    settle();
    EXPECT_EQ(surface.last_status(), "Cannot Initialize: Comm 1");
    EXPECT_FALSE(surface.buttons_enabled);
    EXPECT_TRUE(editor.is_read_only());
    EXPECT_TRUE(s.transfer().send_start_pending);

    port.open_fails = false;
    s.formats().store().save_machine_format("Mill");  // reopens the port: the pending send runs
    settle();
    EXPECT_EQ(port.wire, "O1\r\n");
}

TEST_F(SendTest, aLostPortEndsTheSendSayingWhereAndResetRecovers) {
    Terminal& s = start_format("WaitForSignal=0\nAfterString=M30\n");
    load({"G1X1", "G1X2", "G1X3"});
    port.after_write = [&](FakeSerialPort& p) {
        if (p.wire.size() == 8) p.go_away();
    };
    s.transfers().send();
    settle();
    EXPECT_EQ(port.wire, "G1X1\r\nG1");
    EXPECT_EQ(surface.last_status(), "Serial Port Lost: Comm 1 at line 2");
    EXPECT_FALSE(surface.buttons_enabled);
    EXPECT_FALSE(port.is_open());

    port.after_write = nullptr;
    port.come_back();  // the adapter is plugged in again
    s.transfers().reset();
    EXPECT_EQ(surface.last_status(), "COM1 Ready");
    EXPECT_TRUE(surface.buttons_enabled);
}

TEST_F(SendTest, aWriteTheDriverHoldsIsNotWrittenAgain) {
    Terminal& s = start_format("WaitForSignal=0\n");
    load({"G1X1", "G1X2"});
    port.after_write = [](FakeSerialPort& p) {
        if (p.wire.size() == 3) p.stall_writes();
    };
    s.transfers().send();
    settle();
    // Every byte after the stall waited in the driver once; none was repeated or dropped.
    EXPECT_EQ(port.wire + port.held, "G1X1\r\nG1X2\r\n");
    EXPECT_EQ(surface.last_status(), "Finished Sending");
    port.resume_writes();
    EXPECT_EQ(port.wire, "G1X1\r\nG1X2\r\n");
}

TEST_F(SendTest, aDriverErrorOnALivePortStopsTheSendAtThatByte) {
    Terminal& s = start_format("WaitForSignal=0\nAfterString=M30\n");
    load({"G1X1", "G1X2", "G1X3"});
    port.after_write = [](FakeSerialPort& p) {
        if (p.wire.size() == 7) p.inject_error("Input/output error");
    };
    s.transfers().send();
    settle();
    EXPECT_EQ(port.wire, "G1X1\r\nG");
    EXPECT_EQ(surface.last_status(), "Error writing to:  Comm 1");
    EXPECT_TRUE(port.is_open());
}

TEST(ExpandAfterString, turnsNumbersInAngleBracketsIntoBytes) {
    EXPECT_EQ(expand_after_string("M30<13><10>"), "M30\r\n");
    EXPECT_EQ(expand_after_string("%<20>"), "%\x14");
    EXPECT_EQ(expand_after_string("<276>"), "\x14");  // the low 8 bits
    EXPECT_EQ(expand_after_string("M30"), "M30");
    // Malformed escapes stay as they are.
    EXPECT_EQ(expand_after_string("M30<13"), "M30<13");
    EXPECT_EQ(expand_after_string("<>%"), "<>%");
    EXPECT_EQ(expand_after_string("<CR>"), "<CR>");
    EXPECT_EQ(expand_after_string("<<10>"), "<\n");
}

// Reset disarms a send that waits for the machine's signal: a DC1 that comes later, in the
// next receive, starts nothing.
TEST_F(SendTest, aSendGivenUpByResetIsNotStartedByTheNextReceivesDc1) {
    Terminal& s = start_format("WaitForSignal=1\n");
    load({"O1", "G1 X1", "M30"});
    s.transfers().send();
    settle();
    ASSERT_TRUE(s.transfer().waiting_for_xon);
    s.transfers().reset();
    EXPECT_FALSE(s.transfer().waiting_for_xon);
    port.wire.clear();
    surface.answers = {kAnswerNo};
    s.transfers().receive();
    // The control starts its punch with DC1, as many do: it asks for nothing.
    port.receive("\x11%\r\nO2\r\n%");
    loop.process_messages();
    settle();
    loop.advance(10);
    EXPECT_EQ(port.wire, "");
    EXPECT_FALSE(status_seen("Finished Sending"));
    EXPECT_EQ(surface.last_status(), "Finished Receiving");
    EXPECT_EQ(editor.line_count(), 3);
}

// The one phase of the line, as the engine moves it through a send, a hold, a receive and
// the ways out.
TEST_F(SendTest, thePhaseFollowsTheTransfer) {
    Terminal& s = start_format("WaitForSignal=1\n");
    load({"G1X1", "G1X2"});
    std::vector<TransferPhase> seen;
    const auto note = [&] {
        if (seen.empty() || seen.back() != s.engine().phase()) seen.push_back(s.engine().phase());
    };
    std::int64_t resume_at = -1;
    port.after_write = [&](FakeSerialPort& p) {
        note();
        if (p.wire.size() == 3) {
            p.receive("\x13");
            resume_at = loop.now_ms() + 50;
        }
    };
    loop.on_process_messages = [&] {
        note();
        if (resume_at >= 0 && loop.now_ms() >= resume_at) {
            resume_at = -1;
            port.receive("\x11");
        }
        port.pump();
    };
    note();
    s.transfers().send();
    note();
    port.receive("\x11");
    loop.process_messages();
    settle();
    note();
    EXPECT_EQ(port.wire, "G1X1\r\nG1X2\r\n");
    using P = TransferPhase;
    EXPECT_EQ(seen, (std::vector<P>{P::kIdle, P::kWaitingForStart, P::kSending, P::kHeld,
                                    P::kSending, P::kIdle}));

    // A send whose port did not open waits for the next open; Reset gives it up.
    port.close();
    port.open_fails = true;
    s.transfers().send();
    EXPECT_EQ(s.engine().phase(), P::kOpeningPort);
    port.open_fails = false;
    s.transfers().reset();
    settle();
    EXPECT_EQ(s.engine().phase(), P::kIdle);

    // A receive holds the line until its end mark.
    loop.on_process_messages = [&] { port.pump(); };
    s.transfers().receive();
    EXPECT_EQ(s.engine().phase(), P::kReceiving);
    port.receive("%\r\nO5\r\n%");
    loop.process_messages();
    loop.advance(10);
    EXPECT_EQ(surface.last_status(), "Finished Receiving");
    EXPECT_EQ(s.engine().phase(), P::kIdle);
}

// A send armed for the machine's start writes nothing that could find a lost port: the
// port's news of the loss ends it, with its record, and puts the lamp out.
TEST_F(SendTest, aPortLostWhileASendWaitsForTheMachineEndsIt) {
    Terminal& s = start_format("WaitForSignal=1\n");
    load({"O1", "M30"});
    s.transfers().send();
    settle();
    ASSERT_TRUE(s.transfer().waiting_for_xon);
    port.go_away();
    port.read_fails = true;
    port.receive("1");
    loop.process_messages();
    EXPECT_EQ(surface.last_status(), "Serial Port Lost: Comm 1");
    EXPECT_FALSE(surface.xon.back());
    EXPECT_FALSE(s.transfer().waiting_for_xon);
    EXPECT_EQ(s.engine().phase(), TransferPhase::kIdle);
    const auto journal = TransferJournal(s.user_data_folder()).read_all();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].result, "Serial Port Lost: Comm 1");
    // A DC1 once the port is back starts nothing.
    port.come_back();
    port.read_fails = false;
    port.receive("\x11");
    loop.process_messages();
    settle();
    EXPECT_EQ(port.wire, "");
}

}  // namespace
}  // namespace perfora
