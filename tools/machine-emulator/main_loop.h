#pragma once

#include "machine-emulator/options.h"

namespace perfora::machine {

// Runs the emulator in real time: the pty, stdin commands, signals and the ways to end, around
// a Machine that does the modelling. Returns the process's exit status: 0 for every ordinary
// end (the report is written), 1 when the pty or a file could not be set up or the pty failed.
int run(const Options& options);

}  // namespace perfora::machine
