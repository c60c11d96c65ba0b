#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "terminal/restart_plan.h"
#include "terminal/tool_changes.h"

namespace perfora {
namespace {

// A 100 MB machining-centre program held in memory: a tool change every 200 000 lines, cuts
// in between. Reading the editor's lines is not what is measured here.
const std::vector<std::string>& big_program() {
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> out = {"%", "O9000 (BIG)", "G21 G17 G40 G49 G80 G90"};
        std::size_t size = 0;
        char line[96];
        int tool = 1;
        for (int n = 0; size < 100'000'000; ++n) {
            if (n % 200'000 == 0) {
                out.push_back("G91 G28 Z0. M05");
                std::snprintf(line, sizeof line, "T%d M06 (TOOL %d)", tool, tool);
                out.push_back(line);
                std::snprintf(line, sizeof line, "G54 G90 G0 X0 Y0 S%d M3", 1000 + tool);
                out.push_back(line);
                ++tool;
            }
            std::snprintf(line, sizeof line, "G1 X%.4f Y%.4f Z-1.0 F500.", (n % 2000) / 10.0,
                          (n % 1700) / 10.0);
            out.push_back(line);
            size += out.back().size() + 2;
        }
        out.push_back("M30");
        out.push_back("%");
        return out;
    }();
    return lines;
}

ProgramLines program() {
    const auto& lines = big_program();
    return {static_cast<int>(lines.size()),
            [&lines](int n) { return lines[static_cast<std::size_t>(n - 1)]; }};
}

// What opening the list costs: one reading of the whole program.
void tool_change_list_100mb(benchmark::State& state) {
    const ProgramLines p = program();
    for (auto _ : state)
        benchmark::DoNotOptimize(find_tool_changes(p));
}

// The worst place to plan a restart: the last tool change, near the end.
void plan_at_last_tool_change_100mb(benchmark::State& state) {
    const ProgramLines p = program();
    const int line = find_tool_changes(p).changes.back().line;
    for (auto _ : state)
        benchmark::DoNotOptimize(plan_restart(p, line));
}

BENCHMARK(tool_change_list_100mb)->Unit(benchmark::kMillisecond);
BENCHMARK(plan_at_last_tool_change_100mb)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace perfora
