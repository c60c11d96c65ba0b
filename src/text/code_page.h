#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace perfora {

// The one place where 8-bit text (what the serial line, NC files and old settings files carry)
// meets the Unicode text of the editor and the settings. The 8-bit code page is Windows-1252,
// the code page of the controls' Windows-era DNC software. The conversion is byte exact: the
// five bytes that 1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls
// of the same number and back, so every byte survives a round trip.

// 8-bit text to UTF-8. Never fails.
std::string ansi_to_utf8(std::string_view ansi);

// UTF-8 to 8-bit text. Characters that Windows-1252 cannot encode become '?'; so do bytes that
// are not valid UTF-8.
std::string utf8_to_ansi(std::string_view utf8);

// The same, in place: a text that is all ASCII is left as it is, with no copy.
void utf8_to_ansi_in_place(std::string& text);

// How many bytes at the start of the text are below 0x80: the same in both encodings.
std::size_t ascii_prefix_length(std::string_view text);

// True when the text is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// Appends one code point as UTF-8.
void append_utf8(std::string& out, char32_t code_point);
// Decodes the UTF-8 sequence at text[pos]; returns its length, or 0 when it is malformed.
std::size_t decode_utf8(std::string_view text, std::size_t pos, char32_t& code_point);

// Number of code points in well-formed UTF-8 text, and the byte length of its first n.
std::size_t utf8_length(std::string_view utf8);
std::size_t utf8_prefix_bytes(std::string_view utf8, std::size_t code_points);

}  // namespace perfora
