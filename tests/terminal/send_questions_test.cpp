// The Send button asks before a send an operator may not mean: one that does not begin at the
// top, and one that puts a binary file's control characters on the wire. No is the default.
#include <gtest/gtest.h>

#include <algorithm>

#include "config/message_boxes.h"
#include "support/terminal_fixture.h"

namespace perfora {
namespace {

using testing::write_file;

class SendQuestionsTest : public testing::TerminalFixture {};

TEST_F(SendQuestionsTest, aSendThatDoesNotBeginAtTheTopIsAskedAbout) {
    write_file(dir.file("dnc.ini"),
               "[Tapehouse]\nLastMachine=Haas\n[Haas]\nWaitForSignal=0\nSelectStart=1\n");
    write_file(dir.file("P.NC"), "%\r\nO1\r\nG0 X0\r\nG01 Z-0.02 F20.\r\nM30\r\n%\r\n");
    struct Case {
        int caret;
        int answer;
        std::string wire;  // empty: nothing sent
        bool asked;
    };
    const Case cases[] = {
        {4, kAnswerNo, "", true},
        {4, kAnswerYes, "G01 Z-0.02 F20.\r\nM30\r\n%\r\n", true},
        {1, kAnswerYes, "%\r\nO1\r\nG0 X0\r\nG01 Z-0.02 F20.\r\nM30\r\n%\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caret);
        Terminal& s = start();
        s.files().load_program(dir.file("P.NC").string());
        s.files().set_caret_line(c.caret);
        port.wire.clear();
        surface.boxes.clear();
        surface.answers = {c.answer};
        s.transfers().send_pressed();
        settle();
        ASSERT_EQ(surface.boxes.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(surface.boxes[0].message, "Send from line 4 of 6: G01 Z-0.02 F20.?");
            EXPECT_EQ(surface.boxes[0].kind, kBoxYesNoSafe);
        }
        EXPECT_EQ(port.wire, c.wire);
        EXPECT_EQ(s.transfers().buttons_enabled(), true);
    }
}

TEST_F(SendQuestionsTest, aProgramWithControlCharactersIsAskedAboutAgainAtSend) {
    write_file(dir.file("dnc.ini"), "[Tapehouse]\nLastMachine=Mill\n[Mill]\nWaitForSignal=0\n");
    write_file(dir.file("BIN.NC"), std::string("G0 X0\r\nAB\0\x13\r\nM30\r\n", 18));
    for (const int answer : {kAnswerNo, kAnswerYes}) {
        SCOPED_TRACE(answer);
        Terminal& s = start();
        surface.boxes.clear();
        s.files().load_program(dir.file("BIN.NC").string());
        ASSERT_EQ(surface.boxes.size(), 1u);  // the warning at loading
        surface.boxes.clear();
        port.wire.clear();
        surface.answers = {answer};
        s.transfers().send_pressed();
        settle();
        ASSERT_EQ(surface.boxes.size(), 1u);
        EXPECT_EQ(surface.boxes[0].message, "Not a Text Program: Send It?");
        EXPECT_EQ(surface.boxes[0].detail,
                  "2 control characters, the first on line 2, would go to the machine.");
        EXPECT_EQ(surface.boxes[0].kind, kBoxYesNoSafe);
        EXPECT_EQ(port.wire.empty(), answer == kAnswerNo);
    }
    // A text typed after a Clear holds none of the file's bytes: nothing to ask.
    Terminal& s = start();
    s.files().load_program(dir.file("BIN.NC").string());
    s.transfers().clear();
    editor.set_text("G0 X1");
    surface.boxes.clear();
    s.transfers().send_pressed();
    settle();
    EXPECT_TRUE(surface.boxes.empty());
}

}  // namespace
}  // namespace perfora

namespace perfora {
namespace {

// The header names the machine being fed: while a transfer holds the line the format cannot
// be switched, reloaded, made or deleted under it.
TEST_F(SendQuestionsTest, theFormatStaysWhileATransferRuns) {
    // The send waits for the machine to ask for it: the line is held all the while.
    write_file(dir.file("dnc.ini"), "[Tapehouse]\nLastMachine=Mill\n[Mill]\nWaitForSignal=1\n"
                                    "[Lathe]\nWaitForSignal=0\n");
    Terminal& s = start();
    editor.set_text("G0 X0\r\nM30");
    s.transfers().send_pressed();
    loop.advance(50);
    ASSERT_FALSE(s.transfers().buttons_enabled());
    const auto& names = s.settings().machine_list();
    const auto lathe = std::find(names.begin(), names.end(), "Lathe") - names.begin();
    ASSERT_LT(lathe, static_cast<long>(names.size()));
    s.formats().choose_machine(static_cast<int>(lathe));
    s.formats().create_format("Other");
    surface.answers = {kAnswerYes};
    s.formats().delete_current_format();
    EXPECT_EQ(s.formats().store().current_machine_name(), "Mill");
    EXPECT_EQ(s.ini().read_string("Other", "WaitForSignal", "none"), "none");
    EXPECT_NE(s.ini().read_string("Mill", "WaitForSignal", "none"), "none");

    s.transfers().reset();
    loop.advance(50);
    ASSERT_TRUE(s.transfers().buttons_enabled());
    s.formats().choose_machine(static_cast<int>(lathe));
    EXPECT_EQ(s.formats().store().current_machine_name(), "Lathe");
}

}  // namespace
}  // namespace perfora
