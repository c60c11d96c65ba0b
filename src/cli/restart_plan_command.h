#pragma once

#include <iosfwd>
#include <string>

#include "terminal/restart_settings.h"

namespace perfora {

// Prints the set-up block a restart of the program at `line` would send before that line,
// one line each, for checking by hand or by a CAM system. A line that cannot be restarted is
// said on `err` with its reason, exit code 1. The settings are the machine format's.
int run_restart_plan_command(const std::string& path, int line, const RestartSettings& settings,
                             std::ostream& out, std::ostream& err);

}  // namespace perfora
