#pragma once

#include <iosfwd>
#include <string>

namespace perfora {

// Prints what a Mazatrol file holds, as the window shows it on a double tap: one line of
// output per line of the description. A file that is no Mazatrol file is said to be none on
// `err`, with exit code 1.
int run_describe_command(const std::string& path, std::ostream& out, std::ostream& err);

}  // namespace perfora
