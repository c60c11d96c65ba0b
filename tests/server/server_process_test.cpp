/*
 * Runs the built server binary as a child process and judges it only from outside: by its control
 * socket, the files it leaves, its exit status and the datagrams it sends. ServerRig lends the
 * folders, the line configuration and the emulators; its in-process server is not started here.
 * Lines and machines are set up before the process is spawned, and a test then waits for a sign of
 * life before it acts. Signals go through signal(), and wait_exit() must collect the exit before a
 * test reads files the server might still be writing.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <cstring>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonObject>

#include "serial/transfer_journal.h"
#include "server/control_client.h"
#include "server_rig.h"
#include "terminal/stop_record.h"

namespace perfora::testing {
namespace {

using namespace std::chrono_literals;

// perfora-dnc itself, as the service runs it.
class ServerProcess {
  public:
    // `environment`: NAME=VALUE pairs the service manager would set.
    ServerProcess(const ServerRig& rig, std::string socket,
                  const std::vector<std::string>& environment = {})
        : socket_(std::move(socket)) {
        log_ = rig.file("dnc.log").string();
        pid_ = ::fork();
        // The child either becomes the server or leaves by _exit, which skips the exit handlers
        // and buffered output it inherited from the test. The variables are set on this side of
        // the fork, so the test's own environment stays as it was.
        if (pid_ == 0) {
            // putenv keeps the pointer it is given; the strings belong to the caller's vector,
            // which lives until exec has taken them over.
            for (const auto& variable : environment)
                ::putenv(const_cast<char*>(variable.c_str()));
            // Appending lets a second server in the same rig add to the log of the first instead
            // of writing over it.
            const int out = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::execl(PERFORA_DNC_PATH, "perfora-dnc", "--config", rig.config().c_str(), "--state",
                    rig.state().c_str(), "--socket", socket_.c_str(), nullptr);
            ::_exit(127);
        }
    }
    // Once status_ is set the process has been reaped and its number may belong to another, so it
    // must not be killed again. The test for a positive pid also keeps out the -1 of a failed
    // fork, which kill() reads as every process it may signal.
    ~ServerProcess() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // Any reply will do, whatever it says: the server is up, but a given line may not be listening
    // yet.
    bool answers() const {
        return eventually([&] {
            std::string error;
            return ask_server(socket_, QJsonObject{{"command", "status"}}, error, 500).has_value();
        }, 10s);
    }
    // A failed exchange comes back as an object holding just "error", so looking up "ok" or
    // "lines" in it gives false or an empty array, and polling callers simply try again.
    QJsonObject ask(const QJsonObject& request) const {
        std::string error;
        return ask_server(socket_, request, error).value_or(QJsonObject{{"error", QString::fromStdString(error)}});
    }
    bool listening(const std::string& line) const {
        return eventually([&] {
            for (const QJsonValue& value : ask(QJsonObject{{"command", "status"}}).value("lines").toArray()) {
                const QJsonObject status = value.toObject();
                if (status.value("line").toString().toStdString() == line)
                    return status.value("status").toString() == "Waiting For Data";
            }
            return false;
        }, 10s);
    }
    void signal(int number) const { ::kill(pid_, number); }
    // Polls with WNOHANG so that a server that hangs costs no more than `patience`; empty means it
    // still runs. The value is the raw wait status, to be read with WIFEXITED and its kin. After
    // the process is reaped, further calls return the same status.
    std::optional<int> wait_exit(std::chrono::milliseconds patience) {
        eventually([&] {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
            return status_.has_value();
        }, patience);
        return status_;
    }
    const std::string& log() const { return log_; }

  private:
    std::string socket_;
    std::string log_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// With the error_code form a folder that does not exist yet gives an empty list instead of an
// exception, so this can be polled before the server has made it.
std::vector<std::filesystem::path> files_in(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file()) files.push_back(entry.path());
    return files;
}

// Killed without a word while a machine punches: what came in is on disk, and the next start
// puts it in the library; every journal line reads.
TEST(ServerProcess, aServerKilledMidReceiveLosesNothingThatCameIn) {
    ServerRig rig;
    // 500 lines of at least 26 bytes each make over 13000 bytes, so a kill soon after 3000 falls
    // well inside the program.
    const std::string program = numbered_program(6100, 500);
    write_file(rig.file("punch.nc"), program);
    rig.add_line("K");
    rig.add_line("OTHER");
    rig.machine("OTHER");
    rig.machine("K", {"--punch-chunk", "64", "--punch-gap", "15"});
    const std::string socket = rig.file("control.sock").string();
    // Outlives the block below: the path found under the first server is needed after its death.
    std::vector<std::filesystem::path> copies;
    {
        ServerProcess server(rig, socket);
        ASSERT_TRUE(server.answers()) << read_file(server.log());
        ASSERT_TRUE(server.listening("K"));
        rig.running_machine("K").command("punch " + rig.file("punch.nc").string());
        const auto received = rig.line_folder("K") / "received";
        ASSERT_TRUE(eventually([&] {
            copies = files_in(received);
            return copies.size() == 1 && std::filesystem::file_size(copies[0]) > 3000;
        }, 20s)) << read_file(server.log());
        // SIGKILL cannot be caught, so no shutdown code can tidy up or flush; the file holds just
        // what had been written while receiving. The wait makes sure the process is gone before
        // the file is read.
        server.signal(SIGKILL);
        ASSERT_TRUE(server.wait_exit(5s));
    }
    const std::string kept = read_file(copies[0]);
    ASSERT_GT(kept.size(), 3000u);
    // Comparing with the program's own beginning shows a missing, doubled or altered byte
    // anywhere; the line-end check after it rules out a half line at the cut.
    EXPECT_EQ(program.substr(0, kept.size()), kept) << "whole lines, as they came";
    EXPECT_TRUE(kept.ends_with("\r\n"));

    ServerProcess again(rig, socket);
    ASSERT_TRUE(again.answers()) << read_file(again.log());
    const auto rescued = rig.library("K") / copies[0].filename();
    // Polled, since answering on the socket does not prove that the rescue is done.
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(rescued); }));
    EXPECT_EQ(read_file(rescued), kept);
    // The copy must be moved, not duplicated, or a later start would find it again.
    EXPECT_FALSE(std::filesystem::exists(copies[0]));
    // journal() makes the check itself, so its result is dropped; a line without a journal file
    // passes.
    for (const std::string line : {"K", "OTHER"})
        rig.journal(line);  // every line that is there reads
}

// A stop (SIGTERM, systemctl stop) ends a send as Reset would: its record written, its stop
// line kept for Resume; and the server ends by itself.
TEST(ServerProcess, aStopEndsEverySendAsResetWouldAndKeepsWhereItStopped) {
    ServerRig rig;
    write_file(rig.programs() / "O6200.nc", numbered_program(6200, 3000));
    rig.add_line("T");
    rig.machine("T");
    const std::string socket = rig.file("control.sock").string();
    ServerProcess server(rig, socket);
    ASSERT_TRUE(server.answers()) << read_file(server.log());
    ASSERT_TRUE(server.listening("T"));
    const QJsonObject queued = server.ask(QJsonObject{
        {"command", "queue"}, {"line", "T"},
        {"file", QString::fromStdString((rig.programs() / "O6200.nc").string())}});
    ASSERT_TRUE(queued.value("ok").toBool()) << queued.value("error").toString().toStdString();
    // Waits on the emulator's record, not the server's word: over 5000 bytes at no more than 33 a
    // line is some 150 lines, a small part of the 3000.
    ASSERT_TRUE(eventually([&] { return read_file(rig.record("T")).size() > 5000; }, 20s));
    server.signal(SIGTERM);
    const auto status = server.wait_exit(10s);
    ASSERT_TRUE(status.has_value());
    // A server felled by the signal itself has no exit code and fails here; it has to handle
    // SIGTERM and return 0.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << read_file(server.log());

    const auto records = rig.journal("T");
    ASSERT_EQ(records.size(), 1u);
    const auto record = parse_journal_record(records[0]);
    EXPECT_EQ(record->result, "Send Cancelled");
    EXPECT_GT(record->stop_line, 10);
    // "Mill" is the format add_line() gave T by default.
    const auto stop = read_stop_record(rig.line_folder("T").string() + "/", "Mill");
    ASSERT_TRUE(stop.has_value());
    // The journal and the stop record are stored apart and must name the same line.
    EXPECT_EQ(stop->cut_line, record->stop_line);
}

// The service manager's side of Type=notify: READY once the lines are served, the watchdog
// fed at half its interval, STOPPING at a stop.
TEST(ServerProcess, tellsTheServiceManagerItIsReadyAliveAndStopping) {
    ServerRig rig;
    rig.add_line("W");
    rig.machine("W");
    const std::string notify = rig.file("notify").string();
    // Bound before the server starts, so that its first message finds a receiver. SOCK_CLOEXEC
    // keeps this end out of the server process.
    const int listener = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, notify.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::string heard;
    // Takes one datagram a try and searches all that was heard so far, so a message that came in
    // along with an earlier one is still found.
    const auto hear = [&](const std::string& what) {
        return eventually([&] {
            char buffer[512];
            const ssize_t got = ::recv(listener, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0) heard += std::string(buffer, static_cast<std::size_t>(got)) + "\n";
            return heard.find(what) != std::string::npos;
        }, 10s);
    };
    ServerProcess server(rig, rig.file("control.sock").string(),
                         {"NOTIFY_SOCKET=" + notify, "WATCHDOG_USEC=400000"});
    EXPECT_TRUE(hear("READY=1")) << heard;
    EXPECT_TRUE(hear("STATUS=serving 1 lines")) << heard;
    // Forgets what was read up to now, so the watchdog message has to be one read after READY and
    // STATUS.
    heard.clear();
    EXPECT_TRUE(hear("WATCHDOG=1")) << heard;
    server.signal(SIGTERM);
    EXPECT_TRUE(hear("STOPPING=1")) << heard;
    EXPECT_TRUE(server.wait_exit(10s));
    ::close(listener);
}

}  // namespace
}  // namespace perfora::testing
