#pragma once

#include <string>
#include <string_view>

namespace perfora {

// Writes bytes as a file that did not exist before, whole or not at all: the bytes go to a
// hidden temporary file beside it, are synced, and are linked in under the name only when no
// file has it (so even a file made by someone else in the meantime is never replaced); the
// folder is synced after. Returns false, writing nothing, when the name is taken. Raises
// FileError when the file cannot be written.
bool write_new_file_atomically(const std::string& path, std::string_view content);

}  // namespace perfora
