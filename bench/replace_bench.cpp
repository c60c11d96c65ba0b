#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "script/basic_functions.h"
#include "script/script_engine.h"

namespace perfora {
namespace {

// Replace on a whole program's worth of text, a change of length at every second character:
// the case a replacement made in place turns quadratic.
void replace_growing(benchmark::State& state) {
    const std::string path = "/tmp/perfora_replace_bench.lua";
    {
        std::ofstream(path) << "local r = Replace(string.rep('ab', " << state.range(0) / 2
                            << "), 'a', 'xyz')\n";
    }
    ScriptEngine engine;
    engine.watch().set_run_limit_ms(600'000);
    add_basic_functions(engine);
    engine.load_file(path);
    for (auto _ : state) engine.run();
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(replace_growing)->Arg(1'600'000)->Arg(6'400'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace perfora
