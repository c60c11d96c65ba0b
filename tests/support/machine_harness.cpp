/*
 * Runs the emulator as a child process and gives tests both ends of a serial line to play.
 * EmulatorProcess talks to the child through pipes on its stdin and stdout: wait_ready() takes the
 * first line of output, command() sends text, and stop() asks it to quit before resorting to a
 * kill. status_ stays empty until the child is reaped, and the other methods go by it so that a
 * pid is not signalled or waited for after that. TerminalPort opens an existing line by its path,
 * while PtyPair creates a pseudo-terminal and holds the master side.
 */
#include "support/machine_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <regex>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace perfora::testing {

namespace {

// As a shell reports it: the exit status, or 128 and the number of the signal that ended it.
int exit_code(int status) {
    // A child ended by SIGKILL, signal 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

// Polls about every 5 ms. The condition is tried before the clock is looked at and once more after
// the deadline, so a patience of 0 still tests it, and a thread that was scheduled late does not
// fail for that alone. Once done() has returned true it is not called again, so it may have
// effects that must happen once, such as reaping a child.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds patience) {
    const auto give_up = std::chrono::steady_clock::now() + patience;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= give_up) return done();
        std::this_thread::sleep_for(5ms);
    }
}

EmulatorProcess::EmulatorProcess(const std::vector<std::string>& args) {
    // Close-on-exec, so that an emulator started while another runs does not hold the
    // other's pipes open; dup2 clears the flag on the child's stdin and stdout.
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);

    std::vector<std::string> all = {PERFORA_MACHINE_PATH};
    all.insert(all.end(), args.begin(), args.end());
    // posix_spawn wants mutable pointers and a null at the end; they point into the strings of
    // all, which must outlive the call.
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc =
        ::posix_spawn(&pid_, PERFORA_MACHINE_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (rc != 0) throw std::runtime_error("posix_spawn " PERFORA_MACHINE_PATH);
    // Only our own ends are left open here. If the child's end of stdout were still open in this
    // process, its exit would never show as end of file.
    stdin_fd_ = in[1];
    stdout_fd_ = out[0];
    ::fcntl(stdout_fd_, F_SETFL, ::fcntl(stdout_fd_, F_GETFL) | O_NONBLOCK);
}

EmulatorProcess::~EmulatorProcess() {
    // Once the child is reaped its pid may belong to another process, so it must not be signalled
    // again.
    if (!status_) kill_and_reap();
    if (stdin_fd_ >= 0) ::close(stdin_fd_);
    if (stdout_fd_ >= 0) ::close(stdout_fd_);
}

void EmulatorProcess::kill_and_reap() {
    ::kill(pid_, SIGKILL);
    int status;
    if (::waitpid(pid_, &status, 0) == pid_) status_ = exit_code(status);
}

// Makes one read of at most 4096 bytes. False covers a time-out, end of file and an error alike; a
// caller that must know whether the emulator ended asks wait_exit().
bool EmulatorProcess::read_stdout(std::chrono::milliseconds patience) {
    pollfd fd{stdout_fd_, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(patience.count())) <= 0) return false;
    char chunk[4096];
    const ssize_t n = ::read(stdout_fd_, chunk, sizeof chunk);
    if (n <= 0) return false;
    stdout_.append(chunk, static_cast<std::size_t>(n));
    return true;
}

std::optional<std::string> EmulatorProcess::wait_ready() {
    const auto give_up = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < give_up) {
        // Output may arrive in pieces, so nothing is judged before a full line is there. That line
        // is taken out of stdout_, and what follows it stays for rest_of_stdout(). A first line
        // that is not the ready line counts as failure.
        if (const auto end = stdout_.find('\n'); end != std::string::npos) {
            std::string line = stdout_.substr(0, end);
            stdout_.erase(0, end + 1);
            if (line.rfind("perfora-machine: ready ", 0) == 0) return line;
            return std::nullopt;
        }
        // Reading comes first, so the exit is only asked about when no output came.
        if (!read_stdout(50ms) && wait_exit(0ms)) return std::nullopt;
    }
    return std::nullopt;
}

