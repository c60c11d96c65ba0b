#pragma once

#include <cstddef>
#include <string_view>

namespace perfora {

// How much work Lua's pattern matcher may do at most for one call of string.find, match, gmatch
// or gsub. The matcher is C code that backtracks: "a*b" tries every length of the run of a's at
// every place of the subject, and each further repetition multiplies the tries, so one call on
// a megabyte can run for hours, and neither the count hook nor Reset reaches C code. The
// sandbox asks before every such call and refuses those whose bound passes the budget.
//
// The bound follows the matcher's search: at every place it starts from, each item of the
// pattern is tried once for every way the items before it could have matched. A repetition of
// a character class (*, +, -) has as many ways as the longest run of the subject's characters
// in that class, plus one; '?' has two; a single class after a repetition lets through at most
// as many ways as the subject holds characters of that class, for every way before the
// repetition. %b and back references cost a scan of the subject. The run lengths are counted
// only when the quick bound (every run the whole subject) is over the budget. The bound is
// never below the matcher's work; it is far above it only where repetitions meet long runs of
// characters they take, which is where the matcher can run away.
struct PatternBudget {
    static constexpr double kSteps = 1e8;  // a few tenths of a second of matching at most
};

// The bound, in the matcher's steps, for `pattern` on `subject` (from where the call starts).
// `anchorable`: a leading '^' anchors the match (find, match, gsub; not gmatch). `plain`: find's
// plain search for the pattern as text.
double pattern_steps(std::string_view subject, std::string_view pattern, bool anchorable,
                     bool plain);

}  // namespace perfora
