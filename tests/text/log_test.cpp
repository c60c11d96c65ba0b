// The diagnostics' seam: what the default writes, where a sink set by a front end gets it.
#include "text/log.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/captured_stderr.h"

namespace perfora {
namespace {

using testing::stderr_of;

// The three upper levels share one expected line, since the default writes neither level nor
// category, just the text between "perfora: " and a line end.
TEST(LogTest, theDefaultWritesEachMessageAsAPerforaLineAndLeavesDebugOut) {
    struct Case {
        LogLevel level;
        std::string written;
    };
    const Case cases[] = {
        {LogLevel::debug, ""},
        {LogLevel::info, "perfora: /dev/pts/3 opened as 8N1\n"},
        {LogLevel::warning, "perfora: /dev/pts/3 opened as 8N1\n"},
        {LogLevel::critical, "perfora: /dev/pts/3 opened as 8N1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.level));
        EXPECT_EQ(stderr_of([&] { log(kPortLog, c.level, "/dev/pts/3 opened as 8N1"); }),
                  c.written);
    }
}

// Owns copies of its strings: the sink gets the text as a view, which need not outlive the call
// that carries it.
struct Recorded {
    std::string category;
    LogLevel level;
    std::string text;
};
// The sink is a plain function, so what it gathers stands here; the mutex guards the vector when
// several threads log at once.
std::mutex g_recorded_mutex;
std::vector<Recorded> g_recorded;

void record(const LogCategory& category, LogLevel level, std::string_view text) {
    const std::lock_guard lock(g_recorded_mutex);
    g_recorded.push_back({std::string(category.name), level, std::string(text)});
}

TEST(LogTest, aSinkSetGetsEveryMessageWithItsCategoryUntilTheDefaultIsBack) {
    // The vector outlives a test, and the counts of 2 below hold only from an empty start.
    g_recorded.clear();
    set_log_sink(&record);
    const std::string written = stderr_of([] {
        log(kScriptLog, LogLevel::critical, "unprotected error in the script engine: x");
        log(kNetworkLog, LogLevel::debug, "tcp://127.0.0.1:4002 connected");
    });
    // A null sink brings the default back. This comes before the ASSERT, which ends the test on
    // failure and would otherwise leave record in place for later tests.
    set_log_sink(nullptr);
    EXPECT_EQ(written, "");
    ASSERT_EQ(g_recorded.size(), 2u);
    EXPECT_EQ(g_recorded[0].category, "perfora.script");
    EXPECT_EQ(g_recorded[0].level, LogLevel::critical);
    EXPECT_EQ(g_recorded[0].text, "unprotected error in the script engine: x");
    EXPECT_EQ(g_recorded[1].category, "perfora.network");
    EXPECT_EQ(g_recorded[1].level, LogLevel::debug);

    EXPECT_EQ(stderr_of([] { log(kScriptLog, LogLevel::warning, "back"); }), "perfora: back\n");
    EXPECT_EQ(g_recorded.size(), 2u);
}

TEST(LogTest, linesFromSeveralThreadsComeOutWhole) {
    constexpr int kThreads = 8;
    constexpr int kLines = 200;
    const std::string written = stderr_of([] {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t] {
                for (int i = 0; i < kLines; ++i) {
                    // Thread and line number make each of the 1600 messages unique, so the set
                    // below cannot merge two of them.
                    log(kPortLog, LogLevel::info,
                        "engine " + std::to_string(t) + " line " + std::to_string(i) +
                            std::string(40, 'x'));
                }
            });
        }
        // Joined while stderr is still being captured, so no line is written after the capture
        // ends.
        for (std::thread& thread : threads) thread.join();
    });
    std::istringstream lines(written);
    std::set<std::string> seen;
    std::string line;
    while (std::getline(lines, line)) seen.insert(line);
    // The order between threads is open, hence a set. Two messages run together lower the count;
    // torn pieces fail the search for the full line below.
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLines));
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kLines; ++i) {
            const std::string expected = "perfora: engine " + std::to_string(t) + " line " +
                                         std::to_string(i) + std::string(40, 'x');
            EXPECT_TRUE(seen.contains(expected)) << expected;
        }
    }
}

}  // namespace
}  // namespace perfora
