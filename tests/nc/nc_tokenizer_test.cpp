/*
 * Checks how a line of NC code is cut into tokens, comments and values under different syntaxes.
 * Table rows give a line, a syntax and the expected tokens; tokens_of runs the tokenizer, checks
 * that the tokens cover the line and turns each into a short string through shown, so a row
 * compares as a plain list of strings. Several lines stand under two syntaxes, which pins down
 * what separates them. The later tests also call first_comment, value_run and signed_number
 * directly, to fix where a comment or a value begins and ends.
 */
#include "nc/nc_tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "nc/nc_characters.h"
#include "nc/nc_comments.h"

namespace perfora {
namespace {

// A token as one short string: "X=-1.5" a word (its value as written), "kw:GOTO" a keyword,
// "c:(A)" a comment, "v:#1" a variable, "%" and "[" "]" themselves, '...' any other text; "^N"
// after a token inside N brackets.
std::string shown(const NcToken& t) {
    std::string s;
    switch (t.kind) {
        case NcTokenKind::kWord:
            // Built from letter and value instead of text, so "x1.5" has to come out as X=1.5: the
            // rows expect the address letter in upper case. Blanks inside the value are kept, as
            // in "X= 1 0.".
            s = std::string(1, t.letter) + "=" + std::string(t.value);
            break;
        case NcTokenKind::kKeyword:
            // Taken from the text, so a keyword keeps the case it was written in: "o100 sub" gives
            // kw:sub.
            s = "kw:" + std::string(t.text);
            break;
        case NcTokenKind::kComment:
            s = "c:" + std::string(t.text);
            break;
        case NcTokenKind::kVariable:
            s = "v:" + std::string(t.text);
            break;
        case NcTokenKind::kPercent:
        case NcTokenKind::kBracket:
            s = std::string(t.text);
            break;
        case NcTokenKind::kOther:
            s = "'" + std::string(t.text) + "'";
            break;
    }
    // A bracket does not count itself: in "[1[2]3" the outer "[" has depth 0, the inner pair depth
    // 1 and the 2 between them depth 2. The outer bracket is never closed, so the 3 still carries
    // ^1.
    if (t.depth > 0) s += "^" + std::to_string(t.depth);
    return s;
}

// The checks in here do not stop the test, so a gap is reported together with its line and the
// caller still gets a list to compare.
std::vector<std::string> tokens_of(std::string_view line, const NcSyntax& syntax) {
    std::vector<std::string> out;
    std::string rebuilt;
    for (const NcToken& t : tokenize_nc_line(line, syntax)) {
        // The tokens cover the line in order, without gaps or overlaps.
        EXPECT_EQ(t.begin, rebuilt.size()) << line;
        // Comparing pointers instead of characters proves that the text is a view into the
        // caller's line and no copy. Tokens are therefore usable only while that line's buffer
        // lives.
        EXPECT_EQ(t.text.data(), line.data() + t.begin) << line;
        rebuilt += t.text;
        out.push_back(shown(t));
    }
    // Catches a tail left out after the last token, which the checks inside the loop cannot see.
    // An empty line passes with no tokens at all.
    EXPECT_EQ(rebuilt, line);
    return out;
}

// The control's reading with blanks ending words, as a script's word operations have them.
constexpr NcSyntax kBlanksEnd{CommentRule::kEveryCommentAndSemicolon,
                              LetterRule::kEveryLetterIsAnAddress, ValueRule::kValueRun,
                              BlankRule::kBlanksEndWords};

struct Case {
    const char* what;
    std::string_view line;
    NcSyntax syntax;
    std::vector<std::string> tokens;
};

// The letter rule shows best in "IF[#1GT0]GOTO20". For the control each letter opens an address,
// so T takes the 0 and the last O takes the 20, while the others stay without a value. For the
// editor IF, GT and GOTO are keywords and the digits after them are other text. A single letter
// with a number is still an address there, as in "o100 sub".
TEST(NcTokenizer, cutsALineIntoTokensUnderEachSyntax) {
    const NcSyntax control = kControlSyntax;
    const NcSyntax editor = kEditorSyntax;
    // Rows with the same line under both syntaxes belong together. From "X10.5*2/3" the control
    // takes the whole run as the value, the editor only 10.5, leaving '*2/3' as text. With "X#101"
    // it is the other way round: the control leaves the variable as a token of its own, the editor
    // makes it the value. Neighbouring characters of other text form one token, such as ' ; '.
    const Case cases[] = {
        {"value run", "X-1.5", control, {"X=-1.5"}},
        {"packed words", "N10G01X-1.5F.2", control, {"N=10", "G=01", "X=-1.5", "F=.2"}},
        {"lower case address", "x1.5 y2", control, {"X=1.5", "' '", "Y=2"}},
        {"an address without a value", "G28 U W", control, {"G=28", "' '", "U=", "' '", "W="}},
        {"expression in a value run", "X10.5*2/3", control, {"X=10.5*2/3"}},
        {"the editor's number stops at the operator", "X10.5*2/3", editor, {"X=10.5", "'*2/3'"}},
        {"TAB inside a word", "X1\t0 Y2", control, {"X=1\t0", "' '", "Y=2"}},
        {"blanks end words", "X 1 0. Y2", kBlanksEnd, {"X=", "' 1 0. '", "Y=2"}},
        {"blanks inside words, as the control reads a tape", "X 1 0. Y2", control,
         {"X= 1 0.", "' '", "Y=2"}},
        {"blanks inside words, editor's number", "X - 1 .5 Y2",
         {CommentRule::kEveryParenthesised, LetterRule::kLetterRunsAreKeywords,
          ValueRule::kSignedNumber, BlankRule::kBlanksInsideWords},
         {"X= - 1 .5", "' '", "Y=2"}},
        {"semicolon comment", "G1 X5 ; FEED (B)", control,
         {"G=1", "' '", "X=5", "' '", "c:; FEED (B)"}},
        {"semicolon is text to the editor", "G1 X5 ; FEED (B)", editor,
         {"G=1", "' '", "X=5", "' ; '", "kw:FEED", "' '", "c:(B)"}},
        {"every comment", "(A)(B) M30", control, {"c:(A)", "c:(B)", "' '", "M=30"}},
        {"nested brackets end at the first close", "G0 ((A) B) X1", control,
         {"G=0", "' '", "c:((A)", "' '", "B=", "') '", "X=1"}},
        {"unclosed comment runs to the end", "G0 (OPEN X1", control, {"G=0", "' '", "c:(OPEN X1"}},
        {"close before open", ")X1(A", control, {"')'", "X=1", "c:(A"}},
        {"GOTO, letter by letter", "GOTO20", control, {"G=", "O=", "T=", "O=20"}},
        {"GOTO, a keyword", "GOTO20", editor, {"kw:GOTO", "'20'"}},
        {"LinuxCNC o-word", "o100 sub", editor, {"O=100", "' '", "kw:sub"}},
        {"LinuxCNC o-word, letter by letter", "o100 sub", control,
         {"O=100", "' '", "S=", "U=", "B="}},
        {"o-word call with bracketed arguments", "o200 call [1.5] [#2]", editor,
         {"O=200", "' '", "kw:call", "' '", "[", "'1.5'^1", "]", "' '", "[", "v:#2^1", "]"}},
        {"macro variables", "#101=#102*2", control, {"v:#101", "'='", "v:#102", "'*2'"}},
        {"a variable as a value, control", "X#101", control, {"X=", "v:#101"}},
        {"a variable as a value, editor", "X#101 Z+3", editor, {"X=#101", "' '", "Z=+3"}},
        {"bracketed expression", "X[#1+2]*3", control,
         {"X=", "[", "v:#1^1", "'+2'^1", "]", "'*3'"}},
        {"nested and unclosed brackets", "[1[2]3", control, {"[", "'1'^1", "[^1", "'2'^2", "]^1",
                                                             "'3'^1"}},
        {"a stray close bracket", "]X1", control, {"]", "X=1"}},
        {"macro statement, letter by letter", "IF[#1GT0]GOTO20", control,
         {"I=", "F=", "[", "v:#1^1", "G=^1", "T=0^1", "]", "G=", "O=", "T=", "O=20"}},
        {"macro statement, keywords", "IF[#1GT0]GOTO20", editor,
         {"kw:IF", "[", "v:#1^1", "kw:GT^1", "'0'^1", "]", "kw:GOTO", "'20'"}},
        {"WHILE loop", "WHILE[#1LT10]DO1", editor,
         {"kw:WHILE", "[", "v:#1^1", "kw:LT^1", "'10'^1", "]", "kw:DO", "'1'"}},
        {"tape marks", "%G1 X5 % Y2", control, {"%", "G=1", "' '", "X=5", "' '", "%", "' '",
                                                "Y=2"}},
        {"a byte beyond ASCII is other text", "\xC4X1", control, {"'\xC4'", "X=1"}},
        {"empty line", "", control, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(tokens_of(c.line, c.syntax), c.tokens);
    }
}

TEST(NcTokenizer, bothCommentRulesOnTheSameLine) {
    // A script sees one comment, the first '(' through the first ')'; the control reads every
    // bracketed part and the ';' too.
    const std::string_view line = "G1 (A) X5 (B) ; C";
    // Differs from kBlanksEnd in the comment rule alone.
    const NcSyntax script_words{CommentRule::kFirstParenthesisedOnly,
                                LetterRule::kEveryLetterIsAnAddress, ValueRule::kValueRun,
                                BlankRule::kBlanksEndWords};
    // After the one comment the second bracket is ordinary line content, so its B becomes an
    // address without a value and the parentheses and the ';' become other text.
    EXPECT_EQ(tokens_of(line, script_words),
              (std::vector<std::string>{"G=1", "' '", "c:(A)", "' '", "X=5", "' ('", "B=", "') ; '",
                                        "C="}));
    EXPECT_EQ(tokens_of(line, kControlSyntax),
              (std::vector<std::string>{"G=1", "' '", "c:(A)", "' '", "X=5", "' '", "c:(B)",
                                        "' '", "c:; C"}));
    // The two rules agree on the first comment here and part only at what follows it.
    EXPECT_EQ(first_comment(line, CommentRule::kFirstParenthesisedOnly).in(line), "(A)");
    EXPECT_EQ(first_comment(line, CommentRule::kEveryCommentAndSemicolon).in(line), "(A)");

    // The first ')' of the line decides for the script, wherever it stands.
    const std::string_view shut = "X1) Y2 (A)";
    // The first ')' is at index 2 and the first '(' at index 7, so there is no comment from one to
    // the other, and the (A) below is cut up as words and text.
    EXPECT_TRUE(first_comment(shut, CommentRule::kFirstParenthesisedOnly).empty());
    EXPECT_EQ(tokens_of(shut, script_words),
              (std::vector<std::string>{"X=1", "') '", "Y=2", "' ('", "A=", "')'"}));
    EXPECT_EQ(first_comment(shut, CommentRule::kEveryParenthesised).in(shut), "(A)");

    // A ';' before the first bracket starts the control's first comment.
    const std::string_view semi = "X1 ; (A)";
    EXPECT_EQ(first_comment(semi, CommentRule::kEveryCommentAndSemicolon).in(semi), "; (A)");
    // Without the semicolon rule the ';' is passed over and the comment starts at the bracket.
    EXPECT_EQ(first_comment(semi, CommentRule::kEveryParenthesised).in(semi), "(A)");
    EXPECT_EQ(first_comment(semi, CommentRule::kFirstParenthesisedOnly).in(semi), "(A)");
    EXPECT_TRUE(first_comment("G1 X5", CommentRule::kEveryCommentAndSemicolon).empty());
}

// Puts the two value forms side by side on the same input, as the tokenizer rows show only one of
// them at a time.
TEST(NcTokenizer, valueFormsStopWhereTheirCharactersEnd) {
    struct Form {
        std::string_view line;
        // Index where the value would begin, 1 being just after the letter. The last row starts at
        // 5 in a line of one character, which has to give an empty value.
        std::size_t start;
        BlankRule blanks;
        std::string_view run;
        std::string_view number;
    };
    // A run takes repeated signs and operators but stops at '#', so "X+#101" gives "+". A number
    // takes one sign and may go on with a variable: "+#101", but only "-" from "--1". With blanks
    // allowed inside words, leading ones belong to the value, trailing ones do not, and blanks
    // alone are no value.
    const Form forms[] = {
        {"X-1.5Y2", 1, BlankRule::kBlanksEndWords, "-1.5", "-1.5"},
        {"X10*2/4+1", 1, BlankRule::kBlanksEndWords, "10*2/4+1", "10"},
        {"X+#101", 1, BlankRule::kBlanksEndWords, "+", "+#101"},
        {"X--1", 1, BlankRule::kBlanksEndWords, "--1", "-"},
        {"X 10", 1, BlankRule::kBlanksEndWords, "", ""},
        {"X 1 0 Y", 1, BlankRule::kBlanksInsideWords, " 1 0", " 1 0"},
        {"X   Y", 1, BlankRule::kBlanksInsideWords, "", ""},
        {"X", 1, BlankRule::kBlanksEndWords, "", ""},
        {"X", 5, BlankRule::kBlanksInsideWords, "", ""},
    };
    for (const Form& f : forms) {
        SCOPED_TRACE(f.line);
        EXPECT_EQ(value_run(f.line, f.start, f.blanks), f.run);
        EXPECT_EQ(signed_number(f.line, f.start, f.blanks), f.number);
    }
}

}  // namespace
}  // namespace perfora
