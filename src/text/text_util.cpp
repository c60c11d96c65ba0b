/*
 * Small helpers for trimming, comparing, shortening and splitting text byte by byte; case is
 * folded for ASCII letters alone, without the locale, so the bytes of multi-byte UTF-8 characters
 * pass through unchanged.
 */
#include "text/text_util.h"

#include <algorithm>

namespace perfora {
namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

char fold(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

// The result points into the caller's characters, so it must not outlive them.
std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    // The sizes are compared first because this form of std::equal reads as many bytes from `b` as
    // `a` has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return fold(x) == fold(y); });
}

bool contains_ignoring_case(std::string_view text, std::string_view part) {
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [](char x, char y) { return fold(x) == fold(y); }) != text.end();
}

std::string to_upper_ascii(std::string_view text) {
    std::string out{text};
    std::transform(out.begin(), out.end(), out.begin(), fold);
    return out;
}

std::string shortened_utf8(const std::string& text, std::size_t chars) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        // Tested only where a further character starts, so text of exactly `chars` characters
        // comes back whole: with 3, "abc" stays and "abcd" becomes "abc...".
        if (count == chars) return text.substr(0, i) + "...";
        ++count;
    }
    return text;
}

std::vector<std::string> split_trimmed(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Without a further separator find gives npos, cut here to the text's size; `start` then
        // becomes size + 1 and ends the loop.
        const std::size_t end = std::min(text.find(separator, start), text.size());
        const std::string_view part = trim_blanks(text.substr(start, end - start));
        // Blank parts are dropped: "a, ,b" split at a comma gives "a" and "b".
        if (!part.empty()) parts.emplace_back(part);
        start = end + 1;
    }
    return parts;
}

}  // namespace perfora
