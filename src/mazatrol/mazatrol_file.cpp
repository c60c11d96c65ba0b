/*
 * Builds a short text description of a Mazatrol file from its fixed-size blocks. The first block's
 * code selects a row of the control type table, and that row then says where later blocks hold the
 * work number, block count and description, and in which byte order. Reading ends at a parameter
 * block in second place, at an unknown control or at the end of the file. An empty result means
 * that the path was empty or the file did not begin with STX.
 */
#include "mazatrol/mazatrol_file.h"

#include <cstdint>

#include "text/text_file.h"
#include "mazatrol/mazatrol_streams.h"

namespace perfora {

// name, code, parameter code, description offset and span, work number offset and length,
// block count offset, swapped.
constinit const std::array<MazatrolControlType, kMazatrolTypeCount> kMazatrolTypes = {{
    {"M32", "3121", "3003", 23, 22, 15, 4, 7, false},
    {"M+", "3122", "3007", 27, 44, 19, 4, 7, false},
    {"M1U", "0000", "", 23, 22, 13, 4, 7, true},
    {"M2", "0000", "", 23, 22, 15, 4, 7, true},
    {"T32", "3111", "3001", 23, 22, 15, 4, 7, false},
    {"T+", "3115", "", 23, 32, 15, 4, 7, false},
    {"TFU", "3117", "", 29, 22, 16, 7, 7, false},
    {"MFU", "3123", "3001", 27, 96, 16, 7, 7, false},
    {"T4", "0000", "", 65, 22, 9, 4, 29, true},
    {"T4U", "0000", "", 33, 22, 9, 4, 29, true},
    {"T2", "3100", "", 63, 22, 9, 4, 17, true},
    {"T3", "0000", "", 63, 22, 9, 4, 17, true},
    {"MRO", "3180", "", 23, 22, 5, 4, 23, true},
    {"Unknown", "0000", "", 23, 22, 15, 4, 7, true},
}};

namespace {

constexpr std::string_view kRule = "---------------";
constexpr std::string_view kCrLf = "\r\n";

// Only capital letters count: 'B' gives 11, 'b' gives -1.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A character of the block by offset; past the end of a short last unit there is none, and
// the NUL that stands for it is no hex digit.
char at(std::string_view block, std::size_t offset) {
    return offset < block.size() ? block[offset] : '\0';
}

// The result has the full length even past the end of the block, where NULs fill it. Such a field
// then fails is_hex_text().
std::string field(std::string_view block, int offset, int length) {
    std::string text;
    for (int i = 0; i < length; ++i)
        text.push_back(at(block, static_cast<std::size_t>(offset + i)));
    return text;
}

std::string block_code(std::string_view block) {
    return field(block, 1, 4);
}

// Cuts blanks and control characters from both ends only. The casts keep bytes from 128 up, which
// a signed char would make negative and so trim.
std::string trim_controls(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32)
        --end;
    return text.substr(begin, end - begin);
}

// The pointer must point into kMazatrolTypes and must not be null.
std::size_t row_of(const MazatrolControlType* type) {
    return static_cast<std::size_t>(type - kMazatrolTypes.data());
}

}  // namespace

// An empty text passes as hex.
bool is_hex_text(std::string_view text) {
    for (char c : text) {
        if (hex_digit(c) < 0) return false;
    }
    return true;
}

// The first matching row wins, so the table's order matters: several rows share the code "0000",
// and a block with it gives "M1U".
const MazatrolControlType* find_control_type(std::string_view block) {
    const std::string code = block_code(block);
    for (const MazatrolControlType& row : kMazatrolTypes) {
        if (row.code == code) return &row;
    }
    return nullptr;
}

// Returns the number in decimal, or "0" when a character is no capital hex digit or lies past the
// end of the block.
std::string read_hex_number(std::string_view block, int offset, int length,
                            const MazatrolControlType& row) {
    std::string text = field(block, offset, length);
    if (!is_hex_text(text)) return "0";
    // The low byte comes first in swapped rows: "1A00" becomes "001A", which reads as 26.
    if (row.swapped && text.size() == 4) text = text.substr(2, 2) + text.substr(0, 2);
    std::uint64_t value = 0;
    for (char c : text)
        value = value * 16 + static_cast<std::uint64_t>(hex_digit(c));
    return std::to_string(value);
}

