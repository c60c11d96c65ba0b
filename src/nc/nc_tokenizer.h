#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "nc/nc_characters.h"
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

// Inline, so that a reader with a fixed syntax gets a tokenizer made for it: the block reader
// runs over every line of a 100 MB program for its tool-change list.
inline NcTokenizer::NcTokenizer(std::string_view line, const NcSyntax& syntax)
    : line_(line), syntax_(syntax) {
    if (syntax_.comments == CommentRule::kFirstParenthesisedOnly) {
        only_comment_ = first_comment(line, syntax_.comments);
    }
}

inline bool NcTokenizer::opens_comment_at(std::size_t at) const {
    if (syntax_.comments == CommentRule::kFirstParenthesisedOnly) {
        return !only_comment_.empty() && at == only_comment_.begin;
    }
    return opens_comment(line_[at], syntax_.comments);
}

inline bool NcTokenizer::starts_token(std::size_t at) const {
    const char c = line_[at];
    return is_address_letter(c) || c == '#' || c == '%' || c == '[' || c == ']' ||
           opens_comment_at(at);
}

inline bool NcTokenizer::next(NcToken& token) {
    if (at_ >= line_.size()) return false;
    const std::size_t begin = at_;
    const char c = line_[begin];
    // Field by field: a whole new NcToken assigned here costs more than the rest of a token.
    token.begin = begin;
    token.depth = depth_;
    token.letter = 0;
    token.value = {};
    std::size_t end = begin + 1;
    if (opens_comment_at(begin)) {
        token.kind = NcTokenKind::kComment;
        end = syntax_.comments == CommentRule::kFirstParenthesisedOnly ? only_comment_.end
                                                                       : comment_end(line_, begin);
    } else if (is_address_letter(c)) {
        if (syntax_.letters == LetterRule::kLetterRunsAreKeywords) {
            while (end < line_.size() && is_address_letter(line_[end]))
                ++end;
        }
        if (end - begin > 1) {
            token.kind = NcTokenKind::kKeyword;
        } else {
            token.kind = NcTokenKind::kWord;
            token.letter = upper_letter(c);
            token.value = syntax_.values == ValueRule::kValueRun
                              ? value_run(line_, end, syntax_.blanks)
                              : signed_number(line_, end, syntax_.blanks);
            end += token.value.size();
        }
    } else if (c == '#') {
        token.kind = NcTokenKind::kVariable;
        while (end < line_.size() && is_nc_digit(line_[end]))
            ++end;
    } else if (c == '%') {
        token.kind = NcTokenKind::kPercent;
    } else if (c == '[') {
        token.kind = NcTokenKind::kBracket;
        ++depth_;
    } else if (c == ']') {
        token.kind = NcTokenKind::kBracket;
        if (depth_ > 0) token.depth = --depth_;
    } else {
        token.kind = NcTokenKind::kOther;
        while (end < line_.size() && !starts_token(end))
            ++end;
    }
    token.text = line_.substr(begin, end - begin);
    at_ = end;
    return true;
}

// Every token of the line.
std::vector<NcToken> tokenize_nc_line(std::string_view line, const NcSyntax& syntax);

}  // namespace perfora
