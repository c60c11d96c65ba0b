/*
 * Converts script numbers to and from text and rounds them; bad input gives false or 0, not an
 * exception.
 */
#include "script/script_values.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace perfora {

std::string basic_number_text(double value) {
    // Catches negative zero too, which would print as "-0".
    if (value == 0) return "0";
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

bool parse_basic_number(std::string_view text, double& value) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    // from_chars also accepts "inf" and "nan", hence the finite test. A false answer may still
    // have changed value: "12x" stores 12.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc{} && end == text.data() + text.size() && std::isfinite(value);
}

long long basic_round(double value) {
    // 9.2e18 lies just below 2^63, so the cast below cannot overflow.
    if (!std::isfinite(value) || std::fabs(value) > 9.2e18) return 0;
    const double floor = std::floor(value);
    const double fraction = value - floor;
    auto result = static_cast<long long>(floor);
    // 2.5 stays at 2, 3.5 goes from 3 to 4, and -2.5 goes from its floor -3 to -2.
    if (fraction > 0.5 || (fraction == 0.5 && (result % 2 != 0))) ++result;
    return result;
}

std::string conversion_error(std::string_view from, std::string_view to) {
    return "Could not convert variant of type (" + std::string(from) + ") into type (" +
           std::string(to) + ")";
}

}  // namespace perfora
