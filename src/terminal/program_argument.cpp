#include "terminal/program_argument.h"

#include <filesystem>
#include <memory>

#include "terminal/terminal.h"
#include "text/path_util.h"

namespace perfora {

WindowArguments parse_window_arguments(const std::vector<std::string>& args) {
    WindowArguments parsed;
    // Asked for help, the program answers whatever else the line holds: a usage line is what
    // someone who got the rest wrong needs.
    for (const std::string& arg : args) {
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h") {
            parsed.request = WindowArguments::Request::kHelp;
            return parsed;
        }
        if (arg == "--version") parsed.request = WindowArguments::Request::kVersion;
    }
    if (parsed.request != WindowArguments::Request::kWindow) return parsed;
    bool options_done = false;
    std::vector<std::string> programs;
    for (const std::string& arg : args) {
        if (!options_done && arg == "--") {
            options_done = true;
        } else if (!options_done && arg.starts_with("-")) {
            parsed.error = "unknown option: " + arg + " (usage: perfora [--] [PROGRAM])";
            return parsed;
        } else if (arg.empty()) {
            parsed.error = "an empty program name";
            return parsed;
        } else {
            programs.push_back(arg);
        }
    }
    // One window shows one program: a second one would silently lose the first.
    if (programs.size() > 1) {
        parsed.error = "one program at a time (usage: perfora [--] [PROGRAM])";
        return parsed;
    }
    if (!programs.empty()) parsed.program = programs.front();
    return parsed;
}

std::string window_usage() {
    return "Usage: perfora [OPTION]... [--] [PROGRAM]\n"
           "Perfora Mobile, a DNC terminal for CNC machine tools: the window on the shop-floor\n"
           "tablet or PC that sends NC programs down a machine's serial line and takes in what\n"
           "the control punches out. With PROGRAM (an NC program file) the window starts on it,\n"
           "as a double tap on it in the file list would.\n"
           "\n"
           "Options:\n"
           "  -h, --help      this text\n"
           "  --version       the program's version\n"
           "  --              what follows is a program, even if it begins with '-'\n"
           "Qt's own options (-platform NAME, -display DISPLAY, ...) are taken as well.\n"
           "\n"
           "A second start hands over to the window already running and ends.\n"
           "\n"
           "Environment:\n"
           "  PERFORA_DATA_DIR  the user data folder (dnc.ini and the journal), created if\n"
           "                    missing\n"
           "  QT_LOGGING_RULES  which diagnostics go to standard error (perfora.port,\n"
           "                    perfora.network, perfora.script)\n"
           "\n"
           "Exit status: 0 when the window was closed or handed over, 2 when the command line\n"
           "was refused.\n";
}

namespace {

int index_of_file(const FileBrowser& browser, const std::string& name) {
    const auto& items = browser.items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].kind == kBrowserFile && items[i].text == name) return static_cast<int>(i);
    }
    return -1;
}

// Waits for the first listing after the window is shown; until then the list is empty and
// there is nothing to tap.
struct PendingProgram {
    std::string folder;  // with its trailing separator
    std::string name;
    bool done = false;
};

void open_when_listed(Terminal& terminal, PendingProgram& pending) {
    if (pending.done) return;
    pending.done = true;
    // Something else was listed first (a format chosen in the meantime): the operator has
    // moved on, and a program popping up later would replace what they are looking at.
    if (terminal.folders().current_folder() != pending.folder) return;
    const int index = index_of_file(terminal.browser(), pending.name);
    if (index >= 0) {
        terminal.folders().file_tapped(index);
        terminal.folders().file_double_tapped();
        return;
    }
    if (terminal.live().file_type != FileType::kText) {
        terminal.status_line().show("Not Listed: " + pending.name);
        return;
    }
    // What a double tap's load does: the program, unchanged, and its name in the header.
    terminal.files().load_program(pending.folder + pending.name);
}

}  // namespace

void open_program_argument(Terminal& terminal, const std::string& argument) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path path = fs::absolute(argument, ec).lexically_normal();
    if (!ec && fs::is_directory(path, ec)) {
        terminal.folders().list_folder(with_trailing_separator(path.string()));
        return;
    }
    if (ec || !fs::is_regular_file(path, ec) || !path.has_filename()) {
        terminal.status_line().show("Cannot Open " + argument);
        return;
    }
    auto pending = std::make_shared<PendingProgram>();
    pending->folder = with_trailing_separator(path.parent_path().string());
    pending->name = path.filename().string();
    // Before the first show this only records the folder; the first listing comes from the
    // start-up's own timer, and the program opens in it.
    terminal.folders().list_folder(pending->folder);
    terminal.browser().subscribe([&terminal, pending] { open_when_listed(terminal, *pending); });
    if (terminal.browser().window_shown()) open_when_listed(terminal, *pending);
}

}  // namespace perfora
