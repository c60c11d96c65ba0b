#include "machine-emulator/receive_buffer.h"

#include <gtest/gtest.h>

namespace perfora::machine {
namespace {

using namespace std::chrono_literals;
using Signal = ReceiveBuffer::Signal;

BufferSettings settings(std::size_t capacity, std::size_t xoff_at, std::size_t xon_at, double cps,
                        bool handshake = true) {
    BufferSettings s;
    s.capacity = capacity;
    s.xoff_at = xoff_at;
    s.xon_at = xon_at;
    s.consume_cps = cps;
    s.handshake = handshake;
    return s;
}

TEST(ReceiveBuffer, aControlWithoutARateNeverFillsNorStops) {
    ReceiveBuffer buffer(settings(4, 3, 1, 0));
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(buffer.arrive(Timestamp(i * 1ms)), Signal::none);
    EXPECT_EQ(buffer.level(), 0u);
    EXPECT_EQ(buffer.overruns(), 0u);
}

TEST(ReceiveBuffer, sendsXoffOnceWhenTheLevelRisesAboveTheHighMark) {
    // One character a second: nothing is executed within these few milliseconds.
    ReceiveBuffer buffer(settings(16, 12, 4, 1));
    for (int i = 1; i <= 12; ++i)
        ASSERT_EQ(buffer.arrive(Timestamp(i * 1ms)), Signal::none);
    EXPECT_EQ(buffer.arrive(13ms), Signal::xoff);
    EXPECT_TRUE(buffer.stopped());
    EXPECT_EQ(buffer.arrive(14ms), Signal::none);  // once, not for every further byte
    EXPECT_EQ(buffer.level(), 14u);
}

TEST(ReceiveBuffer, sendsXonWhenDrainedBelowTheLowMarkAndNotBefore) {
    // 10 characters a second from the first arrival at 0: the n-th byte is done at n * 100 ms.
    ReceiveBuffer buffer(settings(16, 12, 4, 10));
    for (int i = 0; i < 13; ++i)
        buffer.arrive(Timestamp(i * 1ms));
    ASSERT_TRUE(buffer.stopped());
    ASSERT_EQ(buffer.level(), 13u);

    // Below 4 means 3 left: ten bytes executed, which is at one second.
    ASSERT_EQ(buffer.next_xon(), 1s);
    EXPECT_EQ(buffer.drain(1s - 1ns), Signal::none);
    EXPECT_EQ(buffer.level(), 4u);
    EXPECT_EQ(buffer.drain(1s), Signal::xon);
    EXPECT_EQ(buffer.level(), 3u);
    EXPECT_FALSE(buffer.stopped());
    EXPECT_FALSE(buffer.next_xon());
    // Draining further does not repeat the DC1.
    EXPECT_EQ(buffer.drain(5s), Signal::none);
    EXPECT_EQ(buffer.level(), 0u);
}

TEST(ReceiveBuffer, countsAndDropsBytesForAFullBuffer) {
    ReceiveBuffer buffer(settings(8, 6, 2, 10, false));
    for (int i = 0; i < 11; ++i)
        buffer.arrive(Timestamp(i * 1ms));
    EXPECT_EQ(buffer.level(), 8u);
    EXPECT_EQ(buffer.overruns(), 3u);
    // After 200 ms two bytes are done and two more fit; the third overruns again.
    buffer.arrive(200ms);
    buffer.arrive(201ms);
    buffer.arrive(202ms);
    EXPECT_EQ(buffer.level(), 8u);
    EXPECT_EQ(buffer.overruns(), 4u);
}

TEST(ReceiveBuffer, withoutHandshakeItOnlyOverruns) {
    ReceiveBuffer buffer(settings(8, 6, 2, 1, false));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(buffer.arrive(Timestamp(i * 1ms)), Signal::none);
    EXPECT_FALSE(buffer.stopped());
    EXPECT_EQ(buffer.overruns(), 2u);
}

TEST(ReceiveBuffer, anIdleControlDoesNotSaveUpExecutionTime) {
    ReceiveBuffer buffer(settings(16, 12, 4, 10));
    buffer.arrive(0ms);
    buffer.drain(10s);
    ASSERT_EQ(buffer.level(), 0u);
    // A burst after a long pause still needs 100 ms per byte.
    for (int i = 0; i < 5; ++i)
        buffer.arrive(20s + Timestamp(i * 1ms));
    buffer.drain(20s + 150ms);
    EXPECT_EQ(buffer.level(), 4u);
}

TEST(ReceiveBuffer, releasedByADc1ItStopsTheTerminalAgainWhenStillFull) {
    ReceiveBuffer buffer(settings(16, 12, 4, 1));
    for (int i = 0; i < 13; ++i)
        buffer.arrive(Timestamp(i * 1ms));
    ASSERT_TRUE(buffer.stopped());
    buffer.released();
    EXPECT_FALSE(buffer.next_xon());
    EXPECT_EQ(buffer.arrive(20ms), Signal::xoff);
}

}  // namespace
}  // namespace perfora::machine
