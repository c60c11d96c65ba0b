#pragma once

#include <string>
#include <string_view>

namespace perfora {

inline constexpr char kPathSeparator = '/';

// Folder paths always end with the separator.
std::string with_trailing_separator(std::string path);

// A path taken apart into its folder part (through the last separator) and its name part:
// both present, the path is returned unchanged; a folder alone gets its trailing separator; a
// bare name is put into `base` (with a separator added), so with an empty base NC becomes /NC.
std::string normalise_path(std::string_view path, std::string_view base);

// The folder part of a path, through its last separator; empty for a bare name.
std::string folder_part(std::string_view path);
// The name part of a path, after its last separator.
std::string name_part(std::string_view path);

}  // namespace perfora
