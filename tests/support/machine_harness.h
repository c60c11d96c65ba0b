#pragma once

// The far end of the line for the tests: the built perfora-machine, a terminal's view of the
// port it creates, and a bare pseudo-terminal pair for the port adapter. Plain POSIX, no Qt,
// so the emulator's own tests can use it as well as the whole stack's.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace perfora::testing {

using namespace std::chrono_literals;

// Generous: these only bound how long a broken emulator can keep a test waiting.
inline constexpr std::chrono::milliseconds kPatience = 5s;

// Polls `done` until it holds or `patience` has passed; returns its last answer.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds patience = kPatience);

// The built perfora-machine, started with a pipe on its stdin (for commands) and one on its
// stdout (for the ready line and a report on "-"). Killed if the test leaves it running.
class EmulatorProcess {
  public:
    explicit EmulatorProcess(const std::vector<std::string>& args);
    ~EmulatorProcess();
    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;

    // Waits for "perfora-machine: ready ..." and returns that line, or nothing if the
    // emulator ended or never said it.
    std::optional<std::string> wait_ready();
    void command(const std::string& line);
    void signal(int number);
    // The exit status once the process ended, or nothing if it is still running after
    // `patience`.
    std::optional<int> wait_exit(std::chrono::milliseconds patience = kPatience);
    // Ends the run the way an operator would, with "quit", so that the record and the
    // report are complete; kills it only if it does not end within the patience.
    void stop();
    // Everything it wrote to stdout after the ready line, once it has ended.
    std::string rest_of_stdout();
    pid_t pid() const { return pid_; }

  private:
    bool read_stdout(std::chrono::milliseconds patience);
    void kill_and_reap();

    pid_t pid_ = -1;
    int stdin_fd_ = -1;
    int stdout_fd_ = -1;
    std::string stdout_;
    std::optional<int> status_;
};

// The terminal's end: the link opened the way a terminal program opens its serial port,
// with raw settings of its own.
class TerminalPort {
  public:
    explicit TerminalPort(const std::filesystem::path& link);
    ~TerminalPort();
    TerminalPort(const TerminalPort&) = delete;
    TerminalPort& operator=(const TerminalPort&) = delete;

    bool is_open() const { return fd_ >= 0; }
    void write(const std::string& bytes);
    // Reads until `count` bytes came in total (or patience ran out); returns all so far.
    const std::string& read_until_size(std::size_t count,
                                       std::chrono::milliseconds patience = kPatience);
    // Reads until `byte` appears at or after `from` in what came in; its position or nothing.
    std::optional<std::size_t> read_until_byte(char byte, std::size_t from = 0,
                                               std::chrono::milliseconds patience = kPatience);
    const std::string& received() const { return received_; }

  private:
    bool read_some(std::chrono::milliseconds wait);

    int fd_ = -1;
    std::string received_;
};

// A pseudo-terminal of the test's own: the slave's path is the device the port under test
// opens, the master is the machine's end of the cable.
class PtyPair {
  public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    int master() const { return master_; }
    const std::string& slave_path() const { return slave_path_; }
    // Closes the master: to the port, the line has hung up.
    void hang_up();
    // Everything the port sent within `duration`; waits the whole time, so that a byte too
    // many is caught as well as one too few.
    std::string read_for(std::chrono::milliseconds duration);
    void write(const std::string& bytes);

  private:
    int master_ = -1;
    std::string slave_path_;
};

// A number or string field of the emulator's flat JSON report.
std::optional<double> json_number(const std::string& json, const std::string& key);
std::optional<std::string> json_string(const std::string& json, const std::string& key);

}  // namespace perfora::testing
