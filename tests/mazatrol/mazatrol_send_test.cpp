// The control asks for a Mazatrol program: the terminal sends the selected file one block per
// request, skips to the next program on request and finishes at the end of the file.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "mazatrol_fixture.h"

namespace perfora {
namespace {

using testing::Block;
using testing::eot_word;

// Two of these blocks carry bytes of 0x80 and above, so comparing them with the wire also shows
// that 8-bit data goes out unchanged.
const std::string kHeader = Block("1000");                                // counted
const std::string kProgram = Block("1100").put(30, "\x80\x9d\xff");       // a program start
const std::string kData = Block("1001").put(10, "\xc4\xd6\xdc\xe4\xf6");  // counted

// A send here has two halves: sending() arms it, and machine_says() then plays the control and
// lets the clock run on until the answers are out. The tests read these from `writes` with their
// times, or from port.wire as one string.
class MazatrolSendTest : public testing::MazatrolFixture {
  protected:
    // The file selected in the browser and Send pressed.
    Terminal& sending(const std::string& content) {
        Terminal& s = start_mazatrol();
        testing::write_file(dir.file("prog.maz"), content);
        select(s, "prog.maz");
        s.transfers().send();
        clear_writes();
        return s;
    }
};

// Arming opens the file, empties the editor and locks the buttons, yet puts nothing on the wire:
// the control speaks first.
TEST_F(MazatrolSendTest, sendArmsWithTheSelectedFile) {
    Terminal& s = start_mazatrol();
    testing::write_file(dir.file("prog.maz"), kHeader);
    editor.set_text("a description\r\n");
    select(s, "prog.maz");
    s.transfers().send();
    EXPECT_EQ(surface.last_status(), mazatrol("Waiting For Remote Start"));
    EXPECT_FALSE(surface.buttons_enabled);
    EXPECT_TRUE(s.transfer().sending);
    EXPECT_EQ(s.files().current_file(), "prog.maz");
    EXPECT_EQ(editor.line_count(), 0);
    EXPECT_TRUE(s.mazatrol().send_file_open());
    EXPECT_EQ(port.wire, "");
}

TEST_F(MazatrolSendTest, aPortLostWhileTheControlIsAwaitedSaysSo) {
    Terminal& s = sending(kHeader + kData);
    ASSERT_TRUE(s.transfer().sending);
    // The exchange writes only when the control asks: the loss comes by the last arrival.
    port.go_away();
    port.read_fails = true;
    machine_says(eot_word("p4"));
    EXPECT_EQ(surface.last_status(), mazatrol("Serial Port Lost: Comm 1"));
    EXPECT_FALSE(port.is_open());
    EXPECT_TRUE(writes.empty());
}

TEST_F(MazatrolSendTest, beforeSendOrReceiveTheControlIsNotAnswered) {
    Terminal& s = start_mazatrol();
    machine_says(eot_word("p4"));
    machine_says(eot_word("q"));
    EXPECT_TRUE(writes.empty());
    // Kept on the line until an exchange starts and clears it.
    EXPECT_EQ(s.transfer().receive_line, eot_word("p4") + eot_word("q"));
    testing::write_file(dir.file("prog.maz"), kHeader);
    select(s, "prog.maz");
    s.transfers().send();
    // Were the old p4 still on the line, it could pass for the first request of this send and draw
    // a block nobody asked for.
    EXPECT_EQ(s.transfer().receive_line, "");
}

TEST_F(MazatrolSendTest, withoutASelectedFileNothingStarts) {
    for (const bool tap_folder : {false, true}) {
        SCOPED_TRACE(tap_folder ? "a folder tapped" : "nothing tapped");
        Terminal& s = start_mazatrol();
        // The folder may be left from the first pass; create_directory then returns false and does
        // not throw.
        std::filesystem::create_directory(dir.file("sub"));
        s.folders().list_folder(dir.folder());
        if (tap_folder) s.folders().file_tapped(item_index(s, "sub"));
        surface.boxes.clear();
        s.transfers().send();
        ASSERT_EQ(surface.boxes.size(), 1u);
        EXPECT_EQ(surface.boxes[0].message, "No File Selected");
        EXPECT_EQ(surface.boxes[0].kind, kBoxWarningOk);
        EXPECT_FALSE(s.transfer().sending);
        EXPECT_TRUE(surface.buttons_enabled);
        machine_says(eot_word("p4"));
        EXPECT_EQ(port.wire, "");
    }
}

// Three blocks are on file, but the total reads 2, since kProgram is a program start and stays out
// of both numbers: the count goes 1, 1, 2 over three requests. The fourth request finds no block
// left; it ends the send, closes the file and frees the buttons.
TEST_F(MazatrolSendTest, eachRequestGetsTheNextBlockAndTheEndOfTheFileFinishes) {
    Terminal& s = sending(kHeader + kProgram + kData);
    const std::int64_t t0 = loop.now_ms();
    machine_says(eot_word("p4"));
    // The timer step comes 1 ms after the read, the answer 200 ms after that.
    EXPECT_EQ(writes, (std::vector<Write>{{t0 + 201, "p08"}, {t0 + 201, kHeader}}));
    // Looked up in the history, because the count has already replaced it as the last status.
    EXPECT_TRUE(status_seen(mazatrol("Sending Data")));
    EXPECT_EQ(surface.last_status(), mazatrol("Sent 1 of 2 Blocks"));

    machine_says(eot_word("p4"));
    EXPECT_EQ(surface.last_status(), mazatrol("Sent 1 of 2 Blocks"));  // a program start is not counted
    machine_says(eot_word("p4"));
    EXPECT_EQ(surface.last_status(), mazatrol("Sent 2 of 2 Blocks"));
    EXPECT_EQ(port.wire, "p08" + kHeader + "p08" + kProgram + "p08" + kData);

    clear_writes();
    machine_says(eot_word("p4"));
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(surface.last_status(), mazatrol("Finished Sending"));
    EXPECT_TRUE(surface.buttons_enabled);
    EXPECT_FALSE(s.transfer().sending);
    EXPECT_FALSE(s.mazatrol().send_file_open());
    machine_says(eot_word("p4"));
    EXPECT_TRUE(writes.empty());
}

// The 50 bytes after the header are less than a block. The second request therefore finds no whole
// block and finishes, instead of sending the fragment.
TEST_F(MazatrolSendTest, aFileThatEndsInsideABlockSendsOnlyWholeBlocks) {
    sending(kHeader + kData.substr(0, 50));
    machine_says(eot_word("p4"));
    machine_says(eot_word("p4"));
    EXPECT_EQ(port.wire, "p08" + kHeader);
    EXPECT_EQ(surface.last_status(), mazatrol("Finished Sending"));
}

// A skip reads past kData to kProgram, answers with the bare word and holds the block it found.
// The next p4 must send that held block before reading on, or the program would lose its start.
TEST_F(MazatrolSendTest, skipGoesToTheNextProgramStart) {
    const std::string other = Block("1002");
    sending(kHeader + kData + kProgram + other);
    machine_says(eot_word("p4"));
    clear_writes();
    const std::int64_t t0 = loop.now_ms();
    machine_says(eot_word("pD"));
    // As an answer of its own p08 ends with an EOT; in front of a block it goes out without one.
    EXPECT_EQ(writes, (std::vector<Write>{{t0 + 201, eot_word("p08")}}));
    EXPECT_TRUE(terminal->mazatrol().block_pending());
    machine_says(eot_word("p4"));
    machine_says(eot_word("p4"));
    EXPECT_EQ(written(),
              (std::vector<std::string>{eot_word("p08"), "p08", kProgram, "p08", other}));

    // No program start before the end: nothing waits, and the next request finishes.
    sending(kHeader + kData);
    machine_says(eot_word("p4"));
    machine_says(eot_word("pD"));
    EXPECT_FALSE(terminal->mazatrol().block_pending());
    clear_writes();
    machine_says(eot_word("p4"));
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(surface.last_status(), mazatrol("Finished Sending"));
}

TEST_F(MazatrolSendTest, theOtherMessagesHaveTheirAnswers) {
    struct Case {
        const char* what;
        std::string input;
        std::vector<std::string> answers;
    };
    // What stands last before the EOT decides: ab8q counts as q, and q8p8 as p8. Of these words
    // only p4 draws a block; an unknown one such as zz gets the plain p08. An empty answer list
    // means that the control hears nothing.
    const Case cases[] = {
        {"q", eot_word("q"), {eot_word("q08")}},
        {"what comes before the q is dropped", eot_word("ab8q"), {eot_word("q08")}},
        {"p8", eot_word("p8"), {eot_word("p08")}},
        {"what comes before the p is dropped", eot_word("q8p8"), {eot_word("p08")}},
        {"a word of two characters", eot_word("zz"), {eot_word("p08")}},
        {"a request inside noise", eot_word("\x7fp4"), {"p08", kHeader}},
        {"a lone EOT stays on the line and joins the request",
         eot_word("") + eot_word("p4"),
         {"p08", kHeader}},
        {"an EOT pair drops the rest of the read",
         eot_word("") + eot_word("") + eot_word("p4"),
         {}},
        {"blanks and an EOT are no message", eot_word("  "), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sending(kHeader);
        const std::int64_t t0 = loop.now_ms();
        machine_says(c.input);
        EXPECT_EQ(written(), c.answers);
        // The word and the block behind it leave in the same step, 1 ms for the timer plus 200 ms
        // of pause. Rows without answers have nothing to check here.
        for (const Write& w : writes)
            EXPECT_EQ(w.at, t0 + 201);
    }
}

// One pA alone is merely answered and the send stays on. The second is answered at 201 ms and
// again at 1301 ms, a closing pause of 1100 ms, after which status, flag and file show the end.
// Here that happens without a block ever being sent.
TEST_F(MazatrolSendTest, twoEndMarksFinishAfterTheClosingPause) {
    Terminal& s = sending(kHeader);
    std::int64_t t0 = loop.now_ms();
    machine_says(eot_word("pA"));
    EXPECT_EQ(writes, (std::vector<Write>{{t0 + 201, eot_word("p08")}}));
    EXPECT_EQ(surface.last_status(), mazatrol("Sending Data"));
    EXPECT_TRUE(s.transfer().sending);

    clear_writes();
    t0 = loop.now_ms();
    machine_says(eot_word("pA"));
    EXPECT_EQ(writes,
              (std::vector<Write>{{t0 + 201, eot_word("p08")}, {t0 + 1301, eot_word("p08")}}));
    EXPECT_EQ(surface.last_status(), mazatrol("Finished Sending"));
    EXPECT_FALSE(s.transfer().sending);
    EXPECT_FALSE(s.mazatrol().send_file_open());
}

// XOFF arrives without an EOT and stops nothing: the p4 behind it gets its word and block as
// usual.
TEST_F(MazatrolSendTest, theHandshakeOfTextSendsDoesNotHoldBlocks) {
    sending(kHeader);
    machine_says("\x13");  // XOFF
    machine_says(eot_word("p4"));
    EXPECT_EQ(port.wire, "p08" + kHeader);
}

TEST_F(MazatrolSendTest, aResetDuringThePauseKeepsTheBlockBack) {
    for (const std::string& message : {eot_word("p4"), eot_word("p8")}) {
        SCOPED_TRACE(message);
        sending(kHeader);
        // Must be set up before the message, since machine_says() runs through the very pause in
        // which the reset is to fall.
        reset_during_the_next_pause();
        machine_says(message);
        EXPECT_TRUE(writes.empty());
        EXPECT_NE(surface.last_status(), mazatrol("Sent 1 of 1 Blocks"));
    }
}

TEST_F(MazatrolSendTest, resetKeepsTheSentFileAndStopsAnswering) {
    Terminal& s = sending(kHeader + kData);
    machine_says(eot_word("p4"));
    s.transfers().reset();
    EXPECT_FALSE(s.mazatrol().send_file_open());
    EXPECT_EQ(testing::read_file(dir.file("prog.maz")), kHeader + kData);
    clear_writes();
    machine_says(eot_word("p4"));
    EXPECT_TRUE(writes.empty());
}

// A read error must not pass for the end of the file. Both ways of reading are tried: p4 wants the
// next block, pD searches for a program start.
TEST_F(MazatrolSendTest, aSendFileThatCannotBeReadEndsTheSendWithTheSystemsReason) {
    // The process's own memory read from address 0, which is never mapped: the kernel fails
    // the read itself, as a bad sector or a pulled stick does.
    for (const std::string& request : {eot_word("p4"), eot_word("pD")}) {
        SCOPED_TRACE(request);
        Terminal& s = start_mazatrol();
        // The second pass may meet the link left by the first, and create_symlink would throw on
        // an existing name. remove() takes away the link, not its target.
        std::filesystem::remove(dir.file("prog.maz"));
        std::filesystem::create_symlink("/proc/self/mem", dir.file("prog.maz"));
        select(s, "prog.maz");
        s.transfers().send();
        clear_writes();
        // Emptied so that the search below for Finished Sending covers the answer to this request
        // only.
        surface.statuses.clear();
        machine_says(request);
        EXPECT_TRUE(writes.empty());
        const std::string reason =
            "Cannot read file \"" + dir.folder() + "prog.maz\". " + std::strerror(EIO);
        EXPECT_EQ(surface.last_status(), mazatrol(reason));
        EXPECT_FALSE(status_seen(mazatrol("Finished Sending")));
        EXPECT_TRUE(surface.buttons_enabled);
        EXPECT_FALSE(s.transfer().sending);
        EXPECT_TRUE(s.transfer().cancel_requested);
        EXPECT_FALSE(s.mazatrol().send_file_open());
        machine_says(eot_word("p4"));
        EXPECT_TRUE(writes.empty());
    }
}

}  // namespace
}  // namespace perfora
