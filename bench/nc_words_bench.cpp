#include <benchmark/benchmark.h>

#include <string_view>

#include "script/nc_words.h"

namespace perfora {
namespace {

// A typical line of a milling program, as a shop script sees it once per line.
constexpr std::string_view kLine = "N1234 G01 X12.345 Y-6.789 F250.";
// The same line as a CAM system without separators writes it: what add_spaces_s is for.
constexpr std::string_view kPackedLine = "N1234G01X12.345Y-6.789F250.";

void get_value(benchmark::State& state) {
    for (auto _ : state) {
        std::string_view line = kLine;
        benchmark::DoNotOptimize(line);
        benchmark::DoNotOptimize(get_value_s("Y", line));
    }
}

// NumFormat 0: a feed override that changes F250 only; this line's F matches.
void change_v_general(benchmark::State& state) {
    for (auto _ : state) {
        std::string_view line = kLine;
        benchmark::DoNotOptimize(line);
        benchmark::DoNotOptimize(change_v_s("F", 250, 300, 0, line));
    }
}

// NumFormat 301: always write X with an implied 3 decimals.
void change_v_implied(benchmark::State& state) {
    for (auto _ : state) {
        std::string_view line = kLine;
        benchmark::DoNotOptimize(line);
        benchmark::DoNotOptimize(change_v_s("X", 0, 12.5, 301, line));
    }
}

void rotate(benchmark::State& state) {
    for (auto _ : state) {
        std::string_view line = kLine;
        benchmark::DoNotOptimize(line);
        benchmark::DoNotOptimize(rotate_s(30, line));
    }
}

void add_spaces_packed(benchmark::State& state) {
    for (auto _ : state) {
        std::string_view line = kPackedLine;
        benchmark::DoNotOptimize(line);
        benchmark::DoNotOptimize(add_spaces_s(line));
    }
}

void add_spaces_spaced(benchmark::State& state) {
    for (auto _ : state) {
        std::string_view line = kLine;
        benchmark::DoNotOptimize(line);
        benchmark::DoNotOptimize(add_spaces_s(line));
    }
}

BENCHMARK(get_value);
BENCHMARK(change_v_general);
BENCHMARK(change_v_implied);
BENCHMARK(rotate);
BENCHMARK(add_spaces_packed);
BENCHMARK(add_spaces_spaced);

}  // namespace
}  // namespace perfora
