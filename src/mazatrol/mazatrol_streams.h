#pragma once

#include <fstream>
#include <string>

namespace perfora {

// The streams the Mazatrol code reads and writes files through: binary, buffered by the
// library, so a file taken byte by byte costs no system call per byte.

// Opens the file read-only: describing or sending a program never needs to change it, and a
// file on a write-protected stick or share must still go out. Raises FileError with the
// system's reason; a folder is refused the way the text loader refuses it.
std::ifstream open_mazatrol_input(const std::string& path);

// Creates the file, emptying one that is there. Raises FileError with the system's reason.
std::ofstream create_mazatrol_output(const std::string& path);

}  // namespace perfora
