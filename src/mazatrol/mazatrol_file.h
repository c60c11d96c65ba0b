#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "text/control_codes.h"

namespace perfora {

// Mazatrol program files as Mazak controls punch them: blocks that start with STX and end with
// EOT, 133 bytes each. The first block names the control, a block with the code "1100" starts
// a program, and the fields of a block are hexadecimal text at fixed offsets.

inline constexpr std::size_t kMazatrolBlockSize = 133;

// Where one control family keeps its fields. Offsets count from 0 at the block's STX.
struct MazatrolControlType {
    std::string_view name;
    std::string_view code;            // the first block's code (characters 2 to 5)
    std::string_view parameter_code;  // the second block's code in a parameter file; empty: none
    int description_offset = 0;
    int description_span = 0;
    int work_number_offset = 0;
    int work_number_length = 0;
    int block_count_offset = 0;
    // Four-digit numbers written low byte first: "0A00" is 10.
    bool swapped = false;
};

inline constexpr std::size_t kMazatrolTypeCount = 14;
// Rows with a way of their own.
inline constexpr std::size_t kMazatrolTfuRow = 6;   // the description is counted text
inline constexpr std::size_t kMazatrolMroRow = 12;  // "1120" also starts a program

// The control families, searched in this order; the first whose code matches wins. A constant,
// in place before any code runs: engines on several threads read it without a lock.
extern const std::array<MazatrolControlType, kMazatrolTypeCount> kMazatrolTypes;

// The text the operator sees for a Mazatrol file: the control, then for every program its work
// number, block count and description, lines separated by CR LF; or "Parameters" for a
// parameter file. Empty for an empty path, an empty file or one that does not start with STX.
// The text is the file's 8-bit bytes. Raises FileError when the file cannot be opened.
std::string describe_mazatrol_file(const std::string& path);

// The row whose code equals the block's characters 2 to 5, or nullptr (the control is then
// called "Unknown").
const MazatrolControlType* find_control_type(std::string_view block);

// True when every character is a digit or a capital A to F; empty text counts as hex.
bool is_hex_text(std::string_view text);

// The hexadecimal field of `length` characters at `offset` as decimal text ("0" when it is
// not hex, or the block ends first). A swapped row's four-digit field is read low byte first.
std::string read_hex_number(std::string_view block, int offset, int length,
                            const MazatrolControlType& row);

// The description of a program-start block as the row keeps it.
std::string mazatrol_description_text(std::string_view block, std::size_t row);

}  // namespace perfora
