/*
 * Makes fuzz input printable and ends the process when a property fails; callers escape the bytes
 * first and pass them to check() as the detail.
 */
#include "fuzz_check.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace perfora::fuzz {

std::string escaped(std::string_view bytes) {
    constexpr std::size_t kShown = 300;
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && i < kShown; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            // Holds a line feed's \x0A exactly: four characters and the terminating zero.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    if (bytes.size() > kShown) out += "...";
    return out;
}

void check(bool holds, std::string_view promise, std::string_view detail) {
    if (holds) return;
    // The precision bounds the print, since a string_view need not end in a zero.
    std::fprintf(stderr, "\nBROKEN PROMISE: %.*s\n", static_cast<int>(promise.size()),
                 promise.data());
    if (!detail.empty())
        std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
    std::abort();
}

}  // namespace perfora::fuzz
