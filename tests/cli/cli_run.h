#pragma once

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_app.h"

namespace perfora::testing {

struct CliRun {
    int code;
    std::string out;
    std::string err;
};

// perfora-cli in this process, its two streams captured; with `data_dir`, on that folder.
inline CliRun run_cli_captured(std::vector<std::string> args,
                               const std::filesystem::path& data_dir = {}) {
    if (!data_dir.empty()) args.insert(args.begin(), {"--data-dir", data_dir.string()});
    std::ostringstream out;
    std::ostringstream err;
    const int code = run_cli(args, out, err);
    return {code, out.str(), err.str()};
}

}  // namespace perfora::testing
