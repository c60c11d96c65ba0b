#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace perfora {

// Exit codes of perfora-cli.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
// A receive that ended by the silence timer, not by an end mark: the program may be cut short.
inline constexpr int kExitEndedBySilence = 3;

// The headless front end: runs one command with its arguments (without the program name) and
// returns the exit code. Output goes to `out`, errors to `err`.
int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace perfora