void EmulatorProcess::command(const std::string& line) {
    const std::string text = line + "\n";
    // An emulator that has just ended closed its stdin: that must fail this write, not end
    // the whole test program with SIGPIPE. The signal is held back for the write and any
    // that it raised is taken off again before it is let through.
    sigset_t pipe_signal, before;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
    const ssize_t written = ::write(stdin_fd_, text.data(), text.size());
    // Saved at once, because the calls below may change errno.
    const int error = errno;
    if (written < 0 && error == EPIPE) {
        // A zero time-out takes the pending signal without waiting for one. SIGPIPE goes to the
        // thread that wrote, so blocking it in this thread is enough.
        const timespec no_wait{};
        while (::sigtimedwait(&pipe_signal, nullptr, &no_wait) == -1 && errno == EINTR) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    // A partial write is a failure too, since the emulator would be left with half a command.
    if (written != static_cast<ssize_t>(text.size())) {
        throw std::runtime_error("writing a command to the emulator");
    }
}

void EmulatorProcess::signal(int number) {
    ::kill(pid_, number);
}

std::optional<int> EmulatorProcess::wait_exit(std::chrono::milliseconds patience) {
    // A child can be reaped only once; later calls must answer from the stored status.
    if (status_) return status_;
    eventually(
        [this] {
            int status;
            // WNOHANG returns 0 while the child runs, so a patience of 0 ms makes this a plain
            // check.
            if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
            status_ = exit_code(status);
            return true;
        },
        patience);
    return status_;
}

void EmulatorProcess::stop() {
    // Covers an emulator that has already ended, and makes a second stop() harmless.
    if (wait_exit(0ms)) return;
    try {
        command("quit");
    } catch (const std::runtime_error&) {
        // It is ending by itself; the wait below sees it go.
    }
    if (!wait_exit()) kill_and_reap();
}

std::string EmulatorProcess::rest_of_stdout() {
    // Ends at the first 100 ms without output, or at end of file. The text stays in stdout_, so a
    // second call returns it again.
    while (read_stdout(100ms)) {
    }
    return stdout_;
}

TerminalPort::TerminalPort(const std::filesystem::path& link) {
    fd_ = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    // A failed open does not throw; fd_ stays negative.
    if (fd_ < 0) return;
    termios tio{};
    ::tcgetattr(fd_, &tio);
    ::cfmakeraw(&tio);
    // cfmakeraw clears IXON but not the other two. With all three off, DC1 and DC3 arrive as
    // ordinary bytes and the driver sends none by itself.
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    tio.c_cflag |= CLOCAL | CREAD;
    // TCSANOW, not TCSAFLUSH: what the machine sent before the port opened must stay readable.
    ::tcsetattr(fd_, TCSANOW, &tio);
}

TerminalPort::~TerminalPort() {
    if (fd_ >= 0) ::close(fd_);
}

void TerminalPort::write(const std::string& bytes) {
    std::size_t done = 0;
    // One deadline for the whole text, not one per piece.
    const auto give_up = std::chrono::steady_clock::now() + kPatience;
    while (done < bytes.size() && std::chrono::steady_clock::now() < give_up) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            throw std::runtime_error("writing to the terminal port");
        } else {
            // The line is full for now (EAGAIN) or the call was interrupted; give the reader time
            // and try again.
            std::this_thread::sleep_for(1ms);
        }
    }
    if (done < bytes.size()) throw std::runtime_error("the terminal port would not take it all");
}

bool TerminalPort::read_some(std::chrono::milliseconds wait) {
    pollfd fd{fd_, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(wait.count())) <= 0) return false;
    char chunk[4096];
    const ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n <= 0) return false;
    received_.append(chunk, static_cast<std::size_t>(n));
    return true;
}

// The count is the total in received_, not the number of new bytes. On a time-out the shorter text
// is returned, so the caller has to check its size.
const std::string& TerminalPort::read_until_size(std::size_t count,
                                                 std::chrono::milliseconds patience) {
    eventually(
        [&] {
            read_some(10ms);
            return received_.size() >= count;
        },
        patience);
    return received_;
}

// Both from and the result are positions in received_: with five bytes there, DC3 at 2 and 4, a
// search from 3 gives 4. Bytes already received are searched too.
std::optional<std::size_t> TerminalPort::read_until_byte(char byte, std::size_t from,
                                                         std::chrono::milliseconds patience) {
    std::optional<std::size_t> at;
    eventually(
        [&] {
            read_some(10ms);
            const auto pos = received_.find(byte, from);
            if (pos != std::string::npos) at = pos;
            return at.has_value();
        },
        patience);
    return at;
}

PtyPair::PtyPair() {
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master_, &slave, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty");
    slave_path_ = name;
    // The port under test opens the slave by its path; a copy held here would keep the line
    // up after the port closed it.
    ::close(slave);
}

PtyPair::~PtyPair() {
    hang_up();
}

void PtyPair::hang_up() {
    if (master_ >= 0) ::close(master_);
    // Lets the destructor call this again after a test has hung up, without closing a descriptor
    // number that may be in use elsewhere.
    master_ = -1;
}

// Collects for the full duration, even when bytes have already come, so a test can also show that
// nothing more was sent.
std::string PtyPair::read_for(std::chrono::milliseconds duration) {
    std::string out;
    const auto until = std::chrono::steady_clock::now() + duration;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left <= 0ms) return out;
        pollfd fd{master_, POLLIN, 0};
        // The cast above drops fractions, so 7.6 ms left becomes 7; the added 1 makes poll wait up
        // to 8 instead of waking early.
        if (::poll(&fd, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
        char chunk[4096];
        const ssize_t n = ::read(master_, chunk, sizeof chunk);
        if (n > 0) {
            out.append(chunk, static_cast<std::size_t>(n));
        } else {
            // Until the port opens the slave, the master reports a hang-up at every poll.
            std::this_thread::sleep_for(2ms);
        }
    }
}

// Has no deadline: the master is a blocking descriptor, so this waits as long as the other side
// leaves the line full.
void PtyPair::write(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            throw std::runtime_error("writing to the pseudo-terminal");
        }
    }
}

// Finds the first such key at any depth; the JSON is not parsed. From {"a": {"n": 12}} the key n
// gives 12.0, while a quoted number gives nullopt. The key becomes part of the pattern, so it must
// hold no regex characters.
std::optional<double> json_number(const std::string& json, const std::string& key) {
    const std::regex pattern("\"" + key + "\"\\s*:\\s*(-?[0-9.eE+-]+)");
    std::smatch match;
    if (!std::regex_search(json, match, pattern)) return std::nullopt;
    return std::stod(match[1]);
}

// Returns the characters between the quotes as they stand, with escapes left undecoded. An empty
// value gives an empty string; nullopt means there was no match.
std::optional<std::string> json_string(const std::string& json, const std::string& key) {
    const std::regex pattern("\"" + key + "\"\\s*:\\s*\"([^\"]*)\"");
    std::smatch match;
    if (!std::regex_search(json, match, pattern)) return std::nullopt;
    return match[1].str();
}

}  // namespace perfora::testing
