// The restart window on big programs, in a real main window offscreen at 1280x800: programs of
// 10 MB and 60 MB in the editor and of 100 MB opened as a large program (sizes in MB as
// arguments, the last one opened large), generated like bench/make_large_program.py's with a
// tool change every 200 000 lines. For the tool-change list and for the set-up at the last
// tool change: how long the window's thread was held before the call returned (the copy of the
// editor's text included), when the list or the box stood there, and the longest gap between
// the ticks of a 10 ms timer meanwhile: how long the window could not paint or take Reset.
//
// Usage: build/bench/restart_window_ui_bench [FOLDER [MB...]]   (default /tmp/perfora-restart)

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "config/product_info.h"
#include "qt/qt_event_loop.h"
#include "terminal/terminal.h"
#include "ui/main_window.h"
#include "ui/restart_scan.h"
#include "ui/restart_window.h"

namespace {

using namespace perfora;

void generate(const std::filesystem::path& path, std::size_t bytes) {
    std::ofstream out(path, std::ios::binary);
    std::string block = "%\r\nO1000 (MOULD FINISH)\r\nG90 G21 G17\r\nT5 M06\r\n";
    std::size_t written = block.size();
    char line[96];
    for (long n = 1; written < bytes; ++n) {
        int size;
        if (n % 200000 == 0) {
            size = std::snprintf(line, sizeof line, "T%ld M06\r\n(TOOL %ld)\r\n", n / 200000 + 5,
                                 n / 200000 + 5);
        } else if (n % 500 == 0) {
            size = std::snprintf(line, sizeof line, "(PASS %ld)\r\n", n / 500);
        } else {
            size = std::snprintf(line, sizeof line, "N%ld G01 X%.3f Y%.3f Z-%.3f F%ld\r\n", n,
                                 (n * 7919 % 200000) / 1000.0, (n * 104729 % 150000) / 1000.0,
                                 (n * 31 % 5000) / 1000.0, 1200 + n % 7 * 100);
        }
        block.append(line, static_cast<std::size_t>(size));
        written += static_cast<std::size_t>(size);
        if (block.size() > (1 << 20)) {
            out << block;
            block.clear();
        }
    }
    out << block << "(NEAR THE END) T17 M06\r\nM30\r\n%\r\n";
}

struct Figures {
    qint64 returned_ms = 0;
    qint64 done_ms = 0;
    qint64 longest_gap_ms = 0;
};

// Calls `start`, then runs the window's events until `done`, timing the loop's ticks.
Figures measure(const std::function<void()>& start, const std::function<bool()>& done) {
    Figures f;
    QElapsedTimer clock;
    QElapsedTimer since_tick;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout,
                     [&] { f.longest_gap_ms = std::max(f.longest_gap_ms, since_tick.restart()); });
    tick.start();
    QApplication::processEvents();
    clock.start();
    since_tick.start();
    start();
    f.returned_ms = clock.elapsed();
    while (!done())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    f.done_ms = clock.elapsed();
    f.longest_gap_ms = std::max(f.longest_gap_ms, since_tick.elapsed());
    return f;
}

void print(const char* what, const Figures& f) {
    std::printf("  %-34s returned after %5lld ms, shown after %5lld ms, longest gap %4lld ms\n",
                what, static_cast<long long>(f.returned_ms), static_cast<long long>(f.done_ms),
                static_cast<long long>(f.longest_gap_ms));
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::filesystem::path dir = argc > 1 ? argv[1] : "/tmp/perfora-restart";
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {10, 60, 100};
    std::filesystem::create_directories(dir);
    // Every size but the last goes into the editor; the last one opens as a large program.
    std::ofstream(dir / "dnc.ini")
        << "[Tapehouse]\nLastMachine=Mill\nLargeProgramMB=" << sizes.back()
        << "\n[Mill]\nCommPort=1\n";
    ProductEnvironment env;
    env.program_path = dir / "perfora";
    env.data_dir_override = dir.string();
    QtEventLoop loop;
    MainWindow window(env, loop);
    window.resize(1280, 800);
    window.terminal().apply_last_format();
    window.show();
    RestartWindow& restart = *window.restart_window();
    for (int mb : sizes) {
        const auto file = dir / ("p" + std::to_string(mb) + ".nc");
        if (!std::filesystem::exists(file)) generate(file, std::size_t(mb) << 20);
        window.terminal().files().load_program(file.string());
        window.terminal().files().wait_for_whole_program();
        QApplication::processEvents();
        const bool large = window.terminal().files().large_program() != nullptr;
        std::printf("%d MB, %d lines, %s:\n", mb, window.terminal().files().line_count(),
                    large ? "large program" : "in the editor");
        print("tool-change list",
              measure([&] { restart.open_list(); },
                      [&] { return !restart.scan().running() && restart.list()->isVisible(); }));
        const int rows = restart.list()->count();
        print(("set-up at the last of " + std::to_string(rows) + " changes").c_str(),
              measure([&] { restart.pick(rows - 1); },
                      [&] { return !restart.scan().running() && restart.box_shown(); }));
        restart.close_all();
    }
    return 0;
}
