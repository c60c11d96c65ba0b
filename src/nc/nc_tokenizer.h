#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "nc/nc_comments.h"
#include "nc/nc_syntax.h"

namespace perfora {

// The one reader of an NC line: it cuts the line into tokens, left to right, under the rules of
// an NcSyntax. The tokens cover the line without gaps or overlaps, so a caller that styles or
// copies every token sees every byte once.
enum class NcTokenKind : unsigned char {
    kWord,      // an address letter and its value: G01, X-1.5, F (no value), o100
    kKeyword,   // two or more letters under kLetterRunsAreKeywords: GOTO, IF, WHILE, sub
    kComment,   // a comment with its brackets or its ';'
    kVariable,  // a macro variable outside a value: '#' and the digits of its number, "#101"
    kPercent,   // a '%', the tape mark
    kBracket,   // the '[' or ']' of a bracketed expression
    kOther,     // a run of anything else: blanks, digits after no address, '=', '/', '*'
};

struct NcToken {
    NcTokenKind kind = NcTokenKind::kOther;
    std::size_t begin = 0;  // where the token starts in its line
    std::string_view text;  // all of it
    char letter = 0;        // kWord: the address, upper case
    std::string_view value; // kWord: the value as written (TABs, and blanks when they are
                            // inside words, included); may be empty
    // How many '[' the token stands inside: the content of "[#1+2]" is at depth 1. An unclosed
    // '[' holds the rest of the line, a ']' without its '[' is still a bracket at depth 0.
    int depth = 0;
};

class NcTokenizer {
  public:
    NcTokenizer(std::string_view line, const NcSyntax& syntax);
    // The next token into `token`; false at the end of the line.
    bool next(NcToken& token);

  private:
    bool opens_comment_at(std::size_t at) const;
    bool starts_token(std::size_t at) const;

    std::string_view line_;
    NcSyntax syntax_;
    std::size_t at_ = 0;
    int depth_ = 0;
    // Under kFirstParenthesisedOnly the one comment, found once.
    CommentSpan only_comment_;
};

// Every token of the line.
std::vector<NcToken> tokenize_nc_line(std::string_view line, const NcSyntax& syntax);

}  // namespace perfora
