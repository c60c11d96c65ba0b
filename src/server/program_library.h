#pragma once

#include <string>
#include <string_view>

namespace perfora {

// What became of a program the control punched into a line's incoming folder.
struct KeptProgram {
    std::string path;       // the file that holds it
    bool new_file = false;  // false: the newest file of that name already held these bytes
};

// Keeps a punched program in the line's incoming folder (made when missing) under `name`, the
// program's own name: a program of that name that is there already stays as it is and this
// one becomes its next revision beside it (O1234.rev2.NC), unless the newest of them holds
// the very same bytes, which is then the answer. Never over another file. Raises FileError.
KeptProgram keep_in_library(const std::string& folder, const std::string& name,
                            std::string_view content);

}  // namespace perfora
