// The line diff on programs of a shop's largest size: 200 000 lines with a few edits (what an
// operator changes at the control), the same with every line changed, and two programs of the
// same few lines in other orders, where the shortest script is as long as the programs.
// Peak memory is read from the process afterwards: the search keeps two arrays as long as both
// programs together, never one as large as their product.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <random>
#include <string>

#include "text/line_diff.h"

namespace perfora {
namespace {

std::string program(std::size_t lines, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string text = "%\r\nO1234 (BIG PART)\r\n";
    for (std::size_t n = 1; n <= lines; ++n) {
        text += "N" + std::to_string(n * 10) + " G01 X" + std::to_string(random() % 50000 / 100.0) +
                " Y" + std::to_string(random() % 50000 / 100.0) + " F800\r\n";
    }
    return text + "M30\r\n%\r\n";
}

// Ten lines changed, five added and five removed, spread over the program.
std::string edited(const std::string& text) {
    std::vector<std::string_view> lines = split_diff_lines(text);
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i % 20'000 == 100) continue;
        if (i % 20'000 == 5'000) out += "M00 (CHECK)\r\n";
        if (i % 20'000 == 9'000) {
            out += "N1 G01 X0 Y0 F500\r\n";
            continue;
        }
        out += lines[i];
    }
    return out;
}

void report(benchmark::State& state, const std::string& old_text, const std::string& new_text,
            const LineDiffOptions& options = {}) {
    const auto old_lines = split_diff_lines(old_text);
    const auto new_lines = split_diff_lines(new_text);
    std::size_t changes = 0;
    for (auto _ : state) {
        const auto found = diff_lines(old_lines, new_lines, options);
        changes = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["changes"] = static_cast<double>(changes);
    state.counters["lines"] = static_cast<double>(old_lines.size());
    state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void few_edits(benchmark::State& state) {
    const std::string old_text = program(static_cast<std::size_t>(state.range(0)), 1);
    report(state, old_text, edited(old_text));
}

void few_edits_ignoring_line_ends(benchmark::State& state) {
    const std::string old_text = program(static_cast<std::size_t>(state.range(0)), 1);
    std::string new_text = edited(old_text);
    std::erase(new_text, '\r');
    report(state, old_text, new_text, {true});
}

void every_line_changed(benchmark::State& state) {
    report(state, program(static_cast<std::size_t>(state.range(0)), 1),
           program(static_cast<std::size_t>(state.range(0)), 2));
}

void same_lines_reordered(benchmark::State& state) {
    std::mt19937 random(3);
    std::string old_text, new_text;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        old_text += "G01 X" + std::to_string(random() % 40) + "\r\n";
        new_text += "G01 X" + std::to_string(random() % 40) + "\r\n";
    }
    report(state, old_text, new_text);
}

BENCHMARK(few_edits)->Arg(200'000)->Unit(benchmark::kMillisecond);
BENCHMARK(few_edits_ignoring_line_ends)->Arg(200'000)->Unit(benchmark::kMillisecond);
BENCHMARK(every_line_changed)->Arg(200'000)->Unit(benchmark::kMillisecond);
BENCHMARK(same_lines_reordered)->Arg(20'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace perfora
