/*
 * Checks the search for text in NC programs, forwards and backwards. In word mode a match must
 * stand as an NC word; in any-text mode it may lie anywhere. find_matches_at() decides for a
 * single start, and every_start() asks it about each position in turn. all_next() and
 * all_previous() collect the starts by stepping the two scans, so the three lists must be equal
 * for every row of the table.
 */
#include "nc/nc_find.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace perfora {
namespace {

constexpr auto npos = std::string_view::npos;

// Every start at which the needle counts, found by stepping find_next from one match on.
std::vector<std::size_t> all_next(std::string_view text, std::string_view needle, FindMode mode) {
    // Stepping by one byte and not by the needle's length keeps overlapping matches: xx in XXX
    // counts at 0 and 1.
    std::vector<std::size_t> found;
    for (std::size_t at = find_next(text, needle, mode); at != npos;
         at = find_next(text, needle, mode, at + 1))
        found.push_back(at);
    return found;
}

// The same, stepping find_previous back from the end.
std::vector<std::size_t> all_previous(std::string_view text, std::string_view needle,
                                      FindMode mode) {
    // find_previous() looks strictly before the given place, so each match can serve as the next
    // limit. A match at 0 ends the walk, and inserting at the front keeps the list ascending.
    std::vector<std::size_t> found;
    for (std::size_t at = find_previous(text, needle, mode); at != npos;
         at = at == 0 ? npos : find_previous(text, needle, mode, at))
        found.insert(found.begin(), at);
    return found;
}

// A plain scan over every start with the rule spelled out byte by byte: the scans must agree
// with it wherever they skip ahead.
std::vector<std::size_t> every_start(std::string_view text, std::string_view needle,
                                     FindMode mode) {
    std::vector<std::size_t> found;
    for (std::size_t at = 0; at <= text.size(); ++at) {
        if (find_matches_at(text, at, needle, mode)) found.push_back(at);
    }
    return found;
}

struct Case {
    const char* what;
    std::string_view text;
    std::string_view needle;
    FindMode mode;
    std::vector<std::size_t> starts;
};

TEST(NcFind, findsWordsAsTheOperatorReadsThem) {
    constexpr FindMode word = FindMode::kNcWord;
    constexpr FindMode any = FindMode::kAnyText;
    // In N10, N100 and N1000 the needle N10 counts as a word only at 0, because a digit follows it
    // elsewhere; as any text it counts at 0, 8 and 17. A letter may follow (G01X5), but a needle
    // that starts with a letter must not have one before it (MT5). A needle that starts with a
    // digit may begin inside a number: 5 in X15 is found at 2.
    const Case cases[] = {
        {"tool word before a blank", "T5 M06", "t5", word, {0}},
        {"tool word between words", "N20T5M6", "t5", word, {3}},
        {"more digits follow", "T50 M6", "t5", word, {}},
        {"a decimal follows", "T5.5", "t5", word, {}},
        {"a letter goes before", "MT5", "t5", word, {}},
        {"each of several", "T5M6\r\nT50\r\nT5 (12MM)\r\n", "T5", word, {0, 11}},
        {"at the very end", "G0 X1.\r\nT5", "t5", word, {8}},
        {"after a line end", "G0\r\nT5", "T5", word, {4}},
        {"before a line end", "T5\r\nG0", "T5", word, {0}},
        {"N-number exact", "N10 G0\r\nN100 G1\r\nN1000", "N10", word, {0}},
        {"N-number in any text", "N10 G0\r\nN100 G1\r\nN1000", "N10", any, {0, 8, 17}},
        {"decimal needle", "X1.5 X1.55 X1.5.", "X1.5", word, {0}},
        {"needle ends in a dot", "F200. F200.5 F2000.", "f200.", word, {0}},
        {"G word before an axis word", "G01X5 G01Y5", "g01", word, {0, 6}},
        {"needle starts with a digit", "X15 Y5", "5", word, {2, 5}},
        {"needle starts with a sign", "X-5. Y5", "-5.", word, {1}},
        {"word in a comment", "G0 (T5 TOOL)\r\n(TOOL T50)", "T5", word, {4}},
        {"comment text", "(12mm 3FL END MILL)", "end mill", any, {10}},
        {"comment text as a word", "(12MM 3FL END MILL)", "END MILL", word, {10}},
        {"letters without case", "t5 m6", "T5 M6", word, {0}},
        {"any text inside words", "MT50", "t5", any, {1}},
        {"overlapping", "XXX", "xx", any, {0, 1}},
        {"empty needle", "T5", "", word, {}},
        {"empty needle, any", "T5", "", any, {}},
        {"empty text", "", "T5", word, {}},
        {"needle longer than text", "T", "T5", word, {}},
        {"a byte of the code page is exact", "\xC4X \xE4X", "\xC4X", any, {0}},
        {"a byte beyond ASCII is no letter", "\xC4T5", "T5", word, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A failure here points at the matching rule itself; if only the two checks below fail,
        // the scans missed or added a start.
        EXPECT_EQ(every_start(c.text, c.needle, c.mode), c.starts);
        EXPECT_EQ(all_next(c.text, c.needle, c.mode), c.starts);
        EXPECT_EQ(all_previous(c.text, c.needle, c.mode), c.starts);
    }
}

// find_next() includes the place it starts from, while find_previous() excludes it: from 7 the
// first still finds 7, but from 14 the second gives 7. A start behind the end of the text gives
// npos.
TEST(NcFind, searchesFromAndBeforeAPlace) {
    const std::string_view text = "T5 M6\r\nT5 M6\r\nT5 M6";  // T5 at 0, 7 and 14
    EXPECT_EQ(find_next(text, "T5", FindMode::kNcWord, 1), 7u);
    EXPECT_EQ(find_next(text, "T5", FindMode::kNcWord, 7), 7u);
    EXPECT_EQ(find_next(text, "T5", FindMode::kNcWord, 15), npos);
    EXPECT_EQ(find_next(text, "T5", FindMode::kNcWord, 999), npos);
    EXPECT_EQ(find_previous(text, "T5", FindMode::kNcWord, 14), 7u);
    EXPECT_EQ(find_previous(text, "T5", FindMode::kNcWord, 15), 14u);
    EXPECT_EQ(find_previous(text, "T5", FindMode::kNcWord, 0), npos);
    // A match that would run past the end of the slice is no match.
    EXPECT_FALSE(find_matches_at(text, text.size() - 1, "M6", FindMode::kAnyText));
    EXPECT_FALSE(find_matches_at(text, text.size() + 1, "M6", FindMode::kAnyText));
}

TEST(NcFind, skipsCandidatesOfOneCaseWhileTheOtherIsRare) {
    // Thousands of X words and one x: the match behind them all is still found, both ways.
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "G1 X1.5 Y2.\r\n";
    // Taken before the last line is added: 5000 lines of 13 bytes, plus 3 for the G1 and its
    // blank, make 65003.
    const std::size_t at = text.size() + 3;
    text += "G1 x7. Y2.\r\n";
    EXPECT_EQ(find_next(text, "X7.", FindMode::kNcWord), at);
    EXPECT_EQ(find_previous(text, "x7.", FindMode::kNcWord), at);
    EXPECT_EQ(find_next(text, "x7.", FindMode::kNcWord, at + 1), npos);
}

}  // namespace
}  // namespace perfora
