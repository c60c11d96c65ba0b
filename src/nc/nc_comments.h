#pragma once

#include <cstddef>
#include <string_view>

#include "nc/nc_syntax.h"

namespace perfora {

// [begin, end) of a comment within its line, brackets or ';' included.
struct CommentSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool empty() const { return begin == end; }
    std::string_view in(std::string_view line) const { return line.substr(begin, end - begin); }
};

// Whether `c` opens a comment under the rule: '(' under all three, ';' only as a control reads
// a line.
constexpr bool opens_comment(char c, CommentRule rule) {
    return c == '(' || (c == ';' && rule == CommentRule::kEveryCommentAndSemicolon);
}

// The end of the comment that opens at line[at] under the rules that take every comment: a '('
// runs through the next ')' or to the end of the line, a ';' to the end.
constexpr std::size_t comment_end(std::string_view line, std::size_t at) {
    if (line[at] == ';') return line.size();
    const std::size_t close = line.find(')', at + 1);
    return close == std::string_view::npos ? line.size() : close + 1;
}

// The one comment of CommentRule::kFirstParenthesisedOnly; a ')' before the first '(' gives the
// empty span at that '(': the line has no comment.
constexpr CommentSpan first_parenthesised_comment(std::string_view line) {
    const std::size_t open = line.find('(');
    if (open == std::string_view::npos) return {};
    const std::size_t close = line.find(')');
    if (close == std::string_view::npos) return {open, line.size()};
    if (close < open) return {open, open};
    return {open, close + 1};
}

// The first comment of the line under the rule; empty without one.
constexpr CommentSpan first_comment(std::string_view line, CommentRule rule) {
    if (rule == CommentRule::kFirstParenthesisedOnly) return first_parenthesised_comment(line);
    const std::size_t at = rule == CommentRule::kEveryCommentAndSemicolon
                               ? line.find_first_of("(;")
                               : line.find('(');
    if (at == std::string_view::npos) return {};
    return {at, comment_end(line, at)};
}

}  // namespace perfora
