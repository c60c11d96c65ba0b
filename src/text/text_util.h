#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace perfora {

// Blanks as the settings file and the NC text treat them: space, tab and the other
// ASCII white-space controls.
std::string_view trim_blanks(std::string_view text);

// ASCII letters compared without regard to case; every other byte must match exactly.
bool equals_ignoring_case(std::string_view a, std::string_view b);
bool contains_ignoring_case(std::string_view text, std::string_view part);

// ASCII a to z turned to A to Z; other bytes unchanged.
std::string to_upper_ascii(std::string_view text);

// The first `chars` characters of UTF-8 text and "..." when there were more; cut at a
// character boundary, so a question quoting a program line stays one line that reads.
std::string shortened_utf8(const std::string& text, std::size_t chars);

// The parts of a settings value between `separator`s, each without its outer blanks; empty
// parts left out ("G91 G28 Z0 | G90" gives the two lines).
std::vector<std::string> split_trimmed(std::string_view text, char separator);

}  // namespace perfora
