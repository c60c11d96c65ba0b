// The journal's cost on a transfer: hashing the wire byte by byte as a send writes it, and
// appending one synced record at the end.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "serial/transfer_journal.h"
#include "text/sha256.h"

namespace perfora {
namespace {

// A send hands the hash one byte at a time; bytes a second, against the line's ~11,520 at
// 115200 baud.
void wire_hash_per_byte(benchmark::State& state) {
    const std::string line = "N1234 G01 X123.456 Y-78.9 F250.\r\n";
    for (auto _ : state) {
        Sha256 hash;
        for (int n = 0; n < 1000; ++n) {
            for (const char byte : line)
                hash.update(std::string_view(&byte, 1));
        }
        benchmark::DoNotOptimize(hash.hex_digest());
    }
    state.SetBytesProcessed(state.iterations() * 1000 * static_cast<std::int64_t>(line.size()));
}
BENCHMARK(wire_hash_per_byte);

// A program file fingerprinted at load, in large reads.
void hash_in_blocks(benchmark::State& state) {
    const std::string block(65536, 'G');
    for (auto _ : state) {
        Sha256 hash;
        for (int n = 0; n < 16; ++n)
            hash.update(block);
        benchmark::DoNotOptimize(hash.hex_digest());
    }
    state.SetBytesProcessed(state.iterations() * 16 * 65536);
}
BENCHMARK(hash_in_blocks);

// One record appended and synced, as at the end of every transfer.
void append_record(benchmark::State& state) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("perfora-journal-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const TransferJournal journal(folder.string() + "/");
    JournalRecord r;
    r.start_time = r.end_time = "2026-12-20T10:00:00.000Z";
    r.format = "Mill";
    r.port = "/dev/ttyUSB0";
    r.direction = "send";
    r.file = "/nc/O1234.NC";
    r.file_sha256 = r.wire_sha256 = std::string(64, 'a');
    r.result = "Finished Sending";
    std::string error;
    for (auto _ : state) benchmark::DoNotOptimize(journal.append(r, error));
    std::filesystem::remove_all(folder);
}
BENCHMARK(append_record)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace perfora
