#pragma once

#include <cstddef>
#include <string_view>

#include "nc/nc_syntax.h"

namespace perfora {

// The characters of the NC language as every reader classes them. The NC characters are all
// ASCII, and a program's other bytes (whatever its code page) are none of these. The classes
// are inline: the word operations run once per line of programs with millions of lines.

constexpr bool is_nc_digit(char c) {
    return c >= '0' && c <= '9';
}

constexpr bool is_upper_letter(char c) {
    return c >= 'A' && c <= 'Z';
}

// A letter that can be an address (or part of a keyword), in either case.
constexpr bool is_address_letter(char c) {
    return is_upper_letter(c) || (c >= 'a' && c <= 'z');
}

constexpr char upper_letter(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char lower_letter(char c) {
    return is_upper_letter(c) ? static_cast<char>(c - 'A' + 'a') : c;
}

// What a value run is made of: digits, the point, signs, and * / for the expressions that
// some posts write ("X10.5*2"); TAB too, which old punch programs put inside words.
constexpr bool is_value_char(char c) {
    return is_nc_digit(c) || c == '\t' || c == '*' || c == '+' || c == '-' || c == '.' ||
           c == '/';
}

// The body of a number: digits and the point.
constexpr bool is_number_char(char c) {
    return is_nc_digit(c) || c == '.';
}

// The value run starting at line[start] (ValueRule::kValueRun); empty when start is at or past
// the end. Out of line: the word operations that call it were measured a few per cent faster
// calling it than with the loop inlined into each (bench/nc_words_bench).
std::string_view value_run(std::string_view line, std::size_t start);

// The same with BlankRule::kBlanksInsideWords: spaces are passed over and kept in the run,
// which ends after its last value character; empty when no value character comes.
inline std::string_view value_run_across_blanks(std::string_view line, std::size_t start) {
    std::size_t end = start;
    for (std::size_t k = start; k < line.size(); ++k) {
        if (line[k] == ' ') continue;
        if (!is_value_char(line[k])) break;
        end = k + 1;
    }
    return end == start ? std::string_view{} : line.substr(start, end - start);
}

inline std::string_view value_run(std::string_view line, std::size_t start, BlankRule blanks) {
    return blanks == BlankRule::kBlanksEndWords ? value_run(line, start)
                                                : value_run_across_blanks(line, start);
}

// The number starting at line[start] as ValueRule::kSignedNumber has it: [+-]? #? [0-9.]*.
inline std::string_view signed_number(std::string_view line, std::size_t start) {
    const std::size_t n = line.size();
    if (start >= n) return {};
    std::size_t k = start;
    if (line[k] == '+' || line[k] == '-') ++k;
    if (k < n && line[k] == '#') ++k;
    while (k < n && is_number_char(line[k]))
        ++k;
    return line.substr(start, k - start);
}

// The same with BlankRule::kBlanksInsideWords: spaces are passed over as in
// value_run_across_blanks.
std::string_view signed_number_across_blanks(std::string_view line, std::size_t start);

inline std::string_view signed_number(std::string_view line, std::size_t start,
                                      BlankRule blanks) {
    return blanks == BlankRule::kBlanksEndWords ? signed_number(line, start)
                                                : signed_number_across_blanks(line, start);
}

}  // namespace perfora
