#pragma once

#include <cstddef>
#include <string_view>

namespace perfora {

// How the operator's text is looked for in a program.
//
// kNcWord finds an NC word the way an operator reads one: "T5" is the tool word in "T5 M06"
// and in "N20T5M6", but not a part of "T50", "T5.5" or "MT5". A match counts only when
//  - the text starts with a letter and the byte before the match is not a letter, and
//  - the text ends with a digit or '.' and the byte after the match is neither.
// kAnyText is a plain substring. In both, ASCII letters are compared without case and every
// other byte must be the same: the program's own bytes, whatever its code page.
enum class FindMode { kNcWord, kAnyText };

// True when `needle` matches `text` at `at` under `mode`. The bytes next to the match decide,
// so `text` must reach one byte beyond either side of it where the text has one. An empty
// needle never matches.
bool find_matches_at(std::string_view text, std::size_t at, std::string_view needle,
                     FindMode mode);

// The first match starting at or after `from`, else npos.
std::size_t find_next(std::string_view text, std::string_view needle, FindMode mode,
                      std::size_t from = 0);

// The last match starting before `before` (npos: anywhere), else npos.
std::size_t find_previous(std::string_view text, std::string_view needle, FindMode mode,
                          std::size_t before = std::string_view::npos);

}  // namespace perfora
