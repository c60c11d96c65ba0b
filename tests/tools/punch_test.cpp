/*
 * Checks how a program is wrapped before it is punched, how the framing names are read, and when a
 * Punch has a byte to give. The framing tests compare whole strings, while the last one steps a
 * Punch by hand, passing in the time at each call.
 */
#include "machine-emulator/punch.h"

#include <gtest/gtest.h>

#include <string>

namespace perfora::machine {
namespace {

using namespace std::chrono_literals;

TEST(PunchFraming, wrapsTheProgramAsAsked) {
    struct Case {
        const char* name;
        PunchFraming framing;
        std::string program;
        std::string expected;
    };
    // Percent framing adds only the marks that are missing, with the line ending the program uses.
    // Blank lines after a closing % do not hide it, and an unfinished last line is ended first, so
    // that the % stands on a line of its own.
    const Case cases[] = {
        {"none leaves it alone", PunchFraming::none, "O1\nM30\n", "O1\nM30\n"},
        {"dc2dc4 brackets it", PunchFraming::dc2dc4, "O1\nM30\n", "\x12O1\nM30\n\x14"},
        {"percent on both ends", PunchFraming::percent, "O1\nM30\n", "%\nO1\nM30\n%\n"},
        {"percent already there", PunchFraming::percent, "%\nO1\n%\n", "%\nO1\n%\n"},
        {"percent only at the start", PunchFraming::percent, "%\nO1\n", "%\nO1\n%\n"},
        {"percent only at the end", PunchFraming::percent, "O1\n%\n\n", "%\nO1\n%\n\n"},
        {"CR LF programs get CR LF", PunchFraming::percent, "O1\r\nM30\r\n",
         "%\r\nO1\r\nM30\r\n%\r\n"},
        {"closing % after a last line without end", PunchFraming::percent, "O1\nM30",
         "%\nO1\nM30\n%\n"},
        {"a % with CR is a % line", PunchFraming::percent, "%\r\nO1\r\n%\r\n", "%\r\nO1\r\n%\r\n"},
        {"percent of nothing", PunchFraming::percent, "", "%\n%\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(framed_program(c.program, c.framing), c.expected) << c.name;
    }
}

// The program holds NUL and also 0x12 and 0x14 themselves; they pass through unescaped between the
// added brackets.
TEST(PunchFraming, leavesEveryByteValueAsItIs) {
    std::string program;
    for (int i = 0; i < 256; ++i)
        program += static_cast<char>(i);
    EXPECT_EQ(framed_program(program, PunchFraming::none), program);
    EXPECT_EQ(framed_program(program, PunchFraming::dc2dc4), "\x12" + program + "\x14");
}

// Names match in lower case only, and an unknown or empty one gives no value.
TEST(PunchFraming, parsesItsNames) {
    EXPECT_EQ(parse_punch_framing("none"), PunchFraming::none);
    EXPECT_EQ(parse_punch_framing("dc2dc4"), PunchFraming::dc2dc4);
    EXPECT_EQ(parse_punch_framing("percent"), PunchFraming::percent);
    EXPECT_FALSE(parse_punch_framing("DC2DC4"));
    EXPECT_FALSE(parse_punch_framing(""));
}

TEST(Punch, isNotReadyWhileHeldOrWhenDone) {
    Punch punch("ab", {}, 3ms);
    EXPECT_EQ(punch.ready_at(), 3ms);
    punch.hold();
    EXPECT_FALSE(punch.ready_at());
    // The release time replaces the original start of 3 ms, so the first byte is due at 7 ms.
    punch.release(7ms);
    EXPECT_EQ(punch.ready_at(), 7ms);
    EXPECT_EQ(punch.take(7ms, 1ms), 'a');
    EXPECT_EQ(punch.take(8ms, 1ms), 'b');
    EXPECT_TRUE(punch.finished());
    // Held and finished look alike here, both without a ready time; finished() tells them apart.
    EXPECT_FALSE(punch.ready_at());
    EXPECT_EQ(punch.sent(), 2u);
}

}  // namespace
}  // namespace perfora::machine
