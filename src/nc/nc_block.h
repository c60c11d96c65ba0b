#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace perfora {

// One NC block read the way a Fanuc-style control reads it, for the restart planner: the
// words outside the comments, each an upper-cased address letter with its value text exactly
// as written ("G01", "X10" and "F.2" keep their spelling: a number without a point may mean
// thousandths on the control, so it is never rewritten), and the first comment.
//
// The line is read with kControlSyntax (nc_syntax.h): comments are every bracketed part
// "(...)" (an unclosed one runs to the end) and everything after a ';'; every letter is an
// address with the value run after it, blanks inside a word passed over as the control does
// ("T 7 M 6" is T7 M6). Characters that are neither a letter nor part of a value ('%', '/',
// '#', '[') separate words and are otherwise passed over.
//
// What is no word of a block is set aside, so that no letter of it reads as an address: a
// name in angle brackets (LinuxCNC's "o<m6demo>" and "#<_hal[x]>"), and a run of two or more
// letters, which is a keyword of a macro or o-word statement ("sub", "WHILE", "GOTO20").
struct NcBlock;

struct NcWord {
    char letter = 0;
    std::string value;  // the value run after the letter, TABs and blanks dropped; may be empty
    // The value is a bracketed expression ("S[2*4000]"): the value run is then empty.
    bool expression = false;
    // The value as a plain number; false for an empty value or an expression ("10*2").
    bool number(double& out) const;
    // The value times ten rounded, so that G1, G01 and G1.0 all read 10 and G54.1 reads 541;
    // -1 when the value is not a plain number.
    int code10() const;
    std::string text() const { return std::string(1, letter) + value; }

  private:
    friend NcBlock parse_nc_block(std::string_view line);
    // The block reader works the code out once, as it reads the word: the planner asks every
    // word of every line of a program of millions of lines for it many times over. A word
    // made by hand works it out at each asking.
    static constexpr int kNotWorkedOut = -2;
    int code10_ = kNotWorkedOut;
};

struct NcBlock {
    std::vector<NcWord> words;
    std::string comment;  // the first comment as written, brackets or ';' included
    bool has_macro = false;  // a '#' outside the comments: values the planner cannot know
    bool has_expression = false;  // a '[' outside the comments
    bool has_name = false;        // an angle-bracketed name outside the comments
    std::string name;             // the first such name as written, "<m6demo>"
    // The statement's keywords, upper case, in line order ("SUB", "WHILE", "DO"); a block with
    // any is a statement, and its words ("O100" of "o100 sub") are the statement's, no state
    // of the control.
    std::vector<std::string> keywords;

    // The first word at the letter, or nullptr.
    const NcWord* find(char letter) const;
    // Whether a word at the letter has the given code10 value (G code 541 is G54.1).
    bool has_code(char letter, int code10) const;
    bool has_keyword(std::string_view keyword) const;
    bool empty() const { return words.empty(); }
    bool statement() const { return !keywords.empty(); }
};

NcBlock parse_nc_block(std::string_view line);

// The code10 of one word as a state holds it ("G01" is 10, "G54.1" 541); -1 for a text that
// is no letter with a plain number.
int code10_of(std::string_view word);

}  // namespace perfora
