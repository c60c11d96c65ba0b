#include "nc/nc_tokenizer.h"

#include "nc/nc_characters.h"

namespace perfora {

NcTokenizer::NcTokenizer(std::string_view line, const NcSyntax& syntax)
    : line_(line), syntax_(syntax) {
    if (syntax_.comments == CommentRule::kFirstParenthesisedOnly) {
        only_comment_ = first_comment(line, syntax_.comments);
    }
}

bool NcTokenizer::opens_comment_at(std::size_t at) const {
    if (syntax_.comments == CommentRule::kFirstParenthesisedOnly) {
        return !only_comment_.empty() && at == only_comment_.begin;
    }
    return opens_comment(line_[at], syntax_.comments);
}

bool NcTokenizer::starts_token(std::size_t at) const {
    const char c = line_[at];
    return is_address_letter(c) || c == '#' || c == '%' || c == '[' || c == ']' ||
           opens_comment_at(at);
}

bool NcTokenizer::next(NcToken& token) {
    if (at_ >= line_.size()) return false;
    const std::size_t begin = at_;
    const char c = line_[begin];
    token = NcToken{};
    token.begin = begin;
    token.depth = depth_;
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

std::vector<NcToken> tokenize_nc_line(std::string_view line, const NcSyntax& syntax) {
    std::vector<NcToken> tokens;
    NcTokenizer tokenizer(line, syntax);
    for (NcToken token; tokenizer.next(token);)
        tokens.push_back(token);
    return tokens;
}

}  // namespace perfora
