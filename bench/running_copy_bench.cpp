// The running copy's cost on a receive: every whole line written to the file as it completes,
// with a sync at most once a second.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "terminal/running_copy.h"

namespace perfora {
namespace {

// Lines a second, against the ~350 lines of this length that 115200 baud carries.
void append_line(benchmark::State& state) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("perfora-running-bench-" + std::to_string(::getpid()));
    const std::string line = "N1234 G01 X123.456 Y-78.9 F250.\r\n";
    RunningCopy copy;
    std::string error;
    if (!copy.start(folder.string() + "/", std::chrono::system_clock::now(), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) copy.append(line);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(line.size()));
    copy.discard();
    std::filesystem::remove_all(folder);
}
BENCHMARK(append_line)->MinTime(3.0);

}  // namespace
}  // namespace perfora
