/*
 * Everything a test sets up lies under one temporary folder, and the line name ties the parts
 * together: add_line() writes a port path into the configuration, and machine() has an emulator
 * link its pseudo-terminal at that same path. start() then builds the server in this process and
 * loads the configuration. From there on the test must wait through pump_until() or the helpers
 * built on it, because a plain sleep would stop the event loop the server depends on. A test that
 * runs the server as a separate process can use the folders, emulators and journal() without
 * calling start().
 */
#pragma once

// A DNC server of the test's own: a configuration folder with a machine format and lines, a
// state folder, emulators at the far end of real pseudo-terminals, and the server run on this
// thread's event loop while the test waits.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "serial/transfer_journal.h"
#include "server/dnc_server.h"
#include "support/machine_harness.h"
#include "support/temp_dir.h"

namespace perfora::testing {

// Lines of a program whose every line is its own: a wrong, lost or doubled line shows.
inline std::string numbered_program(int number, int lines) {
    // The result has `lines` + 4 lines, counting the two percent signs, the O line and M30.
    std::string text = "%\r\nO" + std::to_string(number) + "\r\n";
    // For number 6100 and n = 1 this gives "N10 G1 X137.25 Y-1.5 F6900": 37 + 6100 is 6137, which
    // leaves 137 modulo 500. X and Y come round again in a long program; the N number does not.
    for (int n = 1; n <= lines; ++n)
        text += "N" + std::to_string(n * 10) + " G1 X" + std::to_string((n * 37 + number) % 500) +
                ".25 Y-" + std::to_string(n % 300) + ".5 F" + std::to_string(800 + number) + "\r\n";
    return text + "M30\r\n%\r\n";
}

// The condition is asked before the clock, so one that already holds succeeds without any event
// being handled, and one that comes true in the last round still counts.
inline bool pump_until(const std::function<bool()>& done,
                       std::chrono::milliseconds patience = std::chrono::seconds(60)) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > patience.count()) return false;
        // Returns at once when nothing is pending, which is why each round also sleeps a little
        // instead of spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Delivers what the handlers above have just posted before the condition is asked again.
        QCoreApplication::sendPostedEvents();
        ::usleep(5000);
    }
    return true;
}

class ServerRig {
  public:
    ServerRig() {
        // The folders have to be there before the files are written into them. The file of lines
        // is not written until the first add_line().
        std::filesystem::create_directories(config());
        std::filesystem::create_directories(programs());
        write_file(config() / "dnc.ini",
                   "[Tapehouse]\r\nLastMachine=Mill\r\n\r\n"
                   "[Mill]\r\nCommPort=1\r\nCommBaudRate=38400\r\nCommHandshake=0\r\n"
                   "CommParity=N\r\nCommDataBits=8\r\nCommStopBits=1\r\nWaitForSignal=0\r\n"
                   "PunchWait=0\r\nDefaultDir=" + programs().string() + "/\r\nSelectStart=0\r\n"
                   "DefaultExt=.nc\r\nFileType=0\r\nAfterReceiveTimer=0\r\nStripBlankLines=0\r\n"
                   "AfterString=\r\nRequestName=O9999\r\nRequestKeys=PRG=|REQ\r\n"
                   "RequestDelayMs=300\r\n\r\n"
                   "[Looping]\r\nCommBaudRate=38400\r\nCommHandshake=0\r\nCommParity=N\r\n"
                   "CommDataBits=8\r\nCommStopBits=1\r\nWaitForSignal=0\r\nFileType=0\r\n"
                   "DefaultDir=" + programs().string() + "/\r\nOutputFilter=" + file("endless.lua").string() + "\r\n");
        // The [Looping] format names this script as its output filter: a line using that format
        // gets a filter that never returns.
        write_file(file("endless.lua"), "while true do end\n");
    }

    // These helpers only put paths together; asking for one creates nothing.
    std::filesystem::path config() const { return dir_.path() / "conf"; }
    std::filesystem::path state() const { return dir_.path() / "state"; }
    std::filesystem::path programs() const { return dir_.path() / "nc"; }
    std::filesystem::path link(const std::string& line) const { return dir_.path() / ("link-" + line); }
    std::filesystem::path record(const std::string& line) const { return dir_.path() / ("rec-" + line); }
    std::filesystem::path library(const std::string& line) const { return state() / "library" / line; }
    std::filesystem::path line_folder(const std::string& line) const { return state() / "lines" / line; }
    std::filesystem::path file(const std::string& name) const { return dir_.path() / name; }

