// The line diff: the changes it finds between two programs, the hunks it makes of them and the
// unified text it writes; and, for any pair of texts, that the hunks turn the old into the new.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "text/line_diff.h"
#include "text/unified_diff.h"

namespace perfora {
namespace {

std::vector<LineChange> diff_texts(std::string_view old_text, std::string_view new_text,
                                   bool ignore_trailing_space = false) {
    return diff_lines(split_diff_lines(old_text), split_diff_lines(new_text),
                      {ignore_trailing_space});
}

// The hunks applied to the old lines, as patch applies them: every line a hunk keeps or
// removes must be the old line at that number. The lines the result is made of.
std::vector<std::string_view> apply_lines(const std::vector<std::string_view>& old_lines,
                                          const std::vector<std::string_view>& new_lines,
                                          const std::vector<DiffHunk>& hunks) {
    std::vector<std::string_view> out;
    std::size_t next_old = 1;
    for (const DiffHunk& hunk : hunks) {
        const std::size_t first = hunk.old_count ? hunk.old_start : hunk.old_start + 1;
        EXPECT_GE(first, next_old) << "hunks out of order";
        for (; next_old < first; ++next_old)
            out.push_back(old_lines[next_old - 1]);
        std::size_t kept_or_removed = 0, kept_or_added = 0;
        for (const DiffLine& line : hunk.lines) {
            if (line.kind != DiffLineKind::kAdded) {
                EXPECT_EQ(line.old_line, next_old);
                ++next_old;
                ++kept_or_removed;
            }
            if (line.kind != DiffLineKind::kRemoved) ++kept_or_added;
            if (line.kind == DiffLineKind::kSame) out.push_back(old_lines[line.old_line - 1]);
            if (line.kind == DiffLineKind::kAdded) out.push_back(new_lines[line.new_line - 1]);
        }
        EXPECT_EQ(kept_or_removed, hunk.old_count);
        EXPECT_EQ(kept_or_added, hunk.new_count);
    }
    for (; next_old <= old_lines.size(); ++next_old)
        out.push_back(old_lines[next_old - 1]);
    return out;
}

std::string apply(const std::vector<std::string_view>& old_lines,
                  const std::vector<std::string_view>& new_lines,
                  const std::vector<DiffHunk>& hunks) {
    std::string text;
    for (std::string_view line : apply_lines(old_lines, new_lines, hunks))
        text += line;
    return text;
}

std::string_view trimmed_end(std::string_view line) {
    while (!line.empty() && std::string_view(" \t\r\n").find(line.back()) != std::string_view::npos)
        line.remove_suffix(1);
    return line;
}

std::size_t cost(const std::vector<LineChange>& changes) {
    std::size_t edits = 0;
    for (const LineChange& c : changes)
        edits += c.old_count + c.new_count;
    return edits;
}

TEST(SplitDiffLinesTest, keepsEachLinesOwnEndSoTheLinesAreTheTextAgain) {
    const std::vector<std::string_view> lines = split_diff_lines("A\r\nB\nC\rD\n\nE");
    EXPECT_EQ(lines, (std::vector<std::string_view>{"A\r\n", "B\n", "C\rD\n", "\n", "E"}));
    EXPECT_TRUE(split_diff_lines("").empty());
    EXPECT_EQ(without_line_end("G0 X1\r\n"), "G0 X1");
    EXPECT_EQ(without_line_end("G0 X1\n"), "G0 X1");
    EXPECT_EQ(without_line_end("G0 X1"), "G0 X1");
}

struct DiffCase {
    const char* name;
    const char* old_text;
    const char* new_text;
    bool ignore_trailing_space;
    std::vector<LineChange> changes;
};

class DiffCasesTest : public ::testing::TestWithParam<DiffCase> {};

TEST_P(DiffCasesTest, findsTheSmallestChanges) {
    const DiffCase& c = GetParam();
    EXPECT_EQ(diff_texts(c.old_text, c.new_text, c.ignore_trailing_space), c.changes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DiffCasesTest,
    ::testing::Values(
        DiffCase{"same", "A\nB\n", "A\nB\n", false, {}},
        DiffCase{"both empty", "", "", false, {}},
        DiffCase{"old empty", "", "A\nB\n", false, {{0, 0, 0, 2}}},
        DiffCase{"new empty", "A\nB\n", "", false, {{0, 2, 0, 0}}},
        DiffCase{"all changed", "A\nB\nC\n", "X\nY\n", false, {{0, 3, 0, 2}}},
        DiffCase{"one line changed", "A\nB\nC\n", "A\nX\nC\n", false, {{1, 1, 1, 1}}},
        DiffCase{"inserted at the top", "B\nC\n", "A\nB\nC\n", false, {{0, 0, 0, 1}}},
        DiffCase{"removed at the end", "A\nB\nC\n", "A\nB\n", false, {{2, 1, 2, 0}}},
        DiffCase{"two changes apart", "A\nB\nC\nD\nE\n", "A\nX\nC\nD\nE\nF\n", false,
                 {{1, 1, 1, 1}, {5, 0, 5, 1}}},
        DiffCase{"CR LF against LF", "A\r\nB\r\n", "A\nB\n", false, {{0, 2, 0, 2}}},
        DiffCase{"CR LF against LF, ignored", "A\r\nB\r\n", "A\nB\n", true, {}},
        DiffCase{"trailing blanks, ignored", "G0 X1 \t\r\nM30\r\n", "G0 X1\r\nM30\n", true, {}},
        DiffCase{"leading blanks count", "G0 X1\n", " G0 X1\n", true, {{0, 1, 0, 1}}},
        DiffCase{"last line end", "A\nB\n", "A\nB", false, {{1, 1, 1, 1}}},
        DiffCase{"last line end, ignored", "A\nB\n", "A\nB", true, {}},
        DiffCase{"inner blank counts", "G0 X1\n", "G0  X1\n", true, {{0, 1, 0, 1}}}),
    [](const ::testing::TestParamInfo<DiffCase>& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST(LineDiffTest, aRepeatedLineCostsNoMoreEditsThanItMust) {
    // Several scripts are shortest here, each 4 edits; and a line moved from the top to the
    // end is one removed and one added, not six.
    const auto old_lines = split_diff_lines("X\nA\nX\nB\nX\n");
    const auto new_lines = split_diff_lines("X\nB\nX\nA\nX\n");
    EXPECT_EQ(cost(diff_lines(old_lines, new_lines)), 4u);
    const auto shifted = split_diff_lines("A\nB\nC\nD\nE\nF\nG\n");
    EXPECT_EQ(cost(diff_lines(shifted, split_diff_lines("B\nC\nD\nE\nF\nG\nA\n"))), 2u);
}

TEST(DiffHunksTest, givesEachChangeItsContextAndJoinsChangesWhoseContextsMeet) {
    std::string old_text, new_text;
    for (int n = 1; n <= 20; ++n) {
        old_text += "N" + std::to_string(n) + "\n";
        new_text += (n == 5 || n == 11 ? "X" : "N") + std::to_string(n) + "\n";
    }
    new_text += "M30\n";
    const auto old_lines = split_diff_lines(old_text);
    const auto new_lines = split_diff_lines(new_text);
    const auto changes = diff_lines(old_lines, new_lines);
    ASSERT_EQ(changes.size(), 3u);

    // Lines 5 and 11 are 5 apart: with 3 lines of context they share a hunk; the line added at
    // the end has a hunk of its own.
    const std::vector<DiffHunk> hunks = diff_hunks(changes, old_lines.size(), 3);
    ASSERT_EQ(hunks.size(), 2u);
    EXPECT_EQ((std::vector<std::size_t>{hunks[0].old_start, hunks[0].old_count, hunks[0].new_start,
                                        hunks[0].new_count}),
              (std::vector<std::size_t>{2, 13, 2, 13}));
    EXPECT_EQ(hunks[0].lines.front(), (DiffLine{DiffLineKind::kSame, 2, 2}));
    EXPECT_EQ(hunks[0].lines[3], (DiffLine{DiffLineKind::kRemoved, 5, 0}));
    EXPECT_EQ(hunks[0].lines[4], (DiffLine{DiffLineKind::kAdded, 0, 5}));
    EXPECT_EQ((std::vector<std::size_t>{hunks[1].old_start, hunks[1].old_count, hunks[1].new_start,
                                        hunks[1].new_count}),
              (std::vector<std::size_t>{18, 3, 18, 4}));

    // With 2 lines of context they are three hunks; with none, each hunk is its change alone,
    // and a side with no lines starts at the line before.
    EXPECT_EQ(diff_hunks(changes, old_lines.size(), 2).size(), 3u);
    const std::vector<DiffHunk> bare = diff_hunks(changes, old_lines.size(), 0);
    ASSERT_EQ(bare.size(), 3u);
    EXPECT_EQ(bare[2].old_start, 20u);
    EXPECT_EQ(bare[2].old_count, 0u);
    EXPECT_EQ(bare[2].new_start, 21u);
}

TEST(UnifiedDiffTest, writesWhatPatchReads) {
    const std::string old_text = "%\r\nO1\r\nG0 X1\r\nM30\r\n%";
    const std::string new_text = "%\r\nO1\r\nG0 X2\r\nM30\r\n";
    const auto old_lines = split_diff_lines(old_text);
    const auto new_lines = split_diff_lines(new_text);
    std::ostringstream out;
    write_unified_diff(out, "a/O1.NC", "b/O1.NC", old_lines, new_lines,
                       diff_hunks(diff_lines(old_lines, new_lines), old_lines.size(), 1));
    EXPECT_EQ(out.str(),
              "--- a/O1.NC\n+++ b/O1.NC\n"
              "@@ -2,4 +2,3 @@\n"
              " O1\r\n-G0 X1\r\n+G0 X2\r\n M30\r\n-%\n\\ No newline at end of file\n");

    std::ostringstream nothing;
    write_unified_diff(nothing, "a", "b", old_lines, old_lines, {});
    EXPECT_EQ(nothing.str(), "");
}

TEST(LineDiffPropertyTest, theHunksTurnTheOldTextIntoTheNew) {
    // Programs from a small alphabet of lines, so that lines repeat and the search has choices
    // to make; edits of every kind, and pairs with nothing in common.
    std::mt19937 random(20270105);
    const std::vector<std::string> alphabet = {"G0 X0\r\n", "G1 X1\r\n", "M30\r\n", "\r\n",
                                               "G0 X0\n", "G1 X1 \r\n", "%", "T1 M06\r\n"};
    const auto program = [&](std::size_t lines) {
        std::vector<std::string> p;
        for (std::size_t i = 0; i < lines; ++i)
            p.push_back(alphabet[random() % alphabet.size()]);
        return p;
    };
    for (int round = 0; round < 400; ++round) {
        std::vector<std::string> old_program = program(random() % 40);
        std::vector<std::string> new_program = old_program;
        if (round % 5 == 0) {
            new_program = program(random() % 40);
        } else {
            for (int edit = static_cast<int>(random() % 6); edit > 0; --edit) {
                const std::size_t at = new_program.empty() ? 0 : random() % (new_program.size() + 1);
                switch (random() % 3) {
                    case 0:
                        new_program.insert(new_program.begin() + static_cast<long>(at),
                                           alphabet[random() % alphabet.size()]);
                        break;
                    case 1:
                        if (at < new_program.size())
                            new_program.erase(new_program.begin() + static_cast<long>(at));
                        break;
                    default:
                        if (at < new_program.size())
                            new_program[at] = alphabet[random() % alphabet.size()];
                        break;
                }
            }
        }
        std::string old_text, new_text;
        for (const auto& line : old_program)
            old_text += line;
        for (const auto& line : new_program)
            new_text += line;
        const auto old_lines = split_diff_lines(old_text);
        const auto new_lines = split_diff_lines(new_text);
        SCOPED_TRACE("round " + std::to_string(round));
        for (std::size_t context : {0, 1, 3}) {
            const auto changes = diff_lines(old_lines, new_lines);
            EXPECT_EQ(apply(old_lines, new_lines, diff_hunks(changes, old_lines.size(), context)),
                      new_text);
            // Every change changes something, and changes never touch: a line the same lies
            // between any two.
            for (std::size_t k = 0; k < changes.size(); ++k) {
                EXPECT_GT(changes[k].old_count + changes[k].new_count, 0u);
                if (k > 0)
                    EXPECT_GT(changes[k].old_begin,
                              changes[k - 1].old_begin + changes[k - 1].old_count);
            }
        }
        // Ignoring trailing space, a line kept may differ from the new one in its end only.
        const auto loose_lines = apply_lines(
            old_lines, new_lines,
            diff_hunks(diff_lines(old_lines, new_lines, {true}), old_lines.size()));
        ASSERT_EQ(loose_lines.size(), new_lines.size());
        for (std::size_t i = 0; i < new_lines.size(); ++i)
            EXPECT_EQ(trimmed_end(loose_lines[i]), trimmed_end(new_lines[i]));
    }
}

TEST(LineDiffPropertyTest, aSearchGivenUpStillGivesACorrectScript) {
    // Two long programs of the same few lines in different orders: the shortest script is
    // thousands of edits long, past what the search follows to the end.
    std::mt19937 random(7);
    std::string old_text, new_text;
    for (int i = 0; i < 30000; ++i) {
        old_text += "N" + std::to_string(random() % 50) + "\n";
        new_text += "N" + std::to_string(random() % 50) + "\n";
    }
    const auto old_lines = split_diff_lines(old_text);
    const auto new_lines = split_diff_lines(new_text);
    EXPECT_EQ(apply(old_lines, new_lines,
                    diff_hunks(diff_lines(old_lines, new_lines), old_lines.size())),
              new_text);
}

}  // namespace
}  // namespace perfora
