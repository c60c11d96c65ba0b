#pragma once

#include <string>
#include <vector>

namespace perfora {

class Terminal;

// The window's command line: `perfora [--] [PROGRAM]`. A file manager's "Open With" names one
// program; nothing else is taken but --help and --version, which print and start no window.
struct WindowArguments {
    enum class Request { kWindow, kHelp, kVersion };
    Request request = Request::kWindow;
    std::string program;  // empty when none was named
    std::string error;    // one line when the command line is refused
};

WindowArguments parse_window_arguments(const std::vector<std::string>& args);

// What `perfora --help` prints; help2man writes perfora(1) from it.
std::string window_usage();

// Starts the window on `argument`, a program path from outside; call it after the last format
// is applied and before the window is first shown. The browser's first listing is then of the
// program's folder, and the program is opened there as a double tap on it opens it. A program
// the format's file filter hides is loaded all the same with a text format: the operator named
// it. A folder is only browsed. Anything that is not a folder or a plain file (missing, a fifo,
// a device) is refused with a status line and never opened.
void open_program_argument(Terminal& terminal, const std::string& argument);

}  // namespace perfora
