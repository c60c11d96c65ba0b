#include "text/code_page.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace perfora {
namespace {

// Code points of the bytes 0x80 to 0x9F. The undefined five map to themselves.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

}  // namespace

// Picks the shortest form by range: 0x20AC needs three bytes, E2 82 AC. Surrogates and values
// above 0x10FFFF are not refused here, so callers have to rule them out.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// The first byte gives the length and the smallest value that length may carry. `pos` must lie
// inside the text. After a return of 0, `cp` may hold a half-built value and must not be used.
std::size_t decode_utf8(std::string_view text, std::size_t pos, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(text[pos]);
    std::size_t len;
    char32_t min;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (pos + len > text.size()) return 0;
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(text[pos + i]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Refuses overlong forms (C0 80 would give 0, below the minimum of 0x80), values past the end
    // of Unicode, and surrogates.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

std::string ansi_to_utf8(std::string_view ansi) {
    std::string out;
    out.reserve(ansi.size());
    std::size_t pos = 0;
    while (pos < ansi.size()) {
        // The runs of ASCII, nearly all of a program, go across in one copy each: the restart
        // window takes a copy of a whole program of tens of megabytes on the window's thread.
        const std::size_t run = ascii_prefix_length(ansi.substr(pos));
        out.append(ansi.substr(pos, run));
        pos += run;
        if (pos == ansi.size()) break;
        const auto b = static_cast<unsigned char>(ansi[pos++]);
        if (b < 0xA0) {
            append_utf8(out, kHighControls[b - 0x80]);
        } else {
            append_utf8(out, b);  // 0xA0 to 0xFF are Latin-1
        }
    }
    return out;
}

std::size_t ascii_prefix_length(std::string_view text) {
    // Eight bytes at a time: a send asks this of every line, nearly all of them plain ASCII.
    std::size_t pos = 0;
    for (; pos + 8 <= text.size(); pos += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + pos, 8);
        // Tests the top bit of all eight bytes at once. The loop below then finds the exact byte,
        // so byte order does not matter here.
        if (word & 0x8080808080808080ull) break;
    }
    while (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80)
        ++pos;
    return pos;
}

std::string utf8_to_ansi(std::string_view utf8) {
    // Every byte below 0x80 is its own character in both: a send converts each line, nearly
    // all of them plain ASCII, so the run of those goes across in one copy.
    std::size_t pos = ascii_prefix_length(utf8);
    std::string out(utf8.substr(0, pos));
    if (pos == utf8.size()) return out;
    // Enough for the whole result: each byte written uses up at least one byte read.
    out.reserve(utf8.size());
    while (pos < utf8.size()) {
        char32_t cp = 0;
        const std::size_t len = decode_utf8(utf8, pos, cp);
        // Only one byte is skipped, so decoding can pick up again at the next good character; a
        // text cut off after E2 82 ends in two question marks.
        if (len == 0) {
            out.push_back('?');
            ++pos;
            continue;
        }
        pos += len;
        // 0x80 to 0x9F must go through the table: U+0081 is found there and keeps its number,
        // while U+0085 is not, as that place holds U+2026, and becomes a question mark.
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out.push_back(static_cast<char>(cp));
            continue;
        }
        char mapped = '?';
        for (std::size_t i = 0; i < kHighControls.size(); ++i) {
            if (kHighControls[i] == cp) {
                mapped = static_cast<char>(0x80 + i);
                break;
            }
        }
        out.push_back(mapped);
    }
    return out;
}

void utf8_to_ansi_in_place(std::string& text) {
    if (ascii_prefix_length(text) != text.size()) text = utf8_to_ansi(text);
}

bool is_valid_utf8(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp = 0;
        const std::size_t len = decode_utf8(text, pos, cp);
        if (len == 0) return false;
        pos += len;
    }
    return true;
}

std::size_t utf8_length(std::string_view utf8) {
    std::size_t n = 0;
    for (char c : utf8) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    }
    return n;
}

std::size_t utf8_prefix_bytes(std::string_view utf8, std::size_t code_points) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
            // Tested before counting, at the first byte of the next character, so the trailing
            // bytes of the last wanted one are included. Asking for more characters than there are
            // gives the full size.
            if (seen == code_points) return i;
            ++seen;
        }
    }
    return utf8.size();
}

}  // namespace perfora
