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

// perfora-cli in this process, its two streams captured; with `data_dir`, on that folder; with
// `working_folder`, started there as from a shell in it (the folder the test had is back after).
inline CliRun run_cli_captured(std::vector<std::string> args,
                               const std::filesystem::path& data_dir = {},
                               const std::filesystem::path& working_folder = {}) {
    if (!data_dir.empty()) args.insert(args.begin(), {"--data-dir", data_dir.string()});
    std::ostringstream out;
    std::ostringstream err;
    const std::filesystem::path before = std::filesystem::current_path();
    if (!working_folder.empty()) std::filesystem::current_path(working_folder);
    int code = 0;
    try {
        code = run_cli(args, out, err);
    } catch (...) {
        std::filesystem::current_path(before);
        throw;
    }
    std::filesystem::current_path(before);
    return {code, out.str(), err.str()};
}

}  // namespace perfora::testing