    // A line on its own emulator's pty; `port` empty: the pty itself.
    void add_line(const std::string& name, const std::string& queue = "at once",
                  const std::string& port = {}, const std::string& format = "Mill") {
        // A name used twice replaces the earlier section. With the default port, the path exists
        // only once machine() has been called for the same name.
        lines_[name] = "[Line " + name + "]\r\nFormat=" + format + "\r\nPort=" +
                       (port.empty() ? link(name).string() : port) + "\r\nQueue=" + queue + "\r\n";
        // Changes the file alone; within the rig, reload() is called by start() and nowhere else.
        write_lines();
    }
    // The emulator of that line, if it has one, keeps running, and an unknown name is no error.
    void remove_line(const std::string& name) {
        lines_.erase(name);
        write_lines();
    }

    // The machine at a line's end, with `extra` arguments (a punch, a consume rate).
    EmulatorProcess& machine(const std::string& name, std::vector<std::string> extra = {}) {
        // Speed and frame match the 38400 baud, 8 data bits, no parity and 1 stop bit of both
        // formats in dnc.ini; change them together.
        std::vector<std::string> args{"--link", link(name).string(), "--baud", "38400",
                                      "--frame", "8N1", "--record", record(name).string()};
        args.insert(args.end(), extra.begin(), extra.end());
        auto& machine = machines_[name];
        // A second call for the same name replaces the emulator, and a reference returned earlier
        // is then no longer valid.
        machine = std::make_unique<EmulatorProcess>(args);
        machine->wait_ready();
        return *machine;
    }
    // Throws std::out_of_range if machine() was never called for the line.
    EmulatorProcess& running_machine(const std::string& name) { return *machines_.at(name); }

    // Until this has run server_ is null, so server(), status() and the waits that use them must
    // come after it.
    DncServer& start() {
        server_ = std::make_unique<DncServer>(DncServer::Folders{config(), state()});
        server_->reload();
        return *server_;
    }
    DncServer& server() { return *server_; }

    LineStatus status(const std::string& line) const {
        // A line the server does not list gives a default LineStatus, not a failure.
        for (const auto& s : server_->statuses())
            if (s.line == line) return s;
        return {};
    }
    // Matches the beginning only, so "Finished" accepts both "Finished Sending" and "Finished
    // Receiving". A result left from an earlier transfer counts too: if it has the same beginning
    // and the line is still idle, this returns at once.
    bool wait_for_result(const std::string& line, const std::string& start_of_result,
                         std::chrono::milliseconds patience = std::chrono::seconds(60)) {
        return pump_until([&] {
            const LineStatus s = status(line);
            return s.state == LineState::kIdle && s.last_result.starts_with(start_of_result);
        }, patience);
    }

    // The line listens: what its machine punches now is taken in.
    bool listening(const std::string& line) const {
        const LineStatus s = status(line);
        return s.state == LineState::kIdle && s.status == "Waiting For Data";
    }
    // All the lines must be listening in the same pass; one that listened earlier and has stopped
    // holds the wait up.
    bool wait_listening(const std::vector<std::string>& lines) {
        return pump_until([&] {
            for (const auto& line : lines)
                if (!listening(line)) return false;
            return true;
        }, std::chrono::seconds(10));
    }

    // Every record of a line's journal, as stored; a line that does not read fails the test.
    std::vector<std::string> journal(const std::string& line) const {
        std::vector<std::string> records;
        const std::filesystem::path path = line_folder(line) / "journal.jsonl";
        // No journal yet is an empty list, not a failure.
        if (!std::filesystem::exists(path)) return records;
        std::string text = read_file(path);
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            // Without a final newline `end` is npos, and substr cuts the huge length down to what
            // is left.
            const std::string record = text.substr(start, end - start);
            // EXPECT and not ASSERT, which cannot be used in a function that returns a value; the
            // loop goes on and reports each bad line.
            EXPECT_TRUE(parse_journal_record(record).has_value()) << line << ": " << record;
            records.push_back(record);
            // Must come before the step below: npos + 1 is 0, and the loop would start over from
            // the top for ever.
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return records;
    }

  private:
    // Writes the whole file anew from the map, so lines_ alone decides what the configuration
    // holds.
    void write_lines() {
        std::string text = "[Server]\r\nName=rig\r\n\r\n";
        for (const auto& [name, section] : lines_)
            text += section + "\r\n";
        write_file(config() / "perfora-dnc.ini", text);
    }

    // Members are destroyed from the last to the first: the server goes before the emulators it
    // talks to, and the folder goes last, when nobody uses its files any more. Keep this order.
    TempDir dir_;
    std::map<std::string, std::string> lines_;
    std::map<std::string, std::unique_ptr<EmulatorProcess>> machines_;
    std::unique_ptr<DncServer> server_;
};

}  // namespace perfora::testing
