// The XON lamp: whether the machine lets the feed run, on every path a DC1 or DC3 takes.
#include <gtest/gtest.h>

#include "support/transfer_fixture.h"

namespace perfora {
namespace {

using testing::FakeSerialPort;

class XonIndicatorTest : public testing::TransferFixture {};

TEST_F(XonIndicatorTest, lampFollowsTheMachineThroughAHeldAndReleasedFeed) {
    Terminal& s = start_format("WaitForSignal=0\n");
    load({"N10G1X10.Y20.", "N20G1X30.Y40.", "N30M30"});
    // The machine holds the feed after byte 10 and releases it 100 ms later; the lamp must
    // be dark while it holds and lit once the feed runs again, at the first byte after.
    std::int64_t resume_at = -1;
    bool lamp_when_released = false;
    bool lamp_while_held = true;
    port.after_write = [&](FakeSerialPort& p) {
        if (p.wire.size() == 10) {
            p.receive("\x13");
            resume_at = loop.now_ms() + 100;
        }
        if (p.wire.size() == 11) lamp_when_released = surface.xon.back();
    };
    loop.on_process_messages = [&] {
        if (resume_at >= 0 && loop.now_ms() >= resume_at) {
            lamp_while_held = surface.xon.back();
            resume_at = -1;
            port.receive("\x11");
        }
        port.pump();
    };
    s.transfers().send();
    settle();
    ASSERT_EQ(port.wire, "N10G1X10.Y20.\r\nN20G1X30.Y40.\r\nN30M30\r\n");
    EXPECT_FALSE(lamp_while_held);
    EXPECT_TRUE(lamp_when_released);
}

TEST_F(XonIndicatorTest, aDc1BetweenTransfersLightsTheLampAndADc3PutsItOut) {
    start_format("WaitForSignal=0\n");
    for (const auto& [bytes, lit] : {std::pair{"\x13", false}, {"\x11", true}, {"\x13\x11", true},
                                     {"\x11\x13", false}}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(bytes)));
        port.receive(bytes);
        port.pump();
        ASSERT_FALSE(surface.xon.empty());
        EXPECT_EQ(surface.xon.back(), lit);
    }
}

}  // namespace
}  // namespace perfora
