// Acknowledged connection bytes turned into delivered program bytes, where the protocol's
// bytes are not the program's.
#include <gtest/gtest.h>

#include "serial/acknowledged_bytes.h"

namespace perfora {
namespace {

TEST(AcknowledgedBytesTest, onlyProgramBytesWhollyAcknowledgedAreDelivered) {
    // 10 bytes of the protocol's own first, then the program "A", 0xFF (doubled on the
    // connection), "B", a 2-byte command of the protocol, "C".
    AcknowledgedBytes acks;
    acks.wrote(11, 1);  // A
    acks.wrote(13, 2);  // 0xFF 0xFF
    acks.wrote(14, 3);  // B
    acks.wrote(17, 4);  // the command, then C
    struct Case {
        std::int64_t acknowledged;
        std::int64_t delivered;
    };
    const Case cases[] = {
        {10, 0},  // the protocol's own bytes only
        {11, 1},
        {12, 1},  // half of the doubled byte
        {13, 2},
        {9, 2},   // an older count changes nothing
        {16, 3},  // the command, not yet C
        {17, 4},
        {40, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.acknowledged);
        acks.acknowledged(c.acknowledged);
        EXPECT_EQ(acks.delivered(), c.delivered);
    }
    acks.reset();
    EXPECT_EQ(acks.delivered(), 0);
}

}  // namespace
}  // namespace perfora
