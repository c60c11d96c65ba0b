// What a front end without a caret or a Reset button of its own uses of the send: a start line
// named directly, and a Reset that its event pump runs between two bytes.
#include <gtest/gtest.h>

#include "serial/transfer_engine.h"
#include "support/transfer_fixture.h"

namespace perfora {
namespace {

using testing::FakeSerialPort;

class FrontEndSendTest : public testing::TransferFixture {};

const std::vector<std::string> kEightLines = {"L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8"};

TEST_F(FrontEndSendTest, aNamedStartLineTakesThePlaceOfTheCaretForOneSend) {
    struct Case {
        int start_line;
        std::string wire;
    };
    const Case cases[] = {
        {1, "L1\r\nL2\r\nL3\r\nL4\r\nL5\r\nL6\r\nL7\r\nL8\r\nM30\r\n"},
        {6, "L6\r\nL7\r\nL8\r\nM30\r\n"},
        {8, "L8\r\nM30\r\n"},
        {9, "M30\r\n"},  // beyond the last line: only the after-file string
        {99, "M30\r\n"},
    };
    // Select Start with the caret on line 2: the named line wins over both.
    Terminal& s = start_format("WaitForSignal=0\nSelectStart=1\nAfterString=M30<13><10>\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start_line);
        load(kEightLines);
        editor.set_caret({2, 0});
        port.wire.clear();
        s.transfers().send(c.start_line);
        settle();
        EXPECT_EQ(port.wire, c.wire);
        EXPECT_EQ(surface.last_status(), "Finished Sending");
        // The next send is back on the caret.
        editor.set_caret({7, 0});
        port.wire.clear();
        s.transfers().send();
        settle();
        EXPECT_EQ(port.wire, "L7\r\nL8\r\nM30\r\n");
    }
}

TEST_F(FrontEndSendTest, aNamedStartLineOfASendThatNeverStartedIsForgotten) {
    Terminal& s = start_format("WaitForSignal=1\n");
    load(kEightLines);
    for (const bool by_reset : {true, false}) {
        SCOPED_TRACE(by_reset ? "Reset" : "Clear");
        s.transfers().send(5);
        settle();
        ASSERT_TRUE(s.transfer().waiting_for_xon);
        if (by_reset) {
            s.transfers().reset();
        } else {
            s.transfers().clear();
            load(kEightLines);
        }
        EXPECT_EQ(s.transfer().start_line_override, 0);
        port.wire.clear();
        s.transfers().send();
        settle();
        port.receive("\x11");
        loop.process_messages();
        settle();
        EXPECT_EQ(port.wire, "L1\r\nL2\r\nL3\r\nL4\r\nL5\r\nL6\r\nL7\r\nL8\r\n");
    }
}

TEST_F(FrontEndSendTest, aResetThePumpRunsBeforeAByteStopsThatByte) {
    const struct {
        const char* keys;
    } modes[] = {{"CommHandshake=0\n"}, {"CommHandshake=1\n"}, {"CommHandshake=4\n"}};
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.keys);
        Terminal& s = start_format(std::string("WaitForSignal=0\n") + mode.keys);
        load({"G1X1", "G1X2", "G1X3"});
        // The operator's Reset reaches the front end while byte 3 is on its way; the pump
        // before byte 4 hands it to the core.
        loop.on_process_messages = [&] {
            if (port.wire.size() == 3 && !s.transfer().cancel_requested) s.transfers().reset();
            port.pump();
        };
        s.transfers().send();
        settle();
        EXPECT_EQ(port.wire, "G1X");
        EXPECT_EQ(surface.last_status(), "Send Cancelled");
        EXPECT_TRUE(surface.buttons_enabled);
        loop.on_process_messages = [this] { port.pump(); };
    }
}

}  // namespace
}  // namespace perfora
