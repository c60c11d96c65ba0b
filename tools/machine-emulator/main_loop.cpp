/*
 * Connects the simulated machine to the real world: a pseudo-terminal, stdin, the clock and the
 * output files. run() opens the files, starts the work asked for and hands over to Loop. Each pass
 * of Loop lets the machine catch up with the clock, writes out what that produced, checks the
 * reasons to end and then sleeps until input or the next deadline. Listeners collect received data
 * in strings, which the loop writes between events. After the loop has ended, run() writes the
 * report.
 */
#include "machine-emulator/main_loop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

#include "machine-emulator/console.h"
#include "machine-emulator/machine.h"
#include "machine-emulator/pty.h"

namespace perfora::machine {

namespace {

// The handler does no more than set this flag, of a type a signal handler may write; the loop
// looks at it at the start of each pass.
volatile sig_atomic_t g_stop_signal = 0;

void on_stop_signal(int) {
    g_stop_signal = 1;
}

void say(const std::string& message) {
    std::fprintf(stderr, "perfora-machine: %s\n", message.c_str());
}

// Nothing means that the file could not be opened; an empty file gives an empty string.
std::optional<std::string> read_whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool write_all(int fd, std::string_view bytes) {
    // write() may take only part of the bytes, so the loop goes on with what is left. An
    // interrupted call is repeated; other failures end it with errno still set for the caller's
    // message.
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Readers poll for the report; it appears complete or not at all.
bool write_report(const std::string& path, const std::string& json) {
    if (path == "-") {
        std::fputs(json.c_str(), stdout);
        std::fflush(stdout);
        return true;
    }
    // Written beside the target under another name, because a rename within one directory replaces
    // the target in a single step. The inner block closes the stream before that.
    const std::string partial = path + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << json;
        if (!out.flush()) return false;
    }
    return std::rename(partial.c_str(), path.c_str()) == 0;
}

// Signals are blocked except while the loop sleeps in ppoll, so a stop can never slip in
// between the check and the sleep.
class StopSignals {
  public:
    StopSignals() {
        struct sigaction action {};
        action.sa_handler = on_stop_signal;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, nullptr);
        ::sigaction(SIGTERM, &action, nullptr);
        ::signal(SIGPIPE, SIG_IGN);
        sigset_t stops;
        sigemptyset(&stops);
        sigaddset(&stops, SIGINT);
        sigaddset(&stops, SIGTERM);
        ::sigprocmask(SIG_BLOCK, &stops, &while_running_);
        // The mask for sleeping is the one found at the start with only the two stop signals let
        // through; other signals that were blocked stay blocked.
        while_sleeping_ = while_running_;
        sigdelset(&while_sleeping_, SIGINT);
        sigdelset(&while_sleeping_, SIGTERM);
    }
    ~StopSignals() { ::sigprocmask(SIG_SETMASK, &while_running_, nullptr); }
    const sigset_t* while_sleeping() const { return &while_sleeping_; }

  private:
    sigset_t while_running_;
    sigset_t while_sleeping_;
};

// Owns the machine and the data on its way in and out: outgoing_ for the pty, recorded_ and
// stored_ for the files. The file descriptors are only borrowed; run() closes them.
class Loop {
  public:
    Loop(const Options& options, PseudoTerminal& pty, int record_fd, int store_fd)
        : options_(options),
          pty_(pty),
          record_fd_(record_fd),
          store_fd_(store_fd),
          machine_(options.machine_settings()),
          start_(std::chrono::steady_clock::now()) {
        // The listeners are called from inside run_until(), so they only append; the flush
        // functions do the writing and report its errors.
        machine_.set_arrival_listener(
            [this](const ArrivedByte& arrived) { recorded_ += static_cast<char>(arrived.byte); });
        machine_.set_block_listener([this](std::string_view block) { stored_ += block; });
    }

