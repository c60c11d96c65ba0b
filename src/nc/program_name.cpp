// A received program's own name: what the operator would type into the Save As box anyway.
#include "nc/program_name.h"

#include <algorithm>
#include <array>

#include "nc/nc_characters.h"
#include "nc/nc_comments.h"
#include "nc/nc_syntax.h"
#include "text/text_util.h"

namespace perfora {
namespace {

bool is_space_or_control(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

bool is_letter_or_digit(char c) {
    return is_nc_digit(c) || is_address_letter(c);
}

// A header is read as a control reads it: a comment opens at a '(' or a ';'.
bool opens_header_comment(char c) {
    return opens_comment(c, kControlSyntax.comments);
}

// Where a word of the header ends: a blank or the start of a comment. A control byte is no
// end of a word but a character no name may hold.
bool ends_word(char c) {
    return c == ' ' || c == '\t' || opens_header_comment(c);
}

std::string_view trim_controls(std::string_view text) {
    while (!text.empty() && is_space_or_control(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space_or_control(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view skip_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    return text;
}

// The word at the start of `text`, up to where words end.
std::string_view leading_word(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && !ends_word(text[n]))
        ++n;
    return text.substr(0, n);
}

// Names that Windows gives to devices in every folder: a share that a shop's PCs read cannot
// hold them, and a file of that name would be taken for the device there.
bool is_reserved_device_name(std::string_view name) {
    const std::string upper = to_upper_ascii(name);
    static constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
    for (auto reserved : kPlain) {
        if (upper == reserved) return true;
    }
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
           is_nc_digit(upper[3]);
}

// A word taken as a file name only when every character is a plain one and it starts with a
// letter or digit (so it can never read as an option or a hidden file); else empty.
std::string safe_name(std::string_view word) {
    if (word.empty() || !is_letter_or_digit(word.front())) return {};
    for (const char c : word) {
        if (!is_letter_or_digit(c) && c != '_' && c != '-') return {};
    }
    if (word.size() > kProgramNameMaxLength) word = word.substr(0, kProgramNameMaxLength);
    if (is_reserved_device_name(word)) return {};
    return std::string{word};
}

// O1234 or :1234 (the ISO tape's program mark), both given as O1234.
std::string program_number(std::string_view line) {
    if (line.empty() || (upper_letter(line.front()) != 'O' && line.front() != ':')) return {};
    std::size_t n = 1;
    while (n < line.size() && is_nc_digit(line[n]))
        ++n;
    if (n == 1 || n > 9 || (n < line.size() && !ends_word(line[n]))) return {};
    return "O" + std::string{line.substr(1, n - 1)};
}

// %_N_NAME_MPF: the name, with the program's type as its extension.
std::string siemens_name(std::string_view rest) {
    const std::string_view word = leading_word(rest);
    if (word.size() < rest.size() && !ends_word(rest[word.size()])) return {};
    for (const std::string_view type : {"_MPF", "_SPF"}) {
        if (word.size() > type.size() &&
            equals_ignoring_case(word.substr(word.size() - type.size()), type)) {
            const std::string name = safe_name(word.substr(0, word.size() - type.size()));
            if (name.empty()) return {};
            return name + "." + to_upper_ascii(type.substr(1));
        }
    }
    return safe_name(word);
}

// The rest after a word must start with where words end, or the word was cut out of a longer
// one that is no name (PART/EVIL).
std::string whole_word_name(std::string_view text) {
    const std::string_view word = leading_word(text);
    if (word.size() < text.size() && !ends_word(text[word.size()])) return {};
    return safe_name(word);
}

std::string_view strip_block_number(std::string_view line) {
    std::size_t n = 0;
    if (!line.empty() && upper_letter(line.front()) == 'N') n = 1;
    const std::size_t digits_from = n;
    while (n < line.size() && is_nc_digit(line[n]))
        ++n;
    if (n == digits_from || (n < line.size() && line[n] != ' ' && line[n] != '\t')) return line;
    return skip_blanks(line.substr(n));
}

// BEGIN PGM NAME MM, after the block number Heidenhain puts before every line.
bool heidenhain_header(std::string_view line, std::string& name) {
    constexpr std::string_view kBegin = "BEGIN PGM";
    if (line.size() < kBegin.size() || !equals_ignoring_case(line.substr(0, kBegin.size()), kBegin))
        return false;
    std::string_view rest = line.substr(kBegin.size());
    if (!rest.empty() && rest.front() != ' ' && rest.front() != '\t') return false;
    rest = skip_blanks(rest);
    const std::size_t end = rest.find_first_of(" \t");
    name = safe_name(rest.substr(0, end));
    return true;
}

}  // namespace

std::string with_program_extension(const std::string& name, std::string_view extension) {
    if (name.find('.') != std::string::npos) return name;
    if (extension.size() < 2 || extension.size() > 17 || extension.front() != '.') return name;
    for (const char c : extension.substr(1)) {
        if (!is_letter_or_digit(c) && c != '_' && c != '-') return name;
    }
    return name + std::string{extension};
}

std::string program_name_from_lines(const std::vector<std::string>& first_lines) {
    const std::size_t count = std::min(first_lines.size(), kProgramNameLines);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view line = trim_controls(first_lines[i]);
        if (line.empty() || opens_header_comment(line.front())) continue;
        if (line.front() == '%') {
            const std::string_view rest = line.substr(1);
            if (rest.starts_with("_N_")) return siemens_name(rest.substr(3));
            const std::string_view after = skip_blanks(rest);
            // A "%" line alone, or with only a comment, opens the tape; the header follows.
            if (after.empty() || opens_header_comment(after.front())) continue;
            return whole_word_name(after);
        }
        const std::string_view code = strip_block_number(line);
        std::string name;
        if (heidenhain_header(code, name)) return name;
        return program_number(code);
    }
    return {};
}

}  // namespace perfora
