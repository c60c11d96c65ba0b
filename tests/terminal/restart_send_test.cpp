// A restart sends the operator's set-up block and then the program from the restart line, as
// one send: the same filter, handshake and after-file string as any other.
#include <gtest/gtest.h>

#include "support/transfer_fixture.h"
#include "terminal/stop_record.h"

namespace perfora {
namespace {

class RestartSendTest : public testing::TransferFixture {};

const std::vector<std::string> kProgram = {"%",     "O1",     "T1 M6 (ROUGH)", "G1 X1",
                                           "T2 M6", "G1 X2", "M30",           "%"};

TEST_F(RestartSendTest, theBlockGoesFirstThenTheProgramFromTheLineThroughTheFilter) {
    testing::write_file(dir.file("strip.lua"), "SetIOLine(StripComment_S(GetIOLine()))\n");
    Terminal& s = start_format("WaitForSignal=0\nAfterString=<4>\nStripBlankLines=1\nOutputFilter=" +
                               dir.file("strip.lua").string() + "\n");
    load(kProgram);
    editor.set_caret({2, 0});
    s.transfers().send_with_setup(5, "%\r\n(SET-UP FOR LINE 5)\nG21\r\nT1 M6 (AGAIN)\n\n");
    settle();
    EXPECT_EQ(port.wire, "%\r\nG21\r\nT1 M6 \r\nT2 M6\r\nG1 X2\r\nM30\r\n%\r\n\x04");
    EXPECT_EQ(surface.last_status(), "Finished Sending");
    // The filter leaves the space before the comment it took out. The block was for that one
    // send.
    port.wire.clear();
    editor.set_caret({6, 0});
    s.transfers().send();
    settle();
    EXPECT_EQ(port.wire.substr(0, 6), "%\r\nO1\r");
}

TEST_F(RestartSendTest, aRestartThatNeverStartedLeavesNothingForTheNextSend) {
    Terminal& s = start_format("WaitForSignal=1\n");
    load(kProgram);
    s.transfers().send_with_setup(5, "G21\nT1 M6\n");
    settle();
    ASSERT_TRUE(s.transfer().waiting_for_xon);
    s.transfers().reset();
    port.wire.clear();
    s.transfers().send();
    settle();
    port.receive("\x11");
    port.pump();
    settle();
    EXPECT_EQ(port.wire, "%\r\nO1\r\nT1 M6 (ROUGH)\r\nG1 X1\r\nT2 M6\r\nG1 X2\r\nM30\r\n%\r\n");
}

TEST_F(RestartSendTest, aStoppedRestartKeepsItsBlockWithTheStopLineAndTheNextSendDoesNot) {
    testing::write_file(dir.file("stop.lua"), "if GetIOLine() == 'M30' then Stop('Broken tool') end\n");
    Terminal& s = start_format("WaitForSignal=0\nOutputFilter=" + dir.file("stop.lua").string() +
                               "\n");
    load(kProgram);
    s.transfers().send_with_setup(5, "G21\nT2 M6\n");
    settle();
    auto record = read_stop_record(s.user_data_folder(), "Mill");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->cut_line, 7);
    EXPECT_EQ(record->setup_block, "G21\nT2 M6\n");
    EXPECT_EQ(record->setup_line, 5);
    // A plain send stopped the same way is no restart: its record carries no block.
    s.transfers().send();
    settle();
    record = read_stop_record(s.user_data_folder(), "Mill");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->setup_block, "");
    EXPECT_EQ(record->setup_line, 0);
}

TEST_F(RestartSendTest, aLineOutsideTheProgramSendsNothing) {
    Terminal& s = start_format("WaitForSignal=0\n");
    load(kProgram);
    for (int line : {0, 9}) {
        s.transfers().send_with_setup(line, "G21\n");
        settle();
        EXPECT_EQ(port.wire, "");
        EXPECT_TRUE(s.transfers().buttons_enabled());
    }
}

}  // namespace
}  // namespace perfora