    void start_punch(std::string program, Timestamp at) {
        // Framing happens here, so the punch given on the command line and one typed on stdin go
        // out in the same form.
        std::string framed = framed_program(program, options_.punch_framing);
        if (!machine_.start_punch(std::move(framed), options_.punch_pacing, at)) {
            say("a punch or a Mazatrol exchange is running already");
        }
    }

    void start_mazatrol(MazatrolMode mode, std::string_view program) {
        machine_.start_mazatrol(mode, program, now());
    }

    // Time is counted from the construction of the loop. Each moment handed to the machine, and
    // each deadline compared with it, is on this clock.
    Timestamp now() const { return std::chrono::steady_clock::now() - start_; }

    // Returns the reason the run ended.
    std::string run(const StopSignals& signals) {
        for (;;) {
            // One reading of the clock serves the whole pass, so the machine's progress, the idle
            // check and the sleep agree on the present.
            const Timestamp t = now();
            if (g_stop_signal) return "signal";
            if (options_.timeout && t >= *options_.timeout) return "timeout";

            std::string sent;
            machine_.run_until(t, sent);
            outgoing_ += sent;
            if (!flush_outgoing()) return "error";
            if (!flush_record()) return "error";
            if (!flush_stored()) return "error";
            // This and the two checks below come after the flushes, so the files hold what this
            // pass produced before the run ends.
            if (quit_) return "quit";

            if (options_.exit_after_bytes &&
                machine_.bytes_received() >= *options_.exit_after_bytes) {
                return "bytes";
            }
            const std::optional<Timestamp> idle_at = idle_deadline();
            if (idle_at && t >= *idle_at) return "idle";

            if (!wait(t, idle_at, signals)) return "error";
        }
    }

    Report report(const std::string& reason) const {
        Report report = machine_.report();
        report.exit_reason = reason;
        report.max_wake_late_ms = std::chrono::duration<double, std::milli>(max_wake_late_).count();
        report.wakes_late_over_1ms = wakes_late_over_1ms_;
        report.max_read_bytes = max_read_bytes_;
        return report;
    }

  private:
    std::optional<Timestamp> idle_deadline() const {
        if (!options_.exit_after_idle) return std::nullopt;
        // Idle time starts to count only after the terminal has sent something or a punch has gone
        // out; until then a slow start cannot end the run.
        if (machine_.bytes_received() == 0 && !machine_.punch_completed()) return std::nullopt;
        if (!machine_.quiet() || !outgoing_.empty() || !machine_.last_activity()) {
            return std::nullopt;
        }
        // Last activity at 4 s and an idle limit of 2 s give 6 s. Later activity moves the
        // deadline on, since it is worked out anew in each pass.
        return *machine_.last_activity() + *options_.exit_after_idle;
    }

    // Bytes go to the pty one write each, the moment the model lets them leave. Only when the
    // terminal stopped reading and the pty is full do they wait here.
    bool flush_outgoing() {
        while (!outgoing_.empty()) {
            if (pty_.write_some(std::string_view(outgoing_).substr(0, 1)) == 0) {
                // The pty is full. The bytes stay queued, and wait() asks to be woken when there
                // is room again.
                if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
                say(std::string("writing to the pty: ") + std::strerror(errno));
                return false;
            }
            outgoing_.erase(0, 1);
        }
        return true;
    }

    bool flush_record() {
        if (recorded_.empty()) return true;
        if (record_fd_ >= 0 && !write_all(record_fd_, recorded_)) {
            say(std::string("writing the record: ") + std::strerror(errno));
            return false;
        }
        // Cleared even when no record file is open, or the string would grow for the whole run.
        recorded_.clear();
        return true;
    }

    bool flush_stored() {
        if (stored_.empty()) return true;
        if (!write_all(store_fd_, stored_)) {
            say(std::string("writing ") + options_.mazatrol_receive_file + ": " +
                std::strerror(errno));
            return false;
        }
        stored_.clear();
        return true;
    }

