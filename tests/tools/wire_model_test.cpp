/*
 * Checks the timing model of an incoming serial line: a frame text gives bits per character, these
 * and the baud rate give a character time, and InboundLine spaces the bytes it reads by such a
 * time. The line tests use a plain 1 ms instead, so expected arrivals can be read off directly.
 */
#include "machine-emulator/wire_model.h"

#include <gtest/gtest.h>

#include <vector>

namespace perfora::machine {
namespace {

using namespace std::chrono_literals;

TEST(Frame, countsStartDataParityAndStopBits) {
    struct Case {
        const char* text;
        int bits;
    };
    // The sum is start + data + parity + stop: 7E2 is 1 + 7 + 1 + 2 = 11, while N adds no parity
    // bit. The parity letter may be lower case.
    for (const Case& c :
         {Case{"7E2", 11}, Case{"7E1", 10}, Case{"7N2", 10}, Case{"8N1", 10}, Case{"8E1", 11},
          Case{"8N2", 11}, Case{"7O1", 10}, Case{"8e2", 12}, Case{"5N1", 7}}) {
        SCOPED_TRACE(c.text);
        const auto frame = parse_frame(c.text);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->bits_per_character(), c.bits);
    }
}

TEST(Frame, rejectsWhatNoUartSends) {
    for (const char* text : {"", "8N", "9N1", "4N1", "8X1", "8N3", "8N1x", "N81", "8N0"}) {
        EXPECT_FALSE(parse_frame(text)) << text;
    }
}

TEST(CharacterTime, isBitsOverBaud) {
    EXPECT_EQ(character_time(9600, *parse_frame("7E2")), Duration(1'145'833));  // 11 / 9600 s
    // 86805.56 ns becomes 86806, so the time is rounded to the nearest nanosecond, not cut off.
    EXPECT_EQ(character_time(115200, *parse_frame("8N1")), Duration(86'806));   // 10 / 115200 s
    EXPECT_EQ(character_time(300, *parse_frame("7E1")), Duration(33'333'333));  // 10 / 300 s
}

// Empties the line as it collects, so a second call would return nothing.
std::vector<Timestamp> arrivals(InboundLine& line) {
    std::vector<Timestamp> times;
    while (!line.empty())
        times.push_back(line.pop().at);
    return times;
}

TEST(InboundLine, aBlockWrittenAtOnceArrivesOneCharacterTimeApart) {
    InboundLine line(1ms);
    line.read("abc", 10ms);
    ASSERT_EQ(line.next_arrival(), 10ms);
    EXPECT_EQ(arrivals(line), (std::vector<Timestamp>{10ms, 11ms, 12ms}));
}

TEST(InboundLine, aLaterReadStartsAtItsOwnTimeUnlessTheLineIsStillBusy) {
    InboundLine line(1ms);
    line.read("ab", 0ms);    // arrive 0 and 1 ms
    line.read("c", 1500us);  // line still busy until 2 ms
    line.read("d", 10ms);    // line idle long since
    line.read("ef", 10ms);   // queued behind d
    // Each byte arrives at the later of its read time and one character after the previous byte: c
    // at max(1.5, 2) = 2 ms, e at max(10, 11) = 11 ms.
    EXPECT_EQ(arrivals(line), (std::vector<Timestamp>{0ms, 1ms, 2ms, 10ms, 11ms, 12ms}));
}

TEST(InboundLine, keepsTheBytesAndTheirOrder) {
    InboundLine line(1ms);
    // The explicit length is needed because the first byte is zero, which would end a C string at
    // once.
    const std::string bytes("\x00\x11\x13\x80\xff", 5);
    line.read(bytes, 0ms);
    std::string out;
    while (!line.empty())
        out += static_cast<char>(line.pop().byte);
    EXPECT_EQ(out, bytes);
}

}  // namespace
}  // namespace perfora::machine
