// The DNC server with many lines busy at once: does each line keep the pace it has alone,
// with no overrun and no more slip after XOFF, and how quickly is a request answered while
// the others send? The server runs in this process as perfora-dnc runs it (DncServer, a thread
// a line); every line sends to its own emulator through the emulator's UART model (a 16-byte
// FIFO whose driver never stops: our sender reads XON/XOFF itself) into a 256-byte control
// buffer that executes a little slower than the line runs, so it holds and releases the feed
// all along.
//
//   bench/server_lines_bench.sh [--lines N] [--baud N] [--bytes N]
//
// The emulators run at normal priority: 64 of them at real-time priority starve the server's
// own threads on a machine with fewer cores than lines (PERFORA_BENCH_RT_MACHINES=1 puts them
// there all the same).
// Reported: line use while not held (the emulator's figure), the most slip after an XOFF and
// the overruns, alone and beside the others; the request's answer after its delay (from the
// line's journal: the receive's end plus the delay to the answer's start); the process's CPU
// and its resident memory per line.
// Targets: use beside the others >= 0.98 of alone, 0 overruns, slip no worse than alone, CPU
// under 2 % of a core and RSS under 8 MB a line, the answer within 50 ms of the delay's end.
#include <sched.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "serial/transfer_journal.h"
#include "server/dnc_server.h"
#include "support/machine_harness.h"
#include "support/temp_dir.h"

namespace {

using namespace perfora;
using namespace perfora::testing;
using namespace std::chrono_literals;

constexpr int kRequestDelayMs = 1000;

std::string program(int number, std::size_t bytes) {
    std::string text = "%\r\nO" + std::to_string(number) + "\r\n";
    for (int n = 1; text.size() < bytes; ++n)
        text += "N" + std::to_string(n * 10) + " G1 X" + std::to_string((n * 37 + number) % 500) +
                ".25 Y-" + std::to_string(n % 300) + ".5 F" + std::to_string(800 + number) + "\r\n";
    return text + "M30\r\n%\r\n";
}

long rss_kb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(256, '\n');
    }
    return 0;
}

// The process's own code and the kernel's work for it, apart: on a pseudo-terminal the
// kernel's share is most of it.
double user_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6;
}

double cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The server's own thread runs its events meanwhile, waiting for them rather than spinning:
// its CPU is part of what is measured.
void pump(std::chrono::milliseconds for_how_long) {
    QEventLoop loop;
    QTimer::singleShot(for_how_long, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Result {
    std::vector<double> uses;
    long most_slip = 0;
    long overruns = 0;
    double most_late_ms = 0;  // the latest wake-up of an emulator: the instrument's own error
    double cpu_share = 0;   // of one core, over the sends
    double user_share = 0;  // of that, in the process's own code
    long rss_kb_at_peak = 0;
    long base_rss_kb = 0;
    double answer_late_ms = -1;
    double seconds = 0;
};

Result run(int lines, int baud, std::size_t bytes, bool with_request) {
    TempDir dir;
    const auto config = dir.path() / "conf";
    const auto programs = dir.path() / "nc";
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(programs);
    write_file(config / "dnc.ini",
               "[Tapehouse]\nLastMachine=Line\n[Line]\nCommBaudRate=" + std::to_string(baud) +
                   "\nCommHandshake=0\nCommParity=N\nCommDataBits=8\nCommStopBits=1\n"
                   "WaitForSignal=0\nPunchWait=0\nFileType=0\nDefaultExt=.nc\nDefaultDir=" +
                   programs.string() + "/\nRequestName=O9999\nRequestKeys=PRG=\nRequestDelayMs=" +
                   std::to_string(kRequestDelayMs) + "\n");
    std::string server_ini = "[Server]\nName=bench\n";
    std::vector<std::unique_ptr<EmulatorProcess>> machines;
    const auto add_machine = [&](const std::string& name, std::vector<std::string> extra) {
        std::vector<std::string> args{"--link", (dir.path() / ("link-" + name)).string(),
                                      "--baud", std::to_string(baud), "--frame", "8N1",
                                      "--record", (dir.path() / ("rec-" + name)).string(),
                                      "--report", (dir.path() / ("rep-" + name)).string()};
        args.insert(args.end(), extra.begin(), extra.end());
        machines.push_back(std::make_unique<EmulatorProcess>(args));
        if (!machines.back()->wait_ready()) {
            std::fprintf(stderr, "server_lines_bench: emulator %s did not start\n", name.c_str());
            std::exit(1);
        }
        if (std::getenv("PERFORA_BENCH_RT_MACHINES")) {
            sched_param priority{};
            priority.sched_priority = 30;
            (void)::sched_setscheduler(machines.back()->pid(), SCHED_FIFO, &priority);
        }
        server_ini += "[Line " + name + "]\nFormat=Line\nPort=" +
                      (dir.path() / ("link-" + name)).string() + "\nQueue=at once\n";
    };
    for (int i = 0; i < lines; ++i) {
        const std::string name = "L" + std::to_string(i);
        write_file(programs / (name + ".nc"), program(i, bytes));
        add_machine(name, {"--uart-fifo", "16", "--uart-driver", "none", "--buffer", "256",
                           "--consume", std::to_string(baud / 10 * 8 / 10)});
    }
    if (with_request) {
        write_file(programs / "O4711.nc", program(4711, 2000));
        write_file(dir.path() / "request.nc", "%\r\nO9999 (PRG=4711)\r\nM30\r\n%\r\n");
        add_machine("Q", {});
    }
    write_file(config / "perfora-dnc.ini", server_ini);

    Result result;
    result.base_rss_kb = rss_kb();
    DncServer server({config, dir.path() / "state"});
    server.reload();
    const auto all_listen = [&] {
        for (const auto& s : server.statuses())
            if (s.status != "Waiting For Data") return false;
        return true;
    };
    for (int i = 0; i < 500 && !all_listen(); ++i) pump(20ms);
    const double cpu_before = cpu_seconds();
    const double user_before = user_seconds();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < lines; ++i) {
        const std::string name = "L" + std::to_string(i);
        server.line(name)->queue((programs / (name + ".nc")).string());
    }
    bool requested = false;
    const auto finished = [&] {
        int done = 0;
        for (const auto& s : server.statuses())
            if (s.line != "Q" && s.last_result.starts_with("Finished Sending")) ++done;
        return done == lines;
    };
    while (!finished()) {
        pump(100ms);
        result.rss_kb_at_peak = std::max(result.rss_kb_at_peak, rss_kb());
        // The request goes while every line is busy.
        if (with_request && !requested && clock.elapsed() > 2000) {
            machines.back()->command("punch " + (dir.path() / "request.nc").string());
            requested = true;
        }
        if (clock.elapsed() > 600000) {
            std::fprintf(stderr, "server_lines_bench: the sends did not finish\n");
            std::exit(1);
        }
    }
    result.seconds = clock.elapsed() / 1000.0;
    result.cpu_share = (cpu_seconds() - cpu_before) / result.seconds;
    result.user_share = (user_seconds() - user_before) / result.seconds;
    if (with_request) {
        const std::string journal = read_file(dir.path() / "state" / "lines" / "Q" / "journal.jsonl");
        std::vector<JournalRecord> records;
        std::size_t start = 0;
        while (start < journal.size()) {
            const std::size_t end = journal.find('\n', start);
            if (auto r = parse_journal_record(journal.substr(start, end - start))) records.push_back(*r);
            if (end == std::string::npos) break;
            start = end + 1;
        }
        if (records.size() >= 2) {
            const auto ms = [](const std::string& time) {
                return QDateTime::fromString(QString::fromStdString(time), Qt::ISODateWithMs)
                    .toMSecsSinceEpoch();
            };
            result.answer_late_ms = static_cast<double>(
                ms(records[1].start_time) - ms(records[0].end_time) - kRequestDelayMs);
        }
    }
    server.stop_all();
    for (auto& machine : machines)
        machine->stop();
    for (int i = 0; i < lines; ++i) {
        const std::string name = "L" + std::to_string(i);
        const std::string report = read_file(dir.path() / ("rep-" + name));
        if (read_file(dir.path() / ("rec-" + name)) != read_file(programs / (name + ".nc"))) {
            std::fprintf(stderr, "server_lines_bench: %s did not arrive whole\n", name.c_str());
            std::exit(1);
        }
        result.uses.push_back(json_number(report, "line_utilisation_unheld").value_or(0));
        result.most_slip = std::max<long>(result.most_slip, static_cast<long>(json_number(report, "max_slip").value_or(0)));
        result.overruns += static_cast<long>(json_number(report, "overruns").value_or(0));
        result.most_late_ms =
            std::max(result.most_late_ms, json_number(report, "max_wake_late_ms").value_or(0));
    }
    return result;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int lines = 64;
    int baud = 19200;
    std::size_t bytes = 20000;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const long value = std::atol(argv[i + 1]);
        if (key == "--lines") lines = static_cast<int>(std::max(1L, value));
        else if (key == "--baud") baud = static_cast<int>(value);
        else if (key == "--bytes") bytes = static_cast<std::size_t>(std::max(1000L, value));
        else {
            std::fprintf(stderr, "usage: server_lines_bench [--lines N] [--baud N] [--bytes N]\n");
            return 2;
        }
    }
    std::printf("== the DNC server: %d lines at %d 8N1, %zu bytes a send\n", lines, baud, bytes);
    const Result alone = run(1, baud, bytes, false);
    std::printf("alone:   use %.4f, most slip %ld, overruns %ld, %.1f s, CPU %.1f %% of one core\n",
                alone.uses[0], alone.most_slip, alone.overruns, alone.seconds,
                100 * alone.cpu_share);
    const Result many = run(lines, baud, bytes, true);
    const auto [low, high] = std::minmax_element(many.uses.begin(), many.uses.end());
    std::printf("%d lines: use median %.4f (lowest %.4f, highest %.4f) = %.3f of alone at the "
                "lowest; most slip %ld, overruns %ld, %.1f s (emulators late by up to %.1f ms, "
                "alone %.1f ms)\n",
                lines, median(many.uses), *low, *high, *low / alone.uses[0], many.most_slip,
                many.overruns, many.seconds, many.most_late_ms, alone.most_late_ms);
    std::printf("server:  CPU %.1f %% of one core (%.3f %% a line; in its own code %.3f %% a "
                "line, alone %.1f %%), RSS %ld kB at the peak, %.0f kB a line over the empty "
                "process\n",
                100 * many.cpu_share, 100 * many.cpu_share / lines,
                100 * many.user_share / lines, 100 * alone.user_share, many.rss_kb_at_peak,
                static_cast<double>(many.rss_kb_at_peak - many.base_rss_kb) / (lines + 1));
    std::printf("request: answered %.0f ms after its delay's end, with %d lines sending\n",
                many.answer_late_ms, lines);
    return 0;
}
