/*
 * Converts a round trip into characters at the line's rate, and words the hint.
 */
#include "serial/network_slip.h"

#include <cmath>

namespace perfora {

std::optional<int> slip_after_xoff(double round_trip_ms, int baud_rate, int bits_per_character) {
    // Written as a negation so that NaN is refused too.
    if (!(round_trip_ms >= 0) || baud_rate <= 0 || bits_per_character <= 0) return std::nullopt;
    // 9600 baud at 10 bits is 0.96 characters per ms; 20 ms gives 19.2, so 20.
    const double characters_per_ms = static_cast<double>(baud_rate) / bits_per_character / 1000.0;
    return static_cast<int>(std::ceil(round_trip_ms * characters_per_ms));
}

std::string network_delay_hint(int characters) {
    return "The network's delay allows " + std::to_string(characters) +
           " characters after XOFF: set XON/XOFF in the device";
}

}  // namespace perfora
