#include <benchmark/benchmark.h>

#include <string_view>

#include "config/expression_evaluator.h"

namespace perfora {
namespace {

void run(benchmark::State& state, std::string_view text) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(evaluate_expression(text));
    }
}

// A value typed into an NC program field.
void nc_value(benchmark::State& state) {
    run(state, "10.5*2");
}

// The short sums that settings fields usually hold.
void settings_field(benchmark::State& state) {
    run(state, "2+1");
}

// A formula a machinist might write for a bolt-hole position.
void nested_functions(benchmark::State& state) {
    run(state, "ROUND(SQRT(SQR(40*COS(30))+SQR(40*SIN(30)))*1000)/1000 + ATAN(TAN(15))^2");
}

BENCHMARK(nc_value);
BENCHMARK(settings_field);
BENCHMARK(nested_functions);

}  // namespace
}  // namespace perfora
