// The receive on the fake port: what reaches the editor, how a receive ends, and throttling.
#include <gtest/gtest.h>

#include "support/transfer_fixture.h"

namespace perfora {
namespace {

// The port, event loop, editor and surface come from the base fixture and last for the whole test,
// while start_format is called again for each case of a table. Time is moved by hand with
// loop.advance, so the limits below are checked to the millisecond without real waiting.
class ReceiveTest : public testing::TransferFixture {
  protected:
    // Receive pressed, then the machine's bytes arrive in one chunk.
    Terminal& receive(const std::string& keys, const std::string& input) {
        // The keys are setup lines of the form "Name=value", each closed by a line end.
        Terminal& s = start_format(keys);
        // Receive is pressed before the bytes come in, so the text meets an armed receive. Text
        // that meets none takes another path, tested further down.
        s.transfers().receive();
        port.receive(input);
        // The arrival is handled in the loop, so the editor is checked only after its messages
        // have run.
        loop.process_messages();
        settle();
        return s;
    }
    // The editor counts lines from 1, so n runs up to and including line_count(); an editor
    // without lines gives an empty vector.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (int n = 1; n <= editor.line_count(); ++n)
            out.push_back(editor.line(n));
        return out;
    }
};

TEST_F(ReceiveTest, punchedTextArrivesLineByLine) {
    struct Case {
        const char* what;
        std::string keys;
        std::string input;
        std::vector<std::string> lines;
    };
    // The ESC case gives its length, 10, because a plain literal would stop at the NUL, and it is
    // split after \x1b because the hex escape would otherwise take in the following 0. In the last
    // strip case the tab inside "G\t1" survives, since only the ends are trimmed, and the line
    // holding nothing but codes up to 32 vanishes. The byte C4 must not be taken for a negative
    // number below 32; it arrives as the UTF-8 pair C3 84.
    const Case cases[] = {
        {"second % ends and is added at once",
         "",
         "%\nO1000\r\nG0X1\r\n%",
         {"%", "O1000", "G0X1", "%"}},
        {"DC4 ends", "", "O1\r\nM30\r\n\x14", {"O1", "M30"}},
        {"partial line at DC4", "", "O1\r\nM30\x14", {"O1", "M30"}},
        {"ESC NUL CR dropped",
         "",
         std::string("G\x1b"
                     "0\0X1\r\r\n\x14",
                     10),
         {"G0X1"}},
        {"strip blanks", "StripBlankLines=1\n", "%\n   \n  G1  \n%", {"%", "G1", "%"}},
        {"blanks kept", "", "%\n \n%", {"%", " ", "%"}},
        {"strip every code up to 32, not 8-bit letters",
         "StripBlankLines=1\n",
         "%\n\t\x01 G\t1 \x1f\t\n\x0b\x0c\x1e \n\xC4\n%",
         {"%", "G\t1", "\xC3\x84", "%"}},
        {"8-bit code page", "", "(\xC4\x80)\n%%", {"(\xC3\x84\xE2\x82\xAC)", "%%"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Terminal& s = receive(c.keys, c.input);
        loop.advance(1);  // the end of file is finished 1 ms later
        EXPECT_EQ(lines(), c.lines);
        EXPECT_EQ(surface.last_status(), "Finished Receiving");
        // Received text exists only in the editor so far, so it counts as unsaved.
        EXPECT_TRUE(s.files().is_text_modified());
        EXPECT_TRUE(surface.buttons_enabled);
        EXPECT_FALSE(editor.is_read_only());
    }
}

TEST_F(ReceiveTest, theTotalsStayOnTheProgressLineAfterTheEnd) {
    Terminal& s = start_format("");
    s.transfers().receive();
    // The first "%" opens the program and does not end it. These are 5 bytes, and the 7 of the
    // second chunk make 12.
    port.receive("%\nO1\n");
    loop.process_messages();
    settle();
    loop.advance(2400);
    port.receive("G0X1\n%\n");
    loop.process_messages();
    settle();
    loop.advance(1);
    EXPECT_EQ(surface.last_status(), "Finished Receiving");
    // back() on an empty vector is undefined, so the test stops here if no progress was shown.
    ASSERT_FALSE(surface.progress.empty());
    // Five lines (the line end after the second "%" adds one), 12 bytes, 2.4 s.
    EXPECT_EQ(surface.progress.back(), "Received 5 lines, 12 bytes in 0:00:02");
    // The next receive starts with a clean line.
    s.transfers().receive();
    EXPECT_EQ(surface.progress.back(), "");
}

TEST_F(ReceiveTest, statusFollowsTheReceive) {
    Terminal& s = start_format("");
    s.transfers().receive();
    EXPECT_EQ(surface.last_status(), "Waiting For Data");
    EXPECT_FALSE(surface.buttons_enabled);
    EXPECT_TRUE(editor.is_read_only());
    port.receive("%\n");
    loop.process_messages();
    settle();
    // One "%" is not yet an end mark, so the receive is still running.
    EXPECT_EQ(surface.last_status(), "Receiving Data");
}

TEST_F(ReceiveTest, aLongLineIsCutAtAThousandCharacters) {
    receive("", std::string(1500, 'X') + "\nM30\n\x14");
    loop.advance(1);
    ASSERT_EQ(editor.line_count(), 2);
    EXPECT_EQ(editor.line(1), std::string(1000, 'X'));
    EXPECT_EQ(editor.line(2), "M30");
}

TEST_F(ReceiveTest, aLargeChunkIsWrappedInXoffAndXon) {
    std::string chunk;
    // Each block is 10 bytes, so the loop stops at exactly 5000 bytes and 500 lines.
    while (chunk.size() < 5000)
        chunk += "G1X1.Y1.\r\n";
    receive("", chunk);
    // DC3 asks the machine to pause and DC1 lets it go on, so the order matters: the other way
    // round would leave the machine stopped.
    EXPECT_EQ(port.wire, "\x13\x11");
    EXPECT_EQ(editor.line_count(), 500);
}

TEST_F(ReceiveTest, endReceiveTimerEndsAfterTheChosenSilence) {
    Terminal& s = receive("AfterReceiveTimer=1\nAutoReceiveSeconds=3\n", "O1\nG1\n");
    // The setting is in seconds, the timer in milliseconds.
    EXPECT_EQ(s.engine().end_of_file_timer().interval(), 3000);
    // One millisecond short of the limit the receive must still run; the next one ends it.
    loop.advance(2999);
    EXPECT_EQ(surface.last_status(), "Receiving Data");
    loop.advance(1);
    EXPECT_EQ(surface.last_status(), "Finished Receiving");
    // After a silence end later text is still taken.
    port.receive("M30\n");
    loop.process_messages();
    settle();
    EXPECT_EQ(lines(), (std::vector<std::string>{"O1", "G1", "M30"}));
}

TEST_F(ReceiveTest, withoutALineTheSilenceTimerNeverEnds) {
    receive("AfterReceiveTimer=1\nAutoReceiveSeconds=3\n", "");
    // This is twenty times the 3 s limit, and the receive still waits for its first data.
    loop.advance(60000);
    EXPECT_EQ(surface.last_status(), "Waiting For Data");
}

TEST_F(ReceiveTest, afterAnEndOfFileFurtherTextIsPurgedUnread) {
    receive("", "O1\n\x14");
    loop.advance(1);
    port.receive("JUNK\n");
    loop.process_messages();
    settle();
    EXPECT_EQ(lines(), std::vector<std::string>{"O1"});
    // The input is empty and the editor unchanged, so the late text was taken off the port and
    // dropped. Left there, it could turn up in the next receive.
    EXPECT_TRUE(port.input.empty());
}

TEST_F(ReceiveTest, theUnsavedQuestionGuardsTheText) {
    Terminal& s = start_format("");
    load({"EDITED"});
    s.files().set_text_modified(true);
    // The answer is queued first because the question is asked inside receive(). No gives up the
    // edited text and the receive goes ahead with an empty editor.
    surface.answers = {kAnswerNo};
    s.transfers().receive();
    EXPECT_EQ(editor.line_count(), 0);
    EXPECT_EQ(surface.last_status(), "Waiting For Data");

    load({"EDITED"});
    s.files().set_text_modified(true);
    surface.answers = {kAnswerYes};
    s.transfers().receive();
    EXPECT_EQ(editor.line(1), "EDITED");
    EXPECT_TRUE(s.overlays().save_visible);  // saving instead, nothing started
    EXPECT_FALSE(s.transfer().receive_start_pending);
}

TEST_F(ReceiveTest, textArrivingWhileNothingIsArmedIsAProgramUnlessASendIsOnRecord) {
    Terminal& s = start_format("WaitForSignal=0\n");
    // Receive was not pressed, yet the text is taken and its second "%" ends it like an ordinary
    // receive.
    port.receive("%\nO7\n%");
    loop.process_messages();
    settle();
    EXPECT_EQ(lines(), (std::vector<std::string>{"%", "O7", "%"}));
    loop.advance(1);
    EXPECT_EQ(surface.last_status(), "Finished Receiving");

    // After a send, `sending` stays set: the machine's chatter is not a program.
    load({"G1"});
    s.transfers().send();
    settle();
    port.receive("NOT A PROGRAM\n");
    loop.process_messages();
    settle();
    EXPECT_EQ(lines(), std::vector<std::string>{"G1"});
}

TEST_F(ReceiveTest, portThatDoesNotOpenLeavesTheReceiveArmed) {
    Terminal& s = start_format("");
    port.close();
    port.open_fails = true;
    s.transfers().receive();
    EXPECT_EQ(surface.last_status(), "Waiting For Data");
    EXPECT_FALSE(surface.buttons_enabled);
    // open_fails is still set, so Reset must give the buttons back even though the port cannot be
    // opened.
    s.transfers().reset();
    EXPECT_TRUE(surface.buttons_enabled);
}

TEST_F(ReceiveTest, aPortLostMidReceiveSaysSoWithTheLineReachedAndResetOpensItAgain) {
    // Two lines are complete and "G1X" is cut off, which is why the message below says 2 lines
    // while the editor holds three.
    Terminal& s = receive("", "%\nO1\nG1X");
    // The device server's connection ends: the port's last arrival reads as a failure.
    port.go_away();
    port.read_fails = true;
    port.receive("1");
    loop.process_messages();
    settle();
    EXPECT_EQ(surface.last_status(), "Serial Port Lost: Comm 1 after 2 lines");
    EXPECT_FALSE(port.is_open());
    // The buttons stay locked after a loss until Reset is pressed.
    EXPECT_FALSE(surface.buttons_enabled);
    // Never "Finished Receiving"; what arrived stays, the cut line too, marked unsaved.
    EXPECT_FALSE(status_seen("Finished Receiving"));
    EXPECT_EQ(lines(), (std::vector<std::string>{"%", "O1", "G1X"}));
    EXPECT_TRUE(s.files().is_text_modified());
    EXPECT_TRUE(s.engine().receive_lost());
    loop.advance(10000);  // an End Receive Timer must not turn it into a finished receive
    EXPECT_FALSE(status_seen("Finished Receiving"));

    port.come_back();
    port.read_fails = false;
    // The port was opened earlier in the test, so only the difference shows that Reset opened it
    // once more.
    const int opens = port.opens;
    s.transfers().reset();
    EXPECT_EQ(port.opens, opens + 1);
    EXPECT_TRUE(port.is_open());
    EXPECT_EQ(surface.last_status(), "COM1 Ready");
    EXPECT_TRUE(surface.buttons_enabled);
}

TEST_F(ReceiveTest, anEndBySilenceIsToldApartFromAnEndMark) {
    for (const auto& [input, silence] : {std::pair{std::string("%\nO1\n%\n"), false},
                                        {std::string("O1\nG1X1\n"), true}}) {
        Terminal& s = receive("AfterReceiveTimer=1\nAutoReceiveSeconds=2\n", input);
        // This passes both the 1 ms finish after an end mark and the 2 s silence limit. The status
        // is the same either way, and the silence that follows an end mark must not change the
        // recorded reason.
        loop.advance(2001);
        EXPECT_EQ(surface.last_status(), "Finished Receiving");
        EXPECT_EQ(s.engine().receive_ended_by_silence(), silence) << input;
    }
}

TEST_F(ReceiveTest, aPortLostWhileNothingRunsSaysSoWithoutALine) {
    start_format("");
    port.go_away();
    port.read_fails = true;
    port.receive("%");
    loop.process_messages();
    settle();
    EXPECT_EQ(surface.last_status(), "Serial Port Lost: Comm 1");
    EXPECT_FALSE(port.is_open());
}

TEST_F(ReceiveTest, aFailedReadOnAPortStillThereOnlySaysSo) {
    receive("", "%\nO1\n");
    // Unlike the lost port above, go_away() is not called: the read fails but the port is still
    // there, so it stays open.
    port.read_fails = true;
    port.receive("G1\n");
    loop.process_messages();
    settle();
    EXPECT_EQ(surface.last_status(), "Error reading buffer");
    EXPECT_TRUE(port.is_open());
}

TEST_F(ReceiveTest, clearKeepsAShortTextAndCancelLeavesItAlone) {
    Terminal& s = start_format("");
    std::vector<std::string> ten(10, "G1X1");
    load(ten);
    s.transfers().clear();
    EXPECT_EQ(editor.line_count(), 0);
    // Each line goes to the clipboard with CR LF, so the first takes 4 + 2 = 6 characters.
    EXPECT_EQ(surface.clipboard.substr(0, 6), "G1X1\r\n");
    EXPECT_EQ(surface.last_status(), "COM1 Ready");

    load(ten);
    // A send that ran at once leaves the line marked as a send's.
    s.settings().set_wait_for_signal(false);
    s.transfers().send();
    settle();
    // Without this the last check would prove nothing, as the flag might never have been set.
    ASSERT_TRUE(s.transfer().sending);
    s.files().set_text_modified(true);
    surface.answers = {kAnswerCancel};
    s.transfers().clear();
    // Cancel saves the text only; the send's record is cleared all the same.
    EXPECT_EQ(editor.line_count(), 10);
    EXPECT_TRUE(s.transfer().cancel_requested);
    EXPECT_FALSE(s.transfer().sending);
}

}  // namespace
}  // namespace perfora
