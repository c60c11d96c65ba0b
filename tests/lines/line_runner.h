#pragma once

// Machine lines on threads of their own, each with its own event loop, port and journal, on
// emulators at the far end of real pseudo-terminals: the many-lines test and benchmark share
// how a line is set up and run.

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "qt/qt_event_loop.h"
#include "qt/qt_serial_port.h"
#include "script/script_host.h"
#include "support/machine_harness.h"
#include "terminal/machine_line.h"

namespace perfora::testing {

using namespace std::chrono_literals;

inline std::vector<std::string> numbered_lines(int count, int seed) {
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

inline std::string wire_of(const std::vector<std::string>& lines) {
    std::string wire;
    for (const auto& line : lines)
        wire += line + "\r\n";
    return wire;
}

inline std::size_t recorded_bytes(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
}

// What one line is to do, and what came of it.
struct LinePlan {
    enum class Kind { kSend, kHeld, kLost, kEndlessFilter, kReceive };
    Kind kind = Kind::kSend;
    std::string name;
    std::filesystem::path folder;
    int baud = 38400;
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
inline void run_line(LinePlan& plan) {
    QtEventLoop loop;
    std::string link = (plan.folder / "link").string();
    QtSerialPort port([link](int) { return link; });
    MachineLine::Setup setup;
    setup.name = plan.name;
    setup.live.baud_rate = plan.baud;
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
    const auto patience = 120s;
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

}  // namespace perfora::testing
