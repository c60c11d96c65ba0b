// The editor's UTF-8 back to the 8-bit code page that goes on the wire.
#include <gtest/gtest.h>

#include <string>

#include "text/code_page.h"

namespace perfora {
namespace {

TEST(CodePageTest, utf8GoesBackToWindows1252ByteForByteWhereItCan) {
    struct Case {
        std::string utf8;
        std::string ansi;
    };
    const Case cases[] = {
        {"", ""},
        {"G01 X1.5 F100", "G01 X1.5 F100"},
        {std::string("\0\x01\x11\x13\x7F", 5), std::string("\0\x01\x11\x13\x7F", 5)},
        {"\xC3\xBF", "\xFF"},
        {"(FR\xC3\x84SEN \xE2\x82\xAC)", "(FR\xC4SEN \x80)"},
        {"\xE2\x80\x9C" "A" "\xE2\x80\x9D", "\x93" "A\x94"},  // the 0x80-0x9F block
        {"X\xE6\xBC\xA2Y", "X?Y"},  // nothing in the code page for it
        {"AB\xFF" "C", "AB?C"},     // not UTF-8: a byte at a time
        {"N10\xC3", "N10?"},        // cut short
        {"\xC3\xA9t\xC3\xA9", "\xE9t\xE9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(utf8_to_ansi(c.utf8), c.ansi);
        std::string in_place = c.utf8;
        utf8_to_ansi_in_place(in_place);
        EXPECT_EQ(in_place, c.ansi);
        // The round trip holds for every byte the code page has.
        if (c.ansi.find('?') == std::string::npos) {
            EXPECT_EQ(utf8_to_ansi(ansi_to_utf8(c.ansi)), c.ansi);
        }
    }
}

TEST(CodePageTest, theAsciiRunEndsAtTheFirstHighByteWhereverItFalls) {
    // Across the eight-byte steps the run is measured in, and in the tail after them.
    for (std::size_t length : {0u, 1u, 7u, 8u, 9u, 16u, 23u}) {
        const std::string plain(length, 'G');
        EXPECT_EQ(ascii_prefix_length(plain), length);
        for (std::size_t at = 0; at < length; ++at) {
            for (const char high : {'\x80', '\xFF', '\xC3'}) {
                std::string text = plain;
                text[at] = high;
                EXPECT_EQ(ascii_prefix_length(text), at) << length << " " << at;
            }
        }
    }
}

TEST(CodePageTest, aHighByteBecomesItsCharacterWhereverItFallsInARunOfAscii) {
    const struct {
        char ansi;
        std::string utf8;
    } highs[] = {{'\x80', "\xE2\x82\xAC"}, {'\x81', "\xC2\x81"}, {'\x9F', "\xC5\xB8"},
                 {'\xA0', "\xC2\xA0"},     {'\xC4', "\xC3\x84"}, {'\xFF', "\xC3\xBF"}};
    // Across the eight-byte steps the ASCII runs are copied in, and in the tail after them.
    for (std::size_t before : {0u, 1u, 7u, 8u, 9u, 16u}) {
        for (std::size_t after : {0u, 1u, 8u, 15u}) {
            for (const auto& high : highs) {
                const std::string ascii_before(before, 'G');
                const std::string ascii_after = std::string(after, 'X');
                EXPECT_EQ(ansi_to_utf8(ascii_before + high.ansi + ascii_after),
                          ascii_before + high.utf8 + ascii_after)
                    << before << " " << after;
            }
        }
    }
    EXPECT_EQ(ansi_to_utf8("\xC4\xD6\xDC"), "\xC3\x84\xC3\x96\xC3\x9C");
}

}  // namespace
}  // namespace perfora
