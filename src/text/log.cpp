#include "text/log.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace perfora {
namespace {

// A function pointer is lock-free to load and store: logging takes no lock of ours.
std::atomic<LogSink> g_sink{&write_log_to_stderr};

}  // namespace

void log(const LogCategory& category, LogLevel level, std::string_view text) {
    g_sink.load(std::memory_order_acquire)(category, level, text);
}

void set_log_sink(LogSink sink) {
    g_sink.store(sink ? sink : &write_log_to_stderr, std::memory_order_release);
}

void write_log_to_stderr(const LogCategory&, LogLevel level, std::string_view text) {
    if (level == LogLevel::debug) return;
    write_log_line(text);
}

void write_log_line(std::string_view text) {
    std::string line = "perfora: ";
    line.append(text);
    line.push_back('\n');
    // stdio locks the stream for one call: the line goes out whole.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace perfora
