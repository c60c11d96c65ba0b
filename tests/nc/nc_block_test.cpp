/*
 * Checks how one line of NC text is taken apart. parse_nc_block() turns the line into an NcBlock
 * that holds the words, the first comment, the keywords and flags for macros, names and
 * expressions. Two tests run tables of lines through it and compare words_of() with the expected
 * word texts. The last one goes on to the numeric view of the words, through code10(), has_code()
 * and find().
 */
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
    // Letters come out in capitals and blanks inside a word vanish, so X1, a tab and 0 read as
    // X10. Of several comments the first is kept. A semicolon or an unclosed parenthesis takes the
    // rest of the line, so an axis word behind it is no word.
    const Case cases[] = {
        {"N10 G01 X-1.5 (ROUGH) Y2", {"N10", "G01", "X-1.5", "Y2"}, "(ROUGH)", false},
        {"x.5 f200.", {"X.5", "F200."}, "", false},
        {"G1 X1\t0", {"G1", "X10"}, "", false},
        {"G0 ; TOOL (A) X9", {"G0"}, "; TOOL (A) X9", false},
        {"(A) (B) M30", {"M30"}, "(A)", false},
        {"G0 (OPEN X1", {"G0"}, "(OPEN X1", false},
        {"X 10", {"X10"}, "", false},
        {"T 7 M 6", {"T7", "M6"}, "", false},
        {"#1=5 X#1", {"X"}, "", true},
        {"IF[#1GT0]GOTO20", {}, "", true},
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

// Statements of macro and o-word programs, and the names LinuxCNC writes in angle brackets,
// hold letters that are no addresses: read as words they made phantom tool changes.
TEST(NcBlock, statementsAndNamesGiveNoWords) {
    struct Case {
        const char* line;
        std::vector<std::string> words;
        std::vector<std::string> keywords;
        bool name;
        bool expression;
    };
    // In O<m6demo> the m6 belongs to the name, so only a bare O is left. S[2*4000] keeps S without
    // a value and sets the expression flag, but the brackets in #<_hal[motion.x]> lie inside a
    // name and do not set it.
    const Case cases[] = {
        {"O<m6demo> sub", {"O"}, {"SUB"}, true, false},
        {"o100 call [2]", {"O100"}, {"CALL"}, false, true},
        {"#<_hal[motion.x]> = 5", {}, {}, true, false},
        {"G0 X#<xpos> Y2", {"G0", "X", "Y2"}, {}, true, false},
        {"IF[#1GT0]GOTO20", {}, {"IF", "GT", "GOTO"}, false, true},
        {"WHILE[#1LT10]DO1", {}, {"WHILE", "LT", "DO"}, false, true},
        {"END1", {}, {"END"}, false, false},
        {"S[2*4000] M3", {"S", "M3"}, {}, false, true},
        {"(SUB IN A COMMENT) M6 T2", {"M6", "T2"}, {}, false, false},
        {"(A<B) T3 M6", {"T3", "M6"}, {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const NcBlock block = parse_nc_block(c.line);
        EXPECT_EQ(words_of(block), c.words);
        EXPECT_EQ(block.keywords, c.keywords);
        EXPECT_EQ(block.has_name, c.name);
        EXPECT_EQ(block.has_expression, c.expression);
    }
    EXPECT_TRUE(parse_nc_block("S[2*4000]").find('S')->expression);
    EXPECT_EQ(parse_nc_block("o<m6demo> call").name, "<m6demo>");
}

TEST(NcBlock, codesReadAsTenTimesTheirNumber) {
    const NcBlock block = parse_nc_block("G1 G01 G1.0 G54.1 M6 G10*2 G +5 G-1");
    std::vector<int> codes;
    for (const NcWord& w : block.words)
        codes.push_back(w.code10());
    // G54.1 gives 541, so codes with one decimal compare as integers. What is no plain number,
    // such as 10*2, gives -1, and so does the negative G-1.
    EXPECT_EQ(codes, (std::vector<int>{10, 10, 10, 541, 60, -1, 50, -1}));
    EXPECT_TRUE(block.has_code('G', 541));
    EXPECT_FALSE(block.has_code('M', 30));
    ASSERT_NE(block.find('M'), nullptr);
    EXPECT_EQ(block.find('M')->value, "6");
    EXPECT_EQ(block.find('T'), nullptr);
}

}  // namespace
}  // namespace perfora
