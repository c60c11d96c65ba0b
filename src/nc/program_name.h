#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace perfora {

// How many lines from the top a program's own name is looked for in: headers sit in the first
// few, after a "%" line, blank lines and comments.
inline constexpr std::size_t kProgramNameLines = 30;

// The name a program gives itself in its first lines, as a plain file name without a folder:
//   O1234 (Fanuc, Haas; ":1234" of an ISO tape becomes O1234 too),
//   %_N_PART1_MPF (Siemens: PART1.MPF, the program's own type as its extension),
//   0 BEGIN PGM PART1 MM (Heidenhain: PART1),
//   %PART1 or % PART1 (the first word after "%" of the other common controls).
// Blank lines, lines of "%" only, comment lines and a leading N block number are passed over;
// the first line that is none of these decides. Empty when that line names no program, or
// when the name is not something to put on a disk: it holds a path separator, a dot, a
// control byte or a letter outside ASCII, or it is a reserved device name (CON, NUL, COM1 ...).
// A long name is cut to kProgramNameMaxLength characters.
std::string program_name_from_lines(const std::vector<std::string>& first_lines);

inline constexpr std::size_t kProgramNameMaxLength = 64;

// `name` with `extension` (".NC") when the name has none and the extension is a plain one: a
// dot and up to 16 letters, digits, "_" or "-". Any other extension (".*", none, or one that
// dnc.ini turned into a path) leaves the name as it is, so the result stays a plain file name.
std::string with_program_extension(const std::string& name, std::string_view extension);

}  // namespace perfora
