// Many machine lines at once, each on its own thread with its own event loop, port and journal,
// on emulators at the far end of real pseudo-terminals: what goes wrong on one line stays on
// that line.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QThread>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "line_runner.h"
#include "serial/transfer_journal.h"
#include "support/temp_dir.h"
#include "text/sha256.h"

namespace perfora {
namespace {

using namespace std::chrono_literals;
using testing::EmulatorProcess;
using testing::LinePlan;
using testing::TempDir;
using testing::numbered_lines;
using testing::recorded_bytes;
using testing::run_line;
using testing::wire_of;
using testing::read_file;
using testing::write_file;

// Runs ten machine lines at once and checks each against what its own emulator recorded and, in
// most cases, its own journal. The plans are filled in and all emulators brought up before the
// first thread starts run_line on its plan. While the lines run, the test thread disturbs two of
// the machines. Apart from the done flag a plan's results are plain members, so they may be read
// only after its thread has been joined.
constexpr int kBaud = 38400;

TEST(ManyLines, eightSendsAndTwoReceivesRunSideBySideAndAFaultStaysOnItsLine) {
    TempDir dir;
    std::vector<std::unique_ptr<LinePlan>> plans;
    const auto add = [&](LinePlan::Kind kind, int lines) {
        auto plan = std::make_unique<LinePlan>();
        plan->kind = kind;
        plan->name = "Line " + std::to_string(plans.size() + 1);
        plan->folder = dir.file("line" + std::to_string(plans.size() + 1));
        std::filesystem::create_directories(plan->folder);
        plan->program = numbered_lines(lines, static_cast<int>(plans.size()));
        plan->baud = kBaud;
        plans.push_back(std::move(plan));
    };
    // The order matters: the held and the lost plan are picked out below by their indexes 5 and 6.
    for (int n = 0; n < 5; ++n)
        add(LinePlan::Kind::kSend, 250);
    add(LinePlan::Kind::kHeld, 250);
    add(LinePlan::Kind::kLost, 400);
    add(LinePlan::Kind::kEndlessFilter, 50);
    add(LinePlan::Kind::kReceive, 120);
    add(LinePlan::Kind::kReceive, 150);

    const std::string baud = std::to_string(kBaud);
    for (auto& plan : plans) {
        std::vector<std::string> args{"--link", (plan->folder / "link").string(), "--baud", baud,
                                      "--frame", "8N1", "--record",
                                      (plan->folder / "got.bin").string()};
        if (plan->kind == LinePlan::Kind::kReceive) {
            // The end mark is the last byte: what a control sends after it is no part of the
            // program.
            std::string punched = wire_of(plan->program);
            punched.resize(punched.size() - 2);
            write_file(plan->folder / "punch.nc", punched);
            args.insert(args.end(), {"--punch", (plan->folder / "punch.nc").string(),
                                     "--punch-after", "800"});
        } else if (plan->kind == LinePlan::Kind::kSend) {
            // A control that executes slower than the line runs: it holds and releases the
            // feed all along.
            args.insert(args.end(), {"--buffer", "2048", "--xoff-at", "512", "--xon-at", "128",
                                     "--consume", "2500"});
        } else {
            // A program line takes at most 31 bytes on the wire, so even the 400-line program
            // stays under 13 kB and fits this buffer whole; the held line's pause comes from the
            // xoff command below.
            args.insert(args.end(), {"--buffer", "65536"});
        }
        if (plan->kind == LinePlan::Kind::kEndlessFilter) {
            write_file(plan->folder / "endless.lua", "while true do end\n");
        }
        plan->machine = std::make_unique<EmulatorProcess>(args);
        // run_line opens the link, so the emulator must be ready first; a failure here leaves the
        // test while no thread is running.
        ASSERT_TRUE(plan->machine->wait_ready()) << plan->name;
    }

    std::vector<std::unique_ptr<QThread>> threads;
    for (auto& plan : plans) {
        LinePlan* p = plan.get();
        threads.emplace_back(QThread::create([p] { run_line(*p); }));
        threads.back()->start();
    }

    // The machine of the held line stops the feed for three seconds part-way; the lost line's
    // machine is unplugged part-way.
    LinePlan& held = *plans[5];
    LinePlan& lost = *plans[6];
    // recorded_bytes gives 0 while the file is absent, so the poll simply goes on. The 250-line
    // program is over 6000 bytes, so at 2000 most of it is still to come.
    ASSERT_TRUE(testing::eventually([&] { return recorded_bytes(held.folder / "got.bin") >= 2000; },
                                    20s));
    held.machine->command("xoff");
    ASSERT_TRUE(testing::eventually([&] { return recorded_bytes(lost.folder / "got.bin") >= 3000; },
                                    20s));
    lost.machine->signal(SIGKILL);
    // Counted from after the kill, so the held line also waits while the lost line gets to 3000
    // bytes. The 2500 ms asked of held_ms below leaves room for timing.
    std::this_thread::sleep_for(3s);
    held.machine->command("xon");

    for (auto& thread : threads)
        ASSERT_TRUE(thread->wait(QDeadlineTimer(90s)));

    for (auto& plan : plans) {
        SCOPED_TRACE(plan->name);
        ASSERT_TRUE(plan->done);
        if (plan->kind != LinePlan::Kind::kLost) plan->machine->stop();
        const std::string got = read_file(plan->folder / "got.bin");
        const std::vector<JournalRecord> journal =
            TransferJournal(plan->folder.string() + "/").read_all();
        switch (plan->kind) {
            case LinePlan::Kind::kSend:
            case LinePlan::Kind::kHeld:
                EXPECT_EQ(plan->status, "Finished Sending");
                EXPECT_TRUE(got == wire_of(plan->program))
                    << got.size() << " of " << wire_of(plan->program).size() << " bytes";
                ASSERT_EQ(journal.size(), 1u);
                EXPECT_EQ(journal[0].result, "Finished Sending");
                EXPECT_EQ(journal[0].wire_sha256, sha256_hex(got));
                if (plan->kind == LinePlan::Kind::kHeld) EXPECT_GE(journal[0].held_ms, 2500);
                break;
            case LinePlan::Kind::kLost:
                // rfind with position 0 tests for a prefix; the line number after it depends on
                // when the kill struck.
                EXPECT_EQ(plan->status.rfind("Serial Port Lost: Comm 1 at line ", 0), 0u)
                    << plan->status;
                // What the machine took is the program's beginning, nothing else.
                EXPECT_GE(got.size(), 3000u);
                EXPECT_EQ(wire_of(plan->program).substr(0, got.size()), got);
                ASSERT_EQ(journal.size(), 1u);
                EXPECT_EQ(journal[0].result, plan->status);
                break;
            case LinePlan::Kind::kEndlessFilter:
                EXPECT_NE(plan->error.find("the script ran longer than 1 s"), std::string::npos)
                    << plan->error;
                // The error handler in run_line stores the message in plan.error and hands the
                // same text to unexpected_error, so the two must agree. Nothing reached the
                // machine, as the filter never returned.
                EXPECT_EQ(plan->status, plan->error);
                EXPECT_EQ(got, "");
                break;
            case LinePlan::Kind::kReceive:
                EXPECT_EQ(plan->status, "Finished Receiving");
                EXPECT_EQ(plan->received, plan->program)
                    << plan->received.size() << " lines of " << plan->program.size() << ", last "
                    << (plan->received.empty() ? "" : plan->received.back());
                ASSERT_EQ(journal.size(), 1u);
                EXPECT_EQ(journal[0].result, "Finished Receiving");
                break;
        }
    }
}

}  // namespace
}  // namespace perfora
