/*
 * Pins down how lines of an NC program are read, rewritten, rotated and formatted, mostly by
 * running tables of literal lines through free functions and comparing whole result strings. The
 * reading tests settle what counts as a value run, a comment and a word; the rewriting and
 * rotation tests build on those same rules. Number forms are then checked on their own, with the
 * expression evaluator as a second opinion on what the text means. The editor tests at the end
 * drive a TextBuffer, where character offsets and line breaks matter. Tests share constants and
 * small helpers but no mutable state, so they can run in any order.
 */
#include "script/nc_words.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

#include "text/text_buffer.h"
#include "config/expression_evaluator.h"

namespace perfora {
namespace {

// The number get_value_s gives for a word it cannot find. It is an ordinary double, so it takes
// part in arithmetic when a caller does not filter it out: the rotation table has a row where it
// is written back as X-9999.9999.
constexpr double kNotFound = -9999.9999;
// Used for the reference matrix in the rotation check, which keeps the expected points independent
// of the degree factor inside rotate_s.
constexpr double kPi = 3.14159265358979323846;

// The quotes make leading and trailing spaces, and an empty line, visible in a failure message.
std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// ---------------------------------------------------------------------------------------------
// Value runs, comments and spaces

TEST(NcWordsText, valueRunTakesOnlyValueCharacters) {
    // The start is a zero-based index of the first value character, not of the letter: in
    // G1X10.5Y2 the X sits at 2 and the run begins at 3.
    struct Case {
        std::string_view line;
        std::size_t start;
        std::string_view run;
    };
    // A start on a letter gives an empty run, and so does one at or past the end of the line, so
    // callers may pass the position after the last letter without a bounds check. The E in X1E5
    // ends the run, which means exponent notation is not part of a word's value here.
    const Case cases[] = {
        {"G1X10.5Y2", 3, "10.5"},
        {"X10*2/4+-1Y", 1, "10*2/4+-1"},
        {"X\t5 Y", 1, "\t5"},  // A TAB belongs to the run, a space ends it.
        {"XY5", 1, ""},
        {"X1E5", 1, "1"},
        {"X1,5", 1, "1"},
        {"N0010", 1, "0010"},
        {"G1X10.5Y2", 0, ""},
        {"X5", 2, ""},
        {"X5", 9, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(quoted(c.line) + " from " + std::to_string(c.start));
        EXPECT_EQ(value_chars(c.line, c.start), c.run);
    }
}

// The first '(' opens the comment and the first ')' of the whole line closes it; without a ')' it
// runs to the end. Brackets do not nest: in G1(A(B)C) the comment is (A(B) and G1C) is left over.
// In G1)X(A) the first ')' lies before the '(', so the later one is not considered.
TEST(NcWordsText, onlyTheFirstCommentIsSplitOff) {
    struct Case {
        std::string_view line;
        std::string_view comment;
        std::string_view stripped;
    };
    const Case cases[] = {
        {"G1X10(ROUGH)Y5", "(ROUGH)", "G1X10Y5"},
        {"G1X10", "", "G1X10"},
        {"G1X10(OPEN", "(OPEN", "G1X10"},
        {"(", "(", ""},
        {"G1()", "()", "G1"},
        {"(A)(B)", "(A)", "(B)"},
        {"G1(A(B)C)", "(A(B)", "G1C)"},
        {" G1 (A) X5 ", "(A)", " G1  X5 "},
        // A ')' before the first '(': the comment is empty and nothing is taken out.
        {"G1)X(A)", "", "G1)X(A)"},
        {")(", "", ")("},
        {"G1)", "", "G1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(quoted(c.line));
        // Both functions must cut at the same two places. Together their results then hold each
        // character of the line once, which lets a comment be set aside and put back without loss.
        EXPECT_EQ(get_comment_s(c.line), c.comment);
        EXPECT_EQ(strip_comment_s(c.line), c.stripped);
    }
}

// Spaces inside the comment survive because it is cut out first and appended afterwards. As a
// result it ends up behind the words: in G1 X10 (A B) Y5 the Y5 moves in front of it.
TEST(NcWordsText, stripSpacesKeepsTabsAndTheComment) {
    struct Case {
        std::string_view line;
        std::string_view result;
    };
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {"G1 X10 (A B) Y5", "G1X10Y5(A B)"},
        {"G1 X5 (A", "G1X5(A"},
        {"G1\tX10 Y5", "G1\tX10Y5"},
        {"G1 X1 )( A", "G1X1)(A"},  // No comment to keep: every space goes.
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(quoted(c.line));
        EXPECT_EQ(strip_spaces_s(c.line), c.result);
    }
}

// A capital letter gets a space before it unless it opens the line, and runs of spaces shrink to
// one, at the start of the line too. The comment is set aside meanwhile and appended directly,
// with no space added before it. Small letters do not count as word starts, so g1x5 stays whole.
TEST(NcWordsText, addSpacesSeparatesWordsAndCollapsesRuns) {
    struct Case {
        std::string_view line;
        std::string_view result;
    };
    const Case cases[] = {
        {"", ""},
        {"G1X10Y5(A)", "G1 X10 Y5(A)"},
        {"N10G1X-5.5", "N10 G1 X-5.5"},
        {"  G1X1", " G1 X1"},
        {"G1   X1", "G1 X1"},
        {" X", " X"},
        {"G1X5 ", "G1 X5 "},
        {"ABC", "A B C"},
        {"g1x5", "g1x5"},
        {"G1\tX5", "G1\t X5"},
        {"G1(AB)X5", "G1 X5(AB)"},
        {"G1 X5(A B)", "G1 X5(A B)"},
        {"G1)X(A", "G1) X( A"},  // No comment: the bracketed letters count as words.
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(quoted(c.line));
        EXPECT_EQ(add_spaces_s(c.line), c.result);
    }
}

// Both take the added text first and the line second, although rear_s puts that text last.
TEST(NcWordsText, frontAndRearJoinWithoutSeparator) {
    EXPECT_EQ(front_s("N10", "G1X5"), "N10G1X5");
    EXPECT_EQ(rear_s("M8", "G1X5"), "G1X5M8");
    EXPECT_EQ(front_s("", ""), "");
}

// ---------------------------------------------------------------------------------------------
// Reading words

TEST(NcWordsGetValue, readsTheFirstWordOutsideTheComment) {
    struct Case {
        std::string_view address;
        std::string_view line;
        double value;
    };
    // Capitals are applied to the address only: x finds the X in G1X4, but X does not find the x
    // in g1x4. The run begins after the whole address, so AB in G1AB7 reads 7. It may be an
    // expression, as in X10+2.5, which gives 12.5.
    const Case cases[] = {
        {"X", "G1 X10.5 Y-2", 10.5},
        {"Y", "G1 X10.5 Y-2", -2},
        {"Z", "G1 X10.5 Y-2", kNotFound},
        {"x", "G1X4", 4},
        {"X", "g1x4", kNotFound},
        {"AB", "G1AB7", 7},
        {"A B", "G1A B7", kNotFound},  // The line loses its spaces, the address keeps them.
        {"X", "G1 X 1 0", 10},
        {"X", "X1X2", 1},
        {"X", "G1X10+2.5", 12.5},
        {"X", "G1X10*2", 20},
        {"X", "X-.5", -0.5},
        // Comments.
        {"X", "G1(X5)", kNotFound},
        {"X", "(X5)", kNotFound},
        {"X", "G1(X5", kNotFound},
        {"X", "G1(A)X5", 5},
        {"X", "G1 X5 (A)", 5},
        {"X", "G1X10(A)X20", 10},
        {"X", "G1(A)(X3)X5", 5},  // The second comment moves behind X5 before the search.
        {"X", "G1)X5(", 5},
        // Nothing to read: not found.
        {"", "G1X5", kNotFound},
        {"X", "", kNotFound},
        {"X", "G1X Y5", kNotFound},
        {"X", "G1X", kNotFound},
        // A run the evaluator cannot read: 0.
        {"X", "X1.2.3", 0},
        {"X", "X-", 0},
        {"X", "X1/0", 0},
        {"X", "X\t5", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(quoted(c.address) + " in " + quoted(c.line));
        // Exact comparison works because the expected values are whole numbers, halves, or the
        // very constant that marks a missing word.
        EXPECT_EQ(get_value_s(c.address, c.line), c.value);
    }
}

// Plain numbers are read without the evaluator; they must come out as the evaluator reads them,
// failures included.
TEST(NcWordsGetValue, plainNumbersReadAsTheEvaluatorReadsThem) {
    // The list aims at places where two number readers could drift apart. 9007199254740993 is 2^53
    // + 1, which a double cannot hold, so both must round to the same neighbour. 400 nines exceed
    // the range of a double. The last entries are malformed or carry unusual signs. Since -0
    // equals 0 in this comparison, the sign of zero is not checked.
    const std::string runs[] = {
        "12.345",
        "-6.789",
        "0",
        "-0",
        ".5",
        "-.5",
        "5.",
        "007",
        "2.675",
        "0.1",
        "9007199254740993",
        "123456789012345678901234567890.5",
        std::string(400, '9'),
        "1.2.3",
        "-",
        ".",
        "--5",
        "+5",
        "5-",
    };
    for (const std::string& run : runs) {
        SCOPED_TRACE(quoted(run));
        // The evaluator gets the bare run, while get_value_s first has to cut it out between X and
        // Y1. A mismatch can therefore come from the cutting as well as from the number reading.
        EXPECT_EQ(get_value_s("X", "G1X" + run + "Y1"), evaluate_expression_value(run));
    }
}

// Unlike get_value_s this search keeps the spaces of the line, so XY is not found in G1X Y5
// although the letters follow each other. The empty address needs an answer of its own: a plain
// string search would report it as found at position 0.
TEST(NcWordsHasAddress, looksOutsideTheCommentInAnyCase) {
    struct Case {
        std::string_view address;
        std::string_view line;
        bool found;
    };
    const Case cases[] = {
        {"X", "G1(X)", false},   {"X", "(X5", false},     {"X", "X1 (A", true},
        {"Y", "G1X5(Y)Y", true}, {"X", "G1)X(", true},    {"x", "G1X5", true},
        {"X", "g1x5", false},    {"X Y", "G1X Y5", true},  // Spaces stay.
        {"XY", "G1X Y5", false}, {"", "G1X5", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(quoted(c.address) + " in " + quoted(c.line));
        EXPECT_EQ(has_address_s(c.address, c.line), c.found);
    }
}

// ---------------------------------------------------------------------------------------------
// Rewriting words

TEST(NcWordsReplaceValue, writesTheShortFixedFormAfterTheFirstCharacter) {
    struct Case {
        std::string_view address;
        double value;
        std::string_view line;
        std::string_view result;
    };
    // Only the run right behind the address's first character is overwritten. For XY in G1XY5 that
    // run is empty, so 1.0 is inserted between X and Y and the 5 stays with the Y. A TAB is part
    // of the run and disappears with it, while a space ends the run and stays. The address is
    // matched as given, so x does not touch X5.
    const Case cases[] = {
        {"X", 2, "G1X10Y5", "G1X2.0Y5"},    {"Y", 1.23456, "G1X10Y5", "G1X10Y1.2346"},
        {"X", -0.00001, "X5", "X0.0"},      {"X", 1, "X", "X1.0"},
        {"X", 5, "G1X10*2Y", "G1X5.0Y"},    {"X", 100, "G1X\t5 Y", "G1X100.0 Y"},
        {"X", 3, "G1(X5)X7", "G1(X3.0)X7"},  // Comments are searched too.
        {"XY", 1, "G1XY5", "G1X1.0Y5"},     {"Z", 1, "G1X10", "G1X10"},
        {"x", 1, "G1X5", "G1X5"},           {"", 1, "G1X5", "G1X5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(quoted(c.address) + " in " + quoted(c.line));
        EXPECT_EQ(replace_value_s(c.address, c.value, c.line), c.result);
    }
}

// The hundreds of num_format pick the written form and the remainder picks the mode. 305 is form 3
// with mode 5: the current value 1.5 is written with three implied decimals, giving 1500. 899
// leaves mode 99, which changes nothing.
struct ChangeCase {
    std::string_view address;
    double old_value;
    double new_value;
    int num_format;
    std::string_view line;
    std::string_view result;
};

// An assertion failing in here reports this helper's position, so the trace has to identify the
// row. The format belongs in it because the same address and line recur with different formats.
void expect_changes(const ChangeCase& c) {
    SCOPED_TRACE(quoted(c.address) + " format " + std::to_string(c.num_format) + " in " +
                 quoted(c.line));
    EXPECT_EQ(change_v_s(c.address, c.old_value, c.new_value, c.num_format, c.line), c.result);
}

TEST(NcWordsChangeV, modesDecideWhetherTheValueIsWritten) {
    // Modes 0, 2 and 3 compare the word's current value with old_value, and 2 and 3 are strict:
    // F100 against 100 is neither below nor above. Mode 0 has no tolerance, and 0.1 + 0.2 is
    // 0.30000000000000004 in a double, not 0.3. In the F1 row the address takes the first digit of
    // F100, leaving the run 00, which equals 0; writing 7. behind F1 gives F17.
    const ChangeCase cases[] = {
        // 0: equal.
        {"F", 100, 200, 0, "G1X5F100", "G1X5F200."},
        {"F", 100, 200, 0, "G1X5F150", "G1X5F150"},
        {"F", 0.3, 1, 0, "F0.3", "F1."},
        {"F", 0.1 + 0.2, 1, 0, "F0.3", "F0.3"},  // Exact comparison.
        {"X", 0, 5, 0, "G1X", "G1X5."},          // An empty run is 0.
        {"X", 0, 5, 0, "G1X1.2.3", "G1X5."},     // So is one the evaluator cannot read.
        {"X", 5, 6, 0, "X1X5", "X1X5"},          // Only the first word counts.
        {"F1", 0, 7, 0, "F100", "F17."},         // The run starts after the whole address.
        // 1: always.
        {"S", 0, 1200, 1, "S800M3", "S1200.M3"},
        {"X", 0, 1, 1, "G1Y5", "G1Y5"},
        // 2: below, 3: above.
        {"F", 100, 50, 2, "F80", "F50."},
        {"F", 100, 50, 2, "F100", "F100"},
        {"F", 100, 50, 3, "F150", "F50."},
        {"F", 100, 50, 3, "F100", "F100"},
        // 5: the current value in the chosen form.
        {"N", 0, 0, 5, "N0010G1", "N10.G1"},
        {"X", 0, 0, 305, "G1X1.5", "G1X1500"},
        // Anything else: never.
        {"X", 0, 1, 6, "X5", "X5"},
        {"X", 0, 1, -1, "X5", "X5"},
        {"X", 0, 9, 500, "G1X5", "G1X5"},
        {"X", 0, 9, 899, "X5", "X5"},
    };
    for (const ChangeCase& c : cases)
        expect_changes(c);
}

TEST(NcWordsChangeV, formatNumberPicksTheWrittenForm) {
    // Form 0 keeps a point. Forms 1 to 4 drop it after that many decimals, so 1.5 becomes 1500 in
    // form 3 and 15000 in form 4. Form 9 writes a rounded whole number, so the digit is not simply
    // handed on as a count of decimals: implied_decimal_form limits 9 to 4 and would turn 2 into
    // 20000.
    const ChangeCase cases[] = {
        {"X", 0, 0.1 + 0.2, 1, "X1", "X0.3"},  {"X", 0, 1e20, 1, "X1", "X1.E20"},
        {"X", 0, 1.25, 101, "X1", "X13"},      {"X", 0, -0.5, 201, "X1", "X-050"},
        {"X", 0, 2.675, 201, "X1", "X268"},    {"X", 0, 1.5, 301, "G1X10", "G1X1500"},
        {"X", 0, -1.5, 301, "X1", "X-1500"},   {"X", 0, 0.0004, 301, "X1", "X0000"},
        {"X", 0, -0.0004, 301, "X1", "X0000"}, {"X", 0, 1.5, 401, "X1", "X15000"},
        {"X", 0, 2, 901, "X1", "X2"},          {"X", 0, 2.6, 901, "X1", "X3"},
    };
    for (const ChangeCase& c : cases)
        expect_changes(c);
}

// Outside mode 4 the first comment is cut out, the rest is edited, and the comment is appended,
// even when no value changed. A '(' still left after the cut blocks the change: G1(A)X5(B) becomes
// G1X5(B) and then gets (A) back at its end. Mode 4 works on the line as it stands, so the X5
// inside the comment is matched before the later X6.
TEST(NcWordsChangeV, commentIsSetAsideExceptInModeFour) {
    const ChangeCase cases[] = {
        {"X", 0, 7, 1, "G1(X5)X6", "G1X7.(X5)"},
        {"X", 0, 7, 4, "G1(X5)X6", "G1(X7.)X6"},
        {"Z", 0, 1, 1, "G1(Z2)X5", "G1X5(Z2)"},  // Found only in the comment: not changed, moved.
        {"Z", 0, 1, 4, "G1(Z2)X5", "G1(Z1.)X5"},
        {"X", 0, 1, 104, "G1(X5)", "G1(X10)"},
        {"X", 0, 1, 1, "G1X5 (A)", "G1X1. (A)"},
        {"Z", 0, 1, 1, "G1(A)X5", "G1X5(A)"},
        {"X", 0, 9, 500, "G1(A)X5", "G1X5(A)"},
        {"X", 0, 9, 1, "G1(A)X5(B)", "G1X5(B)(A)"},  // A second comment blocks the change.
        {"X", 0, 1, 1, "G1)X5(", "G1)X5("},
        {"X", 0, 1, 4, "G1)X5(", "G1)X1.("},
    };
    for (const ChangeCase& c : cases)
        expect_changes(c);
}

// Shared by offset and scale; value is the amount added in the first and the factor in the second.
struct AdjustCase {
    std::string_view address;
    double value;
    std::string_view line;
    std::string_view result;
};

// The sum is written with up to 15 significant digits, not rounded to four decimals as in scale_s.
// That hides the binary error of 0.2 + 0.1 yet keeps a step as small as 0.00001. A changed line
// gets its comment at the end, while an unchanged one keeps it in place, as G1(A)X10 shows for a
// missing Y.
TEST(NcWordsOffset, addsToAPlainNumber) {
    const AdjustCase cases[] = {
        {"Z", -1, "G0Z5", "G0Z4."},
        {"X", 0.1, "G1X0.2", "G1X0.3"},
        {"X", 1, "G1X-.5", "G1X0.5"},
        {"X", -10, "X10.", "X0."},
        {"X", 1, "X+5", "X6."},
        {"X", 0.00001, "X0", "X0.00001"},
        {"X", 1e15, "X0", "X1.E15"},
        {"X", 1, "X5X7", "X6.X7"},
        {"X", 1, "G1X10(A)Y5", "G1X11.Y5(A)"},
        // Left as they are.
        {"X", 0, "G1X10", "G1X10"},
        {"Y", 1, "G1X10", "G1X10"},
        {"", 1, "G1X10", "G1X10"},
        {"x", 1, "X5", "X5"},
        {"X", 1, "G1(X5", "G1(X5"},
        {"X", 1, "G1(A)X10(B)", "G1(A)X10(B)"},
        {"Y", 1, "G1(A)X10", "G1(A)X10"},
    };
    for (const AdjustCase& c : cases) {
        SCOPED_TRACE(quoted(c.address) + " in " + quoted(c.line));
        EXPECT_EQ(offset_s(c.address, c.value, c.line), c.result);
    }
}

// Rounding comes after the multiplication: 1.00004 times 2 is 2.00008 and is written as 2.0001,
// whereas 0.00001 times 3 rounds away to 0. A factor of 0 means no change, not a value of zero. A
// word that is already zero also keeps its exact text, so X-0.0 is not tidied up.
TEST(NcWordsScale, multipliesAndRoundsToFourDecimals) {
    const AdjustCase cases[] = {
        {"X", 0.5, "G1X3Y5", "G1X1.5Y5"},
        {"X", 10, "X2.5", "X25."},
        {"X", 1.0 / 3, "X1", "X0.3333"},
        {"X", 2, "X1.00004", "X2.0001"},
        {"X", -1, "X0.03125", "X-0.0313"},
        {"X", 3, "X0.00001", "X0."},
        {"X", 2, "G1(A)X5", "G1X10.(A)"},
        // Left as they are.
        {"Y", 2, "G1X10", "G1X10"},
        {"X", 0, "G1X10(A)", "G1X10(A)"},
        {"X", 2, "X0", "X0"},
        {"X", 2, "X-0.0(A)Y1", "X-0.0(A)Y1"},
    };
    for (const AdjustCase& c : cases) {
        SCOPED_TRACE(quoted(c.address) + " in " + quoted(c.line));
        EXPECT_EQ(scale_s(c.address, c.value, c.line), c.result);
    }
}

TEST(NcWordsOffsetAndScale, refuseValuesThatAreNotPlainNumbers) {
    // These functions demand one plain number, where get_value_s would evaluate 10*2 as 20. Spaces
    // are not removed first, so the run in X 5 is empty. The TAB in X10 followed by a TAB belongs
    // to the run and spoils the number. A single leading sign is accepted, as X+5 in the offset
    // table shows.
    const std::string_view lines[] = {
        "G1X10*2", "G1X", "G1XY5", "X1.2.3", "X.", "X-", "X--5", "X+-5", "X10\t", "X 5",
    };
    for (std::string_view line : lines) {
        SCOPED_TRACE(quoted(line));
        // The amount must not be 0 here, because offset_s and scale_s then return the line before
        // they look at the number.
        EXPECT_THROW(offset_s("X", 2, line), NcConversionError);
        EXPECT_THROW(scale_s("X", 2, line), NcConversionError);
    }
    // The word taken is the address's first character, so a longer address leaves no number.
    EXPECT_THROW(offset_s("XA", 1, "XA5"), NcConversionError);

    // EXPECT_THROW cannot look at the message, hence the explicit try. FAIL ends the test function
    // if nothing is thrown. The message must quote the whole run, 10*2, and not stop at the first
    // character that does not fit.
    try {
        offset_s("X", 1, "G1X10*2Y5");
        FAIL() << "no error raised";
    } catch (const NcConversionError& error) {
        EXPECT_STREQ(error.what(), "'10*2' is not a valid floating point value");
    }
    try {
        scale_s("X", 2, "G1X");
        FAIL() << "no error raised";
    } catch (const NcConversionError& error) {
        EXPECT_STREQ(error.what(), "'' is not a valid floating point value");
    }
    // Nothing to change is no reason to look at the value.
    EXPECT_EQ(offset_s("X", 0, "X10*2"), "X10*2");
    EXPECT_EQ(scale_s("X", 0, "X10*2"), "X10*2");
}

// After the word and one space are taken out, the comment is appended and the ends of the line are
// trimmed, TABs included. G1 with two spaces and X5 keeps one space after the cut, and the trim
// removes it. In G1X5 (A) with a trailing space, both spaces end up before the comment, where the
// trim does not reach them.
TEST(NcWordsRemove, dropsTheWordAndOneSpaceBeforeIt) {
    struct Case {
        std::string_view address;
        std::string_view line;
        std::string_view result;
    };
    // The address '(' stands for the comment itself. This case skips the trimming, so the space
    // before (CUT) stays. In G1)X(5 there is no comment by the splitting rule, hence nothing to
    // remove.
    const Case cases[] = {
        {"X", "G1 X10 Y5", "G1 Y5"},
        {"X", "G1X10Y5", "G1Y5"},
        {"X", "X10 Y5", "Y5"},
        {"X", "G1X10*2Y5", "G1Y5"},
        {"X", "G1  X5", "G1"},
        {"X", "G1  X5 Y1", "G1  Y1"},
        {"X", "\tX5 Y1\t", "Y1"},
        {"X", "X5", ""},
        {"XY", "G1XY5", "G1Y5"},  // Only the first character and its (empty) run go.
        // The comment.
        {"X", "X5(A)", "(A)"},
        {"X", "G1(A)X5", "G1(A)"},
        {"Y", "G1 X5 Y7 (A)", "G1 X5 (A)"},
        {"X", "G1X5 (A) ", "G1  (A)"},
        {"(", "G1X5(CUT)", "G1X5"},
        {"(", "G1X5 (CUT)", "G1X5 "},
        {"(", "G1)X(5", "G1)X(5"},
        // Nothing to remove: the line as it was, comment in its place.
        {"Z", "G1(A)X5", "G1(A)X5"},
        {"x", "G1X5", "G1X5"},
        {"", "G1X5", "G1X5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(quoted(c.address) + " in " + quoted(c.line));
        EXPECT_EQ(remove_s(c.address, c.line), c.result);
    }
}

// ---------------------------------------------------------------------------------------------
// Rotation

struct RotateCase {
    // In degrees, positive counterclockwise: 90 turns X10Y0 into X0.0Y10.0.
    double angle;
    std::string_view line;
    std::string_view result;
};

void expect_rotates(const RotateCase& c) {
    SCOPED_TRACE(quoted(c.line) + " by " + std::to_string(c.angle));
    EXPECT_EQ(rotate_s(c.angle, c.line), c.result);
}

TEST(NcWordsRotate, rewritesXYIJInTheShortFixedForm) {
    const RotateCase cases[] = {
        {90, "G1X10Y0", "G1X0.0Y10.0"},
        {180, "G1X10Y5", "G1X-10.0Y-5.0"},
        {30, "X10Y0", "X8.6603Y5.0"},
        {45, "X10Y10", "X0.0Y14.1421"},
        {-90, "X0Y10", "X10.0Y0.0"},
        {180, "X0Y0", "X0.0Y0.0"},
        {90, "X5*2Y0", "X0.0Y10.0"},
        {90, "G2X10Y0I5J0", "G2X0.0Y10.0I0.0J5.0"},
        {90, "G3X10Y0J-5", "G3X0.0Y10.0J0.0"},  // A missing I is 0 and stays missing.
        {90, "G1 X10 Y0 (A)", "G1 X0.0 Y10.0 (A)"},
        {90, "G1X10(A)Y0", "G1X0.0Y10.0(A)"},
        // Read without spaces, written right after the letter.
        {90, "G1 X 10", "G1 X0.0 10Y10.0"},
        // A word with nothing after it reads as not found, and is rotated as that number.
        {0, "G1XY5", "G1X-9999.9999Y5.0"},
        {90, "YX10", "Y10.0X9999.9999"},
    };
    for (const RotateCase& c : cases)
        expect_rotates(c);
}

// One of the four words is enough to trigger this. Absent X and Y start as 0 and are appended at
// the end, X before Y, so G1Y5 ends in X0.0. Zero degrees is no shortcut: the numbers still go
// through the four-decimal form, which turns 10.12345 into 10.1235.
TEST(NcWordsRotate, addsAMissingXOrYEvenAtZeroDegrees) {
    const RotateCase cases[] = {
        {90, "G1X10", "G1X0.0Y10.0"},         {90, "X10", "X0.0Y10.0"},
        {0, "G1X10Y5", "G1X10.0Y5.0"},        {0, "G1Y5", "G1Y5.0X0.0"},
        {0, "G1X10.12345", "G1X10.1235Y0.0"}, {90, "G2I5J0", "G2I0.0J5.0X0.0Y0.0"},
    };
    for (const RotateCase& c : cases)
        expect_rotates(c);
}

// Small letters are not words here. A '(' left over once the first comment is taken out stops the
// rotation, and unlike in change_v_s the line then comes back with its comments where they were.
TEST(NcWordsRotate, leavesLinesWithoutWordsOrWithASecondComment) {
    const RotateCase cases[] = {
        {90, "", ""},
        {45, "G0Z5(SAFE)", "G0Z5(SAFE)"},
        {90, "G0Z5", "G0Z5"},
        {90, "(X5)", "(X5)"},
        {90, "x10y0", "x10y0"},
        {90, "G1(A)X5(B)", "G1(A)X5(B)"},
        {90, "G1)X5(", "G1)X5("},
    };
    for (const RotateCase& c : cases)
        expect_rotates(c);
}

TEST(NcWordsRotate, refusesCoordinatesBeyond200000) {
    const RotateCase cases[] = {
        {90, "X200001Y0", "X200001Y0"},
        {90, "X0Y-200000.1", "X0Y-200000.1"},
        {90, "X10Y0I-200000.5J0", "X10Y0I-200000.5J0"},
        {90, "X10Y0J250000(A)", "X10Y0J250000(A)"},
        {0, "X300000", "X300000"},
        {90, "X200000Y0", "X0.0Y200000.0"},
        {0, "X-200000Y200000", "X-200000.0Y200000.0"},
    };
    for (const RotateCase& c : cases)
        expect_rotates(c);
}

// The polar route must agree with the plain rotation matrix. Its degree factor is a rounded
// figure, which shows at large radii and angles, hence the small relative allowance.
TEST(NcWordsRotate, agreesWithTheRotationMatrix) {
    // The coordinates are repeated as numbers so that the reference point does not depend on how
    // the line is parsed.
    struct Point {
        std::string_view line;
        double x;
        double y;
    };
    // The points cover the four half-axes and the four quadrants, since a polar conversion has to
    // find the right quadrant and cope with x being 0. The last one is small enough for the
    // four-decimal rounding to dominate.
    const Point points[] = {
        {"X10Y0", 10, 0},
        {"X0Y10", 0, 10},
        {"X-3Y4", -3, 4},
        {"X-5Y-12", -5, -12},
        {"X7Y-24", 7, -24},
        {"X123.456Y-0.001", 123.456, -0.001},
        {"X0Y-1", 0, -1},
        {"X-1Y0", -1, 0},
        {"X199999Y199999", 199999, 199999},
        {"X0.0004Y-0.0003", 0.0004, -0.0003},
    };
    // Negative angles and more than a full turn are included because nothing requires callers to
    // normalise them.
    const double angles[] = {15, 90, 137.5, -30, 270, 720.25};
    for (const Point& p : points) {
        for (double angle : angles) {
            SCOPED_TRACE(quoted(p.line) + " by " + std::to_string(angle));
            const std::string rotated = rotate_s(angle, p.line);
            const double a = angle * kPi / 180;
            const double x = p.x * std::cos(a) - p.y * std::sin(a);
            const double y = p.x * std::sin(a) + p.y * std::cos(a);
            // The first term is half a unit of the fourth decimal, the most that rounding can
            // cost. The second grows with the radius: about 0.00028 at X199999Y199999, but only
            // 0.00000001 at X10Y0.
            const double allowance = 0.00005 + 1e-9 * std::hypot(p.x, p.y);
            EXPECT_NEAR(get_value_s("X", rotated), x, allowance) << rotated;
            EXPECT_NEAR(get_value_s("Y", rotated), y, allowance) << rotated;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Number forms

TEST(NcWordsNumberForms, shortFixedFormKeepsUpToFourDecimals) {
    struct Case {
        double value;
        std::string_view text;
    };
    // Rounding happens before trailing zeros are dropped, so 1.99999 carries to 2.0 and 9.99996
    // gains a digit as 10.0. One decimal remains even when it is zero. 0.03125 is exactly 1/32, a
    // true tie that rounding half to even would write as 0.0312.
    const Case cases[] = {
        {2, "2.0"},
        {100, "100.0"},
        {10.5, "10.5"},
        {-0.5, "-0.5"},
        {1.23456, "1.2346"},
        {-9999.9999, "-9999.9999"},
        {0.1 + 0.2, "0.3"},
        {1.99999, "2.0"},
        {9.99996, "10.0"},
        {1e20, "100000000000000000000.0"},
        // Zero never carries a sign.
        {0, "0.0"},
        {-0.0, "0.0"},
        {-0.00001, "0.0"},
        {0.00004999, "0.0"},
        // Halves go away from zero, judged on the 15 digits the value reads as.
        {-0.00005, "-0.0001"},
        {0.03125, "0.0313"},
        {-0.03125, "-0.0313"},
        {1.00005, "1.0001"},
        {123456789.12345, "123456789.1235"},
        // Not numbers at all.
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format_number(c.value), c.text);
    }
}

TEST(NcWordsNumberForms, generalFormAlwaysHasAPoint) {
    struct Case {
        double value;
        std::string_view text;
    };
    // The range is judged after rounding to 15 digits: 999999999999999 still fits, but
    // 9.999999999999999e14 has 16 digits, rounds to 1e15 and switches to an exponent. The largest
    // double is about 1.7976931348623157E308. Rounding its 15th digit up would give ...32E308,
    // which no double can hold, so the expected text ends in 31 and reads back as a finite number.
    const Case cases[] = {
        {10, "10."},
        {100, "100."},
        {0, "0."},
        {-0.0, "0."},
        {1.5, "1.5"},
        {-0.5, "-0.5"},
        {1234.5, "1234.5"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {0.00001, "0.00001"},
        {-0.000012345, "-0.000012345"},
        {999999999999999, "999999999999999."},
        {123456789012345.6, "123456789012346."},
        // Outside the plain range: the evaluator's exponent notation.
        {0.000001, "1.E-6"},
        {-2.5e-7, "-2.5E-7"},
        {1e15, "1.E15"},
        {9.999999999999999e14, "1.E15"},
        {1.5e20, "1.5E20"},
        {1e100, "1.E100"},
        {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
        {std::numeric_limits<double>::max(), "1.79769313486231E308"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(general_form_with_point(c.value), c.text);
    }
}

TEST(NcWordsNumberForms, generalFormReadsBackThroughTheEvaluator) {
    const double values[] = {
        1.5e20,
        -2.5e-7,
        1e15,
        -1e15,
        0.000001,
        1.23456789012345e100,
        -1.23456789012345e-100,
        std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::min(),
        std::numeric_limits<double>::max(),
        -std::numeric_limits<double>::max(),
        9.999999999999999e14,
        0.1 + 0.2,
        1.0 / 3,
        12345.678,
        0,
    };
    for (double value : values) {
        const std::string text = general_form_with_point(value);
        SCOPED_TRACE(text);
        EXPECT_NE(text.find('.'), std::string::npos);
        // The text goes to the evaluator directly, not through a word, since a value run ends at
        // an E. The status is checked as well because a number alone does not show whether the
        // reading succeeded.
        const ExpressionResult read = evaluate_expression(text);
        EXPECT_EQ(read.status, kExpressionOk);
        // 15 significant digits: within half a unit of the 15th.
        EXPECT_NEAR(read.value, value, 5e-15 * std::fabs(value));
    }
}

TEST(NcWordsNumberForms, impliedDecimalFormDropsThePoint) {
    // The value is scaled by a power of ten, rounded, and padded with zeros to at least one digit
    // more than the decimals. 0.5 with 3 gives 500 and is written 0500. A value that rounds to
    // zero loses its sign. Counts outside 0 to 4 are brought to the nearest limit, so 7 with 9
    // decimals is written as 70000.
    struct Case {
        double value;
        int decimals;
        std::string_view text;
    };
    const Case cases[] = {
        {1.5, 3, "1500"},
        {-1.5, 3, "-1500"},
        {0.5, 3, "0500"},
        {2, 0, "2"},
        {12.3456, 4, "123456"},
        {1.23456, 4, "12346"},
        {0, 3, "0000"},
        {-0.0004, 3, "0000"},
        {99999.99999, 4, "1000000000"},
        // Halves away from zero.
        {0.5, 0, "1"},
        {-0.5, 0, "-1"},
        {2.5, 0, "3"},
        {1.25, 1, "13"},
        {2.675, 2, "268"},
        // The controls know 0 to 4 decimals.
        {7, 9, "70000"},
        {7, -1, "7"},
    };
    // The count is part of the trace because the same text, 0000, is expected from more than one
    // row.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " with " + std::to_string(c.decimals));
        EXPECT_EQ(implied_decimal_form(c.value, c.decimals), c.text);
    }
}

// ---------------------------------------------------------------------------------------------
// Editor forms

// Lines of 5, 5, 5 and 3 characters: line 2 starts at offset 7, line 3 at 14, line 4 at 21.
constexpr const char* kProgram = "G1X10\r\nG1X20\r\nG1X30\r\nM30";

// The rewritten X word gains a point, so G1X10 becomes the longer G1X20. and later offsets shift.
// M30 has no X and comes back unchanged.
std::string scaled_by_two(const std::string& line) {
    return scale_s("X", 2, line);
}

TEST(NcWordsEditor, scaleOverThreeLinesSelectsThemAgainAsWholeLines) {
    TextBuffer editor;
    editor.set_text(kProgram);
    editor.select(3, 13);  // Line 1 column 3 to line 3 column 2.
    apply_to_selected_lines(editor, scaled_by_two);
    EXPECT_EQ(editor.text(), "G1X20.\r\nG1X40.\r\nG1X60.\r\nM30");
    EXPECT_EQ(editor.selection_start(), 0);
    EXPECT_EQ(editor.selection_length(), 22);
    EXPECT_EQ(editor.selected_text(), "G1X20.\r\nG1X40.\r\nG1X60.");
}

TEST(NcWordsEditor, processesTheLinesHoldingTheSelectionsEnds) {
    // Start and length are character offsets into the text. The expected selection is measured in
    // the changed text, so it includes the added stars.
    struct Case {
        int start;
        int length;
        std::string_view text;
        int selection_start;
        int selection_length;
    };
    // Every processed line gets a '*' in front.
    const Case cases[] = {
        {7, 7, "G1X10\r\n*G1X20\r\n*G1X30\r\nM30", 7, 14},  // Ends at the start of line 3.
        {8, 2, "G1X10\r\n*G1X20\r\nG1X30\r\nM30", 8, 2},    // Inside one line: left alone.
        {0, 26, "*G1X10\r\n*G1X20\r\n*G1X30\r\n*M30", 0, 28},
        {20, 3, "G1X10\r\nG1X20\r\n*G1X30\r\n*M30", 14, 12},  // Starts on line 3's CR LF.
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("select " + std::to_string(c.start) + ", " + std::to_string(c.length));
        TextBuffer editor;
        editor.set_text(kProgram);
        editor.select(c.start, c.length);
        apply_to_selected_lines(editor, [](const std::string& line) { return "*" + line; });
        EXPECT_EQ(editor.text(), c.text);
        EXPECT_EQ(editor.selection_start(), c.selection_start);
        EXPECT_EQ(editor.selection_length(), c.selection_length);
    }
}

// An empty selection still changes the caret's line, whereas a selection lying inside one line
// changes nothing. Lines count from 1 here, so the caret is in G1X20. No selection may appear as a
// side effect.
TEST(NcWordsEditor, withoutSelectionOnlyTheCaretLine) {
    TextBuffer editor;
    editor.set_text(kProgram);
    editor.set_caret({2, 3});
    apply_to_selected_lines(editor, scaled_by_two);
    EXPECT_EQ(editor.text(), "G1X10\r\nG1X40.\r\nG1X30\r\nM30");
    EXPECT_EQ(editor.selection_length(), 0);
    EXPECT_EQ(caret_line_text(editor), "G1X40.");
}

// With no line to work on, apply_to_selected_lines must throw before it runs the callback, which
// the flag proves. Reading the caret line of the same empty editor gives empty text and does not
// throw.
TEST(NcWordsEditor, anEditorWithoutLines) {
    TextBuffer editor;
    bool called = false;
    EXPECT_THROW(apply_to_selected_lines(editor,
                                         [&](const std::string& line) {
                                             called = true;
                                             return line;
                                         }),
                 std::out_of_range);
    EXPECT_FALSE(called);
    EXPECT_EQ(caret_line_text(editor), "");
}

}  // namespace
}  // namespace perfora
