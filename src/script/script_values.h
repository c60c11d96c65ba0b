#pragma once

#include <string>
#include <string_view>

namespace perfora {

// Conversions between script values as the scripts' Basic-like dialect makes them.

// A number as text: up to 15 significant digits, no trailing zeros (10 gives "10", 0.1 + 0.2
// gives "0.3").
std::string basic_number_text(double value);
// A whole text as a number: blanks around it allowed, '.' the decimal point. False when the
// text is no number (an empty text is none).
bool parse_basic_number(std::string_view text, double& value);
// Nearest integer, halves to the even neighbour, as Basic's CInt rounds.
long long basic_round(double value);
// "Could not convert variant of type (String) into type (Double)".
std::string conversion_error(std::string_view from, std::string_view to);

}  // namespace perfora
