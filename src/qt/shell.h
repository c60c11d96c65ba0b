#pragma once

#include <string>

namespace perfora {

// Starts a program with one parameter, detached, as the desktop would; a document (not a
// program) is handed to the desktop's opener. Nothing is reported either way. The parameter is
// passed as one argument, not through a shell, so nothing in it can change the command.
void start_program(const std::string& file, const std::string& parameter);

}  // namespace perfora