std::string mazatrol_description_text(std::string_view block, std::size_t row) {
    const MazatrolControlType& type = kMazatrolTypes[row];
    if (row == kMazatrolTfuRow) {
        // A counted text of plain characters; without a readable count there is no text.
        const char high = at(block, 27);
        const char low = at(block, 28);
        if (hex_digit(high) < 0 || hex_digit(low) < 0) return {};
        // A count of "0A" takes 10 characters from offset 29; substr() stops at the end of the
        // block if the count is larger.
        const std::size_t length = static_cast<std::size_t>(hex_digit(high) * 16 + hex_digit(low));
        if (block.size() <= 29) return {};
        return std::string(block.substr(29, length));
    }
    // Every character is written as two hex digits; a pair that is not hex is left out.
    std::string text;
    // The last pair starts at offset plus span, inclusive. Offset 23 with span 22 reads pairs at
    // 23, 25 and so on to 45, which makes 12 characters.
    const int last = type.description_offset + type.description_span;
    for (int o = type.description_offset; o <= last; o += 2) {
        const int high = hex_digit(at(block, static_cast<std::size_t>(o)));
        const int low = hex_digit(at(block, static_cast<std::size_t>(o + 1)));
        if (high >= 0 && low >= 0) text.push_back(static_cast<char>(high * 16 + low));
    }
    return trim_controls(text);
}

std::string describe_mazatrol_file(const std::string& path) {
    if (path.empty()) return {};
    MazatrolInput in(path);
    std::string unit(kMazatrolBlockSize, '\0');
    // A file that does not begin with STX is no Mazatrol file; a failed read is raised.
    std::size_t got = in.read(unit.data(), 1);
    if (got == 0 || unit[0] != kStx) return {};

    bool first_block = true;
    bool second_block = false;
    const MazatrolControlType* type = nullptr;
    std::string description;
    for (;;) {
        // On the first pass got is 1, so the STX already read stays at the front and the block's
        // offsets hold. Later passes start from 0.
        got += in.read(unit.data() + got, kMazatrolBlockSize - got);
        if (got == 0) break;
        // A file that ends inside a unit: its last block is what is there.
        const std::string_view block(unit.data(), got);
        // Reset for the next read; the block keeps its own length, which the check at the end of
        // the loop needs.
        got = 0;
        const std::string code = block_code(block);
        if (second_block) {
            second_block = false;
            // A row with an empty parameter code never matches, as code is always four characters
            // long.
            if (type && code == type->parameter_code) {
                description += kCrLf;
                description += "Parameters";
                break;
            }
        }
        if (first_block) {
            second_block = true;
            type = find_control_type(block);
            description = std::string(kRule) + "\r\nControl: ";
            description += type ? type->name : "Unknown";
            // Later blocks use type without a null check, so the loop must not go on without a
            // row. A file holding only STX ends here as "Unknown".
            if (!type) break;
        } else if (code == "1100" || (code == "1120" && row_of(type) == kMazatrolMroRow)) {
            // Each block with such a code adds its own section, so a file with several programs
            // lists them all; blocks with other codes add nothing.
            description += kCrLf;
            description += kRule;
            description += "\r\nWork No: ";
            description +=
                read_hex_number(block, type->work_number_offset, type->work_number_length, *type);
            description += "\r\nBlocks: ";
            description += read_hex_number(block, type->block_count_offset, 4, *type);
            description += "\r\nDescription: ";
            description += mazatrol_description_text(block, row_of(type));
        }
        first_block = false;
        // A short block means the end of the file. A file that ends exactly on a block boundary
        // leaves through the empty read above instead.
        if (block.size() < kMazatrolBlockSize) break;
    }
    return description;
}

}  // namespace perfora
