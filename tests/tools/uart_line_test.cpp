#include "machine-emulator/uart_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace perfora::machine {
namespace {

using namespace std::chrono_literals;

constexpr Duration kChar = 1ms;

// Runs the line event by event up to `until`; the arrivals in order.
std::vector<ArrivedByte> run(UartLine& line, Timestamp until) {
    std::vector<ArrivedByte> out;
    while (const auto next = line.next_event()) {
        if (*next > until) break;
        if (const auto arrived = line.step(*next)) out.push_back(*arrived);
    }
    return out;
}

std::vector<Timestamp> times(const std::vector<ArrivedByte>& arrived) {
    std::vector<Timestamp> out;
    for (const ArrivedByte& a : arrived)
        out.push_back(a.at);
    return out;
}

TEST(UartLine, aByteStartsWhenHandedOverAndTheRestFollowBackToBack) {
    UartLine line(kChar, 16);
    line.read("AB", 10ms);
    line.read("C", 10ms + kChar / 2);  // while A is on the wire
    line.read("D", 20ms);              // after the wire stood idle
    const std::vector<ArrivedByte> arrived = run(line, 1s);
    EXPECT_EQ(times(arrived),
              (std::vector<Timestamp>{11ms, 12ms, 13ms, 21ms}));
    ASSERT_EQ(arrived.size(), 4u);
    EXPECT_EQ(arrived[2].byte, 'C');
    EXPECT_TRUE(line.empty());
}

TEST(UartLine, theDriverStopsRefillingAtXoffAndTheFifoGoesOutAnyway) {
    struct Case {
        std::size_t fifo;
        std::size_t before_go;  // arrivals while stopped: on the wire, and in the FIFO
    };
    for (const Case c : {Case{1, 2}, Case{4, 5}, Case{16, 17}}) {
        SCOPED_TRACE(c.fifo);
        UartLine line(kChar, c.fifo);
        line.read(std::string(100, 'x'), 0ms);
        // The FIFO stays full behind the byte on the wire; at 10.5 characters the eleventh
        // byte is on the wire.
        line.stop_at(10ms + kChar / 2);
        EXPECT_EQ(run(line, 10ms).size(), 10u);
        EXPECT_EQ(line.queued_at(10ms + kChar / 2), 90u);
        EXPECT_EQ(run(line, 500ms).size(), c.before_go);
        line.go_at(600ms);
        const std::vector<ArrivedByte> rest = run(line, 2s);
        ASSERT_EQ(rest.size(), 90u - c.before_go);
        EXPECT_EQ(rest.front().at, 601ms);
        EXPECT_EQ(rest.back().at, 600ms + (90 - c.before_go) * kChar);
    }
}

TEST(UartLine, bytesHandedOverAfterAMomentAreNotQueuedAtIt) {
    UartLine line(kChar, 16);
    line.read("ABC", 0ms);
    line.read("DEF", 5ms);
    EXPECT_EQ(line.queued_at(1ms), 3u);
    EXPECT_EQ(line.queued_at(5ms), 6u);
}

}  // namespace
}  // namespace perfora::machine