    // Sleeps until the earliest deadline or until input comes, then takes in that input. False
    // means an error that has been reported already.
    bool wait(Timestamp t, std::optional<Timestamp> idle_at, const StopSignals& signals) {
        // A bound on the sleep keeps the clock checks honest even if a deadline is missed.
        Timestamp deadline = t + std::chrono::milliseconds(50);
        if (const auto next = machine_.next_event()) deadline = std::min(deadline, *next);
        if (idle_at) deadline = std::min(deadline, *idle_at);
        if (options_.timeout) deadline = std::min(deadline, *options_.timeout);
        // A deadline already past gives a sleep of zero, so ppoll() only looks for input and
        // returns at once.
        const Duration sleep = std::max(Duration::zero(), deadline - t);
        timespec ts{};
        // The count is in nanoseconds: the bound of 50 ms becomes 0 s and 50,000,000 ns.
        ts.tv_sec = static_cast<time_t>(sleep.count() / 1'000'000'000);
        ts.tv_nsec = static_cast<long>(sleep.count() % 1'000'000'000);

        pollfd fds[2] = {};
        fds[0].fd = pty_.master_fd();
        // Room to write is asked for only while bytes wait; a pty with room would otherwise end
        // every sleep immediately.
        fds[0].events = static_cast<short>(POLLIN | (outgoing_.empty() ? 0 : POLLOUT));
        // poll skips a negative descriptor. After the end of stdin this keeps its lasting
        // end-of-file state from waking the loop over and over.
        fds[1].fd = stdin_open_ ? STDIN_FILENO : -1;
        fds[1].events = POLLIN;
        // The stop signals are let through exactly for the length of this call.
        const int ready = ::ppoll(fds, 2, &ts, signals.while_sleeping());
        // For a deadline at 10 ms, waking at 11.5 ms is 1.5 ms late and counts as over 1 ms. Input
        // that ends the sleep early gives a negative value, which note_wake() drops.
        if (sleep > Duration::zero()) note_wake(now() - deadline);
        if (ready < 0) {
            // Usually a stop signal; the next pass finds the flag and ends the run.
            if (errno == EINTR) return true;
            say(std::string("ppoll: ") + std::strerror(errno));
            return false;
        }
        if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
            std::string bytes;
            const bool ok = pty_.read_available(bytes);
            // The moment of the read is what the wire model starts from.
            if (!bytes.empty()) machine_.read(bytes, now());
            max_read_bytes_ = std::max<std::uint64_t>(max_read_bytes_, bytes.size());
            // Checked only after the bytes have gone to the machine, so data read before the error
            // is not dropped here.
            if (!ok) {
                say(std::string("reading the pty: ") + std::strerror(errno));
                return false;
            }
        }
        // A closed pipe may show up only as a hangup, so that counts as a reason to read too; the
        // read then finds the end.
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) read_stdin();
        return true;
    }

    void note_wake(Duration late) {
        if (late <= Duration::zero()) return;
        max_wake_late_ = std::max(max_wake_late_, late);
        if (late > std::chrono::milliseconds(1)) ++wakes_late_over_1ms_;
    }

    void read_stdin() {
        char chunk[1024];
        // One read for each wake, as poll vouches for just one that does not block. A longer input
        // wakes the next pass again, and a line cut at the chunk's end waits in console_.
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) return;
        if (n <= 0) {
            // Stdin at its end is normal: the emulator started without a driver keeps going.
            stdin_open_ = false;
            // A last command without a line end still runs.
            if (auto line = console_.rest()) handle_line(*line);
            return;
        }
        console_.feed(std::string_view(chunk, static_cast<std::size_t>(n)));
        while (auto line = console_.next_line())
            handle_line(*line);
    }

