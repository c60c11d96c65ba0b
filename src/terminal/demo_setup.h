#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace perfora {

// "Try it with the built-in machine emulator": the demo that ships with the program, put into
// a user data folder that has no settings yet, and the emulator that plays the machine on its
// line. Everything lives in the data folder's demo/, so that it goes with the folder.

// share/perfora/demo beside the program's folder (an installation under /usr) or inside it
// (the build folder); empty when neither holds the demo's dnc.ini.
std::filesystem::path find_demo_folder(const std::filesystem::path& program_path);

// perfora-machine beside the program (an installation), or in its tools/ (the build folder);
// empty when there is none.
std::filesystem::path find_emulator(const std::filesystem::path& program_path);

// The demo's line: the emulator's end of it is made there, the demo formats' ports open it.
std::string demo_link_path(const std::string& user_data_folder);

// The emulator as the demo's machine: a control with a 256-byte buffer that runs 400
// characters a second, so that XON/XOFF holds and releases the feed as on the shop floor.
std::vector<std::string> demo_emulator_arguments(const std::string& user_data_folder);

// Copies the demo's programs into the data folder's demo/programs/ and writes the data
// folder's dnc.ini from the demo's, its formats pointing there. Never over a dnc.ini that
// exists: false, with the reason in `error`, and then nothing is written.
bool set_up_demo(const std::filesystem::path& demo_folder, const std::string& user_data_folder,
                 std::string& error);

// The format's port opens the demo's line: the window starts the emulator before it opens.
bool is_demo_line(const std::string& port_address, const std::string& user_data_folder);

}  // namespace perfora
