/*
 * Parses the command line and hands it to run(), whose status becomes the exit code; help exits
 * with 0 and unusable options with 2.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "machine-emulator/main_loop.h"
#include "machine-emulator/options.h"

int main(int argc, char** argv) {
    using namespace perfora::machine;
    const ParsedOptions parsed = parse_options(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.help) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    if (!parsed.options) {
        std::fprintf(stderr, "perfora-machine: %s\n\n%s", parsed.error.c_str(), usage().c_str());
        return 2;
    }
    return run(*parsed.options);
}