    void handle_line(const std::string& line) {
        std::string error;
        const std::optional<Command> command = parse_command(line, error);
        if (!command) {
            if (!error.empty()) say(error);
            return;
        }
        // Read afresh, because the loop has slept since its pass began; the command takes effect
        // at the moment it was read.
        const Timestamp t = now();
        switch (command->kind) {
            case Command::Kind::request:
            // Both send a DC1: to the terminal, the control asking for a program and the control
            // lifting a hold are the same character.
            case Command::Kind::xon:
                machine_.send_control(kDc1, t);
                break;
            case Command::Kind::xoff:
                machine_.send_control(kDc3, t);
                break;
            case Command::Kind::punch:
                if (auto program = read_whole_file(command->argument)) {
                    start_punch(std::move(*program), t);
                } else {
                    say("cannot read " + command->argument);
                }
                break;
            case Command::Kind::quit:
                // Only noted here; run() leaves after its next round of flushes.
                quit_ = true;
                break;
        }
    }

    // The options and the pty are references, so both have to outlive the loop; in run() they are
    // created before it and destroyed after it.
    const Options& options_;
    PseudoTerminal& pty_;
    int record_fd_;
    int store_fd_;
    Machine machine_;
    std::chrono::steady_clock::time_point start_;
    LineSplitter console_;
    std::string outgoing_;
    std::string recorded_;
    std::string stored_;
    bool stdin_open_ = true;
    bool quit_ = false;
    Duration max_wake_late_{};
    std::uint64_t wakes_late_over_1ms_ = 0;
    std::uint64_t max_read_bytes_ = 0;
};

}  // namespace

// Returns 0 when the run ended for an ordinary reason, including a timeout or a signal, and 1 when
// a file, the pty or the report failed. Input files are read before output files are created, so a
// missing input does not empty an old record.
int run(const Options& options) {
    std::optional<std::string> punch_program;
    if (!options.punch_file.empty()) {
        punch_program = read_whole_file(options.punch_file);
        if (!punch_program) {
            say("cannot read " + options.punch_file);
            return 1;
        }
    }
    std::optional<std::string> mazatrol_program;
    if (!options.mazatrol_send_file.empty()) {
        mazatrol_program = read_whole_file(options.mazatrol_send_file);
        if (!mazatrol_program) {
            say("cannot read " + options.mazatrol_send_file);
            return 1;
        }
    }
    const auto create = [](const std::string& path) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) say("cannot create " + path + ": " + std::strerror(errno));
        return fd;
    };
    int record_fd = -1;
    if (!options.record_file.empty()) {
        record_fd = create(options.record_file);
        if (record_fd < 0) return 1;
    }
    int store_fd = -1;
    if (!options.mazatrol_receive_file.empty()) {
        store_fd = create(options.mazatrol_receive_file);
        if (store_fd < 0) {
            // The common close at the end is not reached from here, so the record file is closed
            // by hand.
            if (record_fd >= 0) ::close(record_fd);
            return 1;
        }
    }

    int status = 0;
    try {
        // Comes first, so a stop that arrives during the setup stays pending until the first
        // ppoll() and still leads to a normal end with a report.
        const StopSignals signals;
        PseudoTerminal pty(options.link);
        Loop loop(options, pty, record_fd, store_fd);
        if (punch_program) loop.start_punch(std::move(*punch_program), options.punch_after);
        if (mazatrol_program) loop.start_mazatrol(MazatrolMode::send, *mazatrol_program);
        if (store_fd >= 0) loop.start_mazatrol(MazatrolMode::receive, {});
        std::printf("perfora-machine: ready %s -> %s\n", pty.link().c_str(),
                    pty.slave_name().c_str());
        // Stdout is fully buffered on a pipe; without the flush, a script waiting for the ready
        // line would not see it.
        std::fflush(stdout);

        const std::string reason = loop.run(signals);
        if (reason == "error") status = 1;
        // The report is written after an error too, with "error" as its exit reason.
        if (!options.report_file.empty() &&
            !write_report(options.report_file, to_json(loop.report(reason)))) {
            say("cannot write the report to " + options.report_file);
            status = 1;
        }
    } catch (const std::runtime_error& e) {
        say(e.what());
        status = 1;
    }
    if (record_fd >= 0) ::close(record_fd);
    if (store_fd >= 0) ::close(store_fd);
    return status;
}

}  // namespace perfora::machine
