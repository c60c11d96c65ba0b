// A large program opened from its file, as the window and the CLI open one: the first screen,
// the complete index, a jump to the middle, a find near the end, every line read in order (what
// a send reads), and the peak RSS. Run by hand on generated programs (never committed):
//   bench/make_large_program.py /tmp/p1g.nc 1024
//   build/bench/large_program_bench /tmp/p1g.nc [/tmp/p4g.nc ...]
// The whole CLI (dry-run, send's first byte, its RSS) is measured by bench/large_program_bench.sh.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>

#include "text/large_program_text.h"

namespace {

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long peak_rss_mb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROGRAM...\n", argv[0]);
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const auto program = perfora::open_large_program(argv[i]);
        // A screen of a tablet: some forty lines.
        program->wait_for_line(40);
        std::size_t screen_bytes = 0;
        for (int n = 1; n <= 40; ++n) screen_bytes += program->line(n).size();
        const double first_screen = since(start);
        program->wait_for_index();
        const double indexed = since(start);
        const int lines = program->line_count();

        auto t = std::chrono::steady_clock::now();
        std::size_t middle_bytes = 0;
        for (int n = lines / 2; n < lines / 2 + 40; ++n) middle_bytes += program->line(n).size();
        const double jump = since(t);

        t = std::chrono::steady_clock::now();
        std::atomic<bool> stop{false};
        const int found = program->find(1, "T17", [](std::string_view) { return true; }, true,
                                        stop, {});
        const double find = since(t);

        t = std::chrono::steady_clock::now();
        std::size_t all_bytes = 0;
        for (int n = 1; n <= lines; ++n) all_bytes += program->line(n).size();
        const double read_all = since(t);

        std::printf(
            "%s: %.0f MB, %d lines; first screen %.3f s, index complete %.2f s, jump to N/2 "
            "%.4f s, find near the end %.2f s (line %d), every line in order %.2f s; peak RSS "
            "%ld MB (%zu %zu %zu)\n",
            argv[i], static_cast<double>(program->size_bytes()) / (1 << 20), lines, first_screen,
            indexed, jump, find, found, read_all, peak_rss_mb(), screen_bytes, middle_bytes,
            all_bytes);
    }
    return 0;
}
