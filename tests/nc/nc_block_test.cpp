#include "nc/nc_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace perfora {
namespace {

std::vector<std::string> words_of(const NcBlock& block) {
    std::vector<std::string> out;
    for (const NcWord& w : block.words)
        out.push_back(w.text());
    return out;
}

TEST(NcBlock, readsTheWordsAControlActsOn) {
    struct Case {
        const char* line;
        std::vector<std::string> words;
        std::string comment;
        bool macro;
    };
    const Case cases[] = {
        {"N10 G01 X-1.5 (ROUGH) Y2", {"N10", "G01", "X-1.5", "Y2"}, "(ROUGH)", false},
        {"x.5 f200.", {"X.5", "F200."}, "", false},
        {"G1 X1\t0", {"G1", "X10"}, "", false},
        {"G0 ; TOOL (A) X9", {"G0"}, "; TOOL (A) X9", false},
        {"(A) (B) M30", {"M30"}, "(A)", false},
        {"G0 (OPEN X1", {"G0"}, "(OPEN X1", false},
        {"X 10", {"X"}, "", false},
        {"#1=5 X#1", {"X"}, "", true},
        {"IF[#1GT0]GOTO20", {"I", "F", "G", "T0", "G", "O", "T", "O20"}, "", true},
        {"(#1 IS FREE) T5", {"T5"}, "(#1 IS FREE)", false},
        {"%", {}, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const NcBlock block = parse_nc_block(c.line);
        EXPECT_EQ(words_of(block), c.words);
        EXPECT_EQ(block.comment, c.comment);
        EXPECT_EQ(block.has_macro, c.macro);
    }
}

TEST(NcBlock, codesReadAsTenTimesTheirNumber) {
    const NcBlock block = parse_nc_block("G1 G01 G1.0 G54.1 M6 G10*2 G +5 G-1");
    std::vector<int> codes;
    for (const NcWord& w : block.words)
        codes.push_back(w.code10());
    EXPECT_EQ(codes, (std::vector<int>{10, 10, 10, 541, 60, -1, -1, -1}));
    EXPECT_TRUE(block.has_code('G', 541));
    EXPECT_FALSE(block.has_code('M', 30));
    ASSERT_NE(block.find('M'), nullptr);
    EXPECT_EQ(block.find('M')->value, "6");
    EXPECT_EQ(block.find('T'), nullptr);
}

}  // namespace
}  // namespace perfora
