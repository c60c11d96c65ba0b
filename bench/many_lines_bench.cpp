// Machine lines side by side: does a line keep its pace while other lines of the same process
// run beside it, one of them held for seconds, one losing its port, one running a filter that
// never ends? Each line runs on a thread of its own with its own event loop and port, sending to
// its own emulator through the emulator's UART model; the emulator reports the line's use while
// the machine did not hold the feed. First the line alone, then five such lines beside the
// three faulty ones and two receives, in the same run of this program.
//
//   bench/many_lines_bench.sh [--baud N] [--bytes N] [--runs N] [--plain N] [--faults MASK]
//     --plain N      plain sends beside one another (5)
//     --faults MASK  what goes beside them: 1 a held line, 2 a lost port, 4 a runaway filter,
//                    8 two receives (15, all; 0 none)
//
// The script runs build/bench/many_lines_bench with the pseudo-terminals' kernel workers at
// real-time priority where it may (root), as the line benchmark does: the emulators are the
// instrument, and they are put at real-time priority too, so that what they count as time
// lost is the senders', not their own late wake-ups (reported as "emulator late").
//
// Target: every line's use beside the others within 2 % of its use alone.
#include <sched.h>
#include <signal.h>

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "line_runner.h"
#include "support/temp_dir.h"

namespace {

using namespace perfora;
using namespace perfora::testing;

struct Options {
    int baud = 115200;
    int lines = 1500;  // about 45 KB
    int runs = 3;
    int plain = 5;      // plain sends beside one another
    // What goes beside them: 1 a held line, 2 a line that loses its port, 4 one whose filter
    // never ends, 8 two receives.
    int faults = 15;
};

std::vector<std::string> machine_args(const LinePlan& plan, const std::string& report) {
    std::vector<std::string> args{"--link",   (plan.folder / "link").string(),
                                  "--baud",   std::to_string(plan.baud),
                                  "--frame",  "8N1",
                                  "--record", (plan.folder / "got.bin").string(),
                                  "--report", report};
    switch (plan.kind) {
        case LinePlan::Kind::kSend:
            // As the line benchmark measures it: a 16-byte UART FIFO whose driver never stops
            // (ours reads XON/XOFF itself), and a control that executes a little slower than
            // the line runs, so that it holds and releases the feed all along.
            args.insert(args.end(), {"--uart-fifo", "16", "--uart-driver", "none", "--buffer",
                                     "256", "--consume",
                                     std::to_string(plan.baud / 10 * 8 / 10),
                                     "--exit-after-idle", "1500"});
            break;
        case LinePlan::Kind::kReceive:
            args.insert(args.end(), {"--punch", (plan.folder / "punch.nc").string(),
                                     "--punch-after", "800"});
            break;
        default:
            args.insert(args.end(), {"--buffer", "65536"});
            break;
    }
    return args;
}

struct Measured {
    std::vector<double> uses;  // every plain send's line use while not held
    double most_late_ms = 0;   // the latest wake-up of any of their emulators
};

// Runs the plans side by side.
Measured run_side_by_side(std::vector<std::unique_ptr<LinePlan>>& plans) {
    for (auto& plan : plans) {
        std::filesystem::remove_all(plan->folder);
        std::filesystem::create_directories(plan->folder);
        if (plan->kind == LinePlan::Kind::kReceive) {
            std::string punched = wire_of(plan->program);
            punched.resize(punched.size() - 2);
            write_file(plan->folder / "punch.nc", punched);
        }
        if (plan->kind == LinePlan::Kind::kEndlessFilter) {
            write_file(plan->folder / "endless.lua", "while true do end\n");
        }
        plan->done = false;
        plan->machine = std::make_unique<EmulatorProcess>(
            machine_args(*plan, (plan->folder / "report.json").string()));
        if (!plan->machine->wait_ready()) {
            std::fprintf(stderr, "many_lines_bench: the emulator of %s did not start\n",
                         plan->name.c_str());
            std::exit(1);
        }
        sched_param priority{};
        priority.sched_priority = 30;
        // Only where it may; the report's lateness says how well the instrument kept time.
        (void)::sched_setscheduler(plan->machine->pid(), SCHED_FIFO, &priority);
    }
    std::vector<std::unique_ptr<QThread>> threads;
    for (auto& plan : plans) {
        LinePlan* p = plan.get();
        threads.emplace_back(QThread::create([p] { run_line(*p); }));
        threads.back()->start();
    }
    for (auto& plan : plans) {
        if (plan->kind == LinePlan::Kind::kHeld) {
            eventually([&] { return recorded_bytes(plan->folder / "got.bin") >= 2000; }, 30s);
            plan->machine->command("xoff");
            std::thread([m = plan->machine.get()] {
                std::this_thread::sleep_for(3s);
                m->command("xon");
            }).detach();
        } else if (plan->kind == LinePlan::Kind::kLost) {
            eventually([&] { return recorded_bytes(plan->folder / "got.bin") >= 3000; }, 30s);
            plan->machine->signal(SIGKILL);
        }
    }
    for (auto& thread : threads)
        thread->wait();
    // The held line's machine is let go before its emulator is asked to end.
    std::this_thread::sleep_for(3500ms);
    Measured measured;
    for (auto& plan : plans) {
        if (plan->kind != LinePlan::Kind::kLost) plan->machine->stop();
        if (plan->kind != LinePlan::Kind::kSend) continue;
        const std::string report = read_file(plan->folder / "report.json");
        const std::string got = read_file(plan->folder / "got.bin");
        if (got != wire_of(plan->program) || plan->status != "Finished Sending") {
            std::fprintf(stderr, "many_lines_bench: %s did not arrive whole (%s)\n",
                         plan->name.c_str(), plan->status.c_str());
            std::exit(1);
        }
        measured.uses.push_back(json_number(report, "line_utilisation_unheld").value_or(0));
        measured.most_late_ms =
            std::max(measured.most_late_ms, json_number(report, "max_wake_late_ms").value_or(0));
    }
    return measured;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (key == "--baud") {
            options.baud = value;
        } else if (key == "--bytes") {
            options.lines = std::max(10, value / 30);
        } else if (key == "--runs") {
            options.runs = std::max(1, value);
        } else if (key == "--plain") {
            options.plain = std::max(1, value);
        } else if (key == "--faults") {
            options.faults = value;
        } else {
            std::fprintf(stderr, "usage: many_lines_bench [--baud N] [--bytes N] [--runs N] "
                                 "[--plain N] [--faults MASK]\n");
            return 2;
        }
    }
    TempDir dir;
    const auto make = [&](LinePlan::Kind kind, int lines, int index) {
        auto plan = std::make_unique<LinePlan>();
        plan->kind = kind;
        plan->name = "line " + std::to_string(index);
        plan->folder = dir.file("line" + std::to_string(index));
        plan->baud = options.baud;
        plan->program = numbered_lines(lines, index);
        return plan;
    };
    std::printf("== machine lines at %d 8N1, %d lines (%zu bytes) a send, %d runs\n", options.baud,
                options.lines, wire_of(numbered_lines(options.lines, 0)).size(), options.runs);
    std::printf("   line use while not held, as the emulator measured it\n");
    std::vector<double> alone;
    std::vector<double> beside;
    for (int run = 0; run < options.runs; ++run) {
        std::vector<std::unique_ptr<LinePlan>> solo;
        solo.push_back(make(LinePlan::Kind::kSend, options.lines, 1));
        const Measured one = run_side_by_side(solo);
        const auto& use = one.uses;
        alone.insert(alone.end(), use.begin(), use.end());

        std::vector<std::unique_ptr<LinePlan>> many;
        int index = 0;
        for (int n = 1; n <= options.plain; ++n)
            many.push_back(make(LinePlan::Kind::kSend, options.lines, ++index));
        if (options.faults & 1) many.push_back(make(LinePlan::Kind::kHeld, options.lines, ++index));
        if (options.faults & 2) many.push_back(make(LinePlan::Kind::kLost, options.lines, ++index));
        if (options.faults & 4) many.push_back(make(LinePlan::Kind::kEndlessFilter, 50, ++index));
        if (options.faults & 8) {
            many.push_back(make(LinePlan::Kind::kReceive, 400, ++index));
            many.push_back(make(LinePlan::Kind::kReceive, 400, ++index));
        }
        const Measured side = run_side_by_side(many);
        const auto& uses = side.uses;
        std::printf("run %d: alone %.4f (emulator late %.1f ms); beside the others:", run + 1,
                    use.empty() ? 0 : use[0], one.most_late_ms);
        for (const double u : uses)
            std::printf(" %.4f", u);
        std::printf(" (emulators late %.1f ms at most)\n", side.most_late_ms);
        beside.insert(beside.end(), uses.begin(), uses.end());
    }
    const double solo = median(alone);
    const double worst = beside.empty() ? 0 : *std::min_element(beside.begin(), beside.end());
    std::printf("alone: median %.4f; beside the others: median %.4f, worst %.4f (%.2f %% of alone)\n",
                solo, median(beside), worst, solo > 0 ? 100.0 * worst / solo : 0.0);
    return 0;
}
