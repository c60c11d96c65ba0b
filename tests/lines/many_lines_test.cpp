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

#include "qt/qt_event_loop.h"
#include "qt/qt_serial_port.h"
#include "script/script_host.h"
#include "serial/transfer_journal.h"
#include "text/sha256.h"
#include "support/machine_harness.h"
#include "support/temp_dir.h"
#include "terminal/machine_line.h"

namespace perfora {
namespace {

using namespace std::chrono_literals;
using testing::EmulatorProcess;
using testing::TempDir;
using testing::read_file;
using testing::write_file;

constexpr int kBaud = 38400;

std::vector<std::string> numbered_lines(int count, int seed) {
    std::vector<std::string> lines{"%", "O" + std::to_string(1000 + seed)};
    for (int n = 1; n <= count; ++n) {
        lines.push_back("N" + std::to_string(n * 10) + " G1 X" + std::to_string((n * 37 + seed) % 500) +
                        ".25 Y-" + std::to_string((n * 11) % 300) + ".5 F" +
                        std::to_string(800 + seed));
    }
    lines.push_back("M30");
    lines.push_back("%");
    return lines;
}

std::string wire_of(const std::vector<std::string>& lines) {
    std::string wire;
    for (const auto& line : lines)
        wire += line + "\r\n";
    return wire;
}

std::size_t recorded_bytes(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
}

// What one line is to do, and what came of it.
struct LinePlan {
    enum class Kind { kSend, kHeld, kLost, kEndlessFilter, kReceive };
    Kind kind = Kind::kSend;
    std::string name;
    std::filesystem::path folder;
    std::vector<std::string> program;  // sent, or punched by the machine
    std::unique_ptr<EmulatorProcess> machine;
    // Filled in by the line's thread.
    std::string status;
    std::string error;
    std::vector<std::string> received;
    std::atomic<bool> done{false};
};

// The line's whole life on its own thread: its loop, its port and its engine are made there
// and die there.
void run_line(LinePlan& plan) {
    QtEventLoop loop;
    std::string link = (plan.folder / "link").string();
    QtSerialPort port([link](int) { return link; });
    MachineLine::Setup setup;
    setup.name = plan.name;
    setup.live.baud_rate = kBaud;
    setup.live.data_bits = 8;
    setup.live.parity = 'N';
    setup.live.stop_bits = 1;
    setup.live.handshake = Handshake::kXonXoff;
    setup.journal_folder = plan.folder.string() + "/";
    setup.port_name = link;
    if (plan.kind == LinePlan::Kind::kEndlessFilter) {
        setup.live.output_filter = (plan.folder / "endless.lua").string();
    }
    MachineLine line(loop, port, setup);
    loop.set_error_handler([&](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            plan.error = e.what();
            line.unexpected_error(e.what());
        }
    });
    // A runaway filter is ended sooner than at the window's five seconds.
    line.scripts().engine().watch().set_run_limit_ms(1000);
    const auto started = std::chrono::steady_clock::now();
    const auto patience = 60s;
    if (plan.kind == LinePlan::Kind::kReceive) {
        line.receive();
        while (line.status() != "Finished Receiving" && line.busy() &&
               std::chrono::steady_clock::now() - started < patience) {
            loop.wait_for_events(20);
        }
        plan.received = line.lines();
    } else {
        line.load_program(plan.program);
        line.send();
        // A lost port leaves the buttons held until Reset: the send is over once its loop is.
        while (line.engine().line_loop_running() && plan.error.empty() &&
               std::chrono::steady_clock::now() - started < patience) {
            loop.wait_for_events(20);
        }
    }
    plan.status = line.status();
    plan.done = true;
}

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
        plans.push_back(std::move(plan));
    };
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
            args.insert(args.end(), {"--buffer", "65536"});
        }
        if (plan->kind == LinePlan::Kind::kEndlessFilter) {
            write_file(plan->folder / "endless.lua", "while true do end\n");
        }
        plan->machine = std::make_unique<EmulatorProcess>(args);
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
    ASSERT_TRUE(testing::eventually([&] { return recorded_bytes(held.folder / "got.bin") >= 2000; },
                                    20s));
    held.machine->command("xoff");
    ASSERT_TRUE(testing::eventually([&] { return recorded_bytes(lost.folder / "got.bin") >= 3000; },
                                    20s));
    lost.machine->signal(SIGKILL);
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
