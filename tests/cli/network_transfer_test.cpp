// perfora-cli through a serial device server: ser2net on 127.0.0.1 in front of the machine
// emulator's pty, the format's port given with --port. Nothing is mocked.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QThread>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "cli_run.h"
#include "mazatrol/mazatrol_blocks.h"
#include "support/device_server.h"
#include "support/machine_harness.h"
#include "support/temp_dir.h"

namespace perfora {
namespace {

using testing::DeviceServer;
using testing::EmulatorProcess;
using testing::json_number;
using testing::json_string;
using testing::read_file;
using testing::TempDir;
using testing::write_file;
using namespace std::chrono_literals;

// Runs the command-line program end to end against an emulated machine and judges each transfer by
// exit code, status text and the bytes at the far end. start() brings up the emulator on the pty
// link and then the device server on that link; address() gives the URL for --port. Tests that
// loop over Way stop the machine and reset the server before the next start(), because all of them
// share one link path. cli() leaves the standard error of its latest run in last_err. The flood
// test brings its own TCP peer, and the bad-address tests start no machine.
enum class Way { kRfc2217, kRawTcp };

// Text for SCOPED_TRACE, so a failure inside a loop says which of the two ways it came from.
const char* name(Way way) {
    return way == Way::kRfc2217 ? "RFC 2217" : "raw TCP";
}

// An NC program with what a line's bytes may be: byte 255, the other 8-bit letters, and the
// control codes DC1 to DC4 inside comments.
std::string awkward_program(int lines) {
    std::string program = "%\r\nO4711 (\xFF\xFE\xE4)\r\n";
    for (int n = 1; n <= lines; ++n) {
        program += "N" + std::to_string(n * 10) + " G01 X" + std::to_string(n) + ".5 F250. (";
        // Byte 255 is the telnet escape that RFC 2217 has to double, and DC1 and DC3 are XON and
        // XOFF. With 120 lines, 17 of them (7, 14 and so on up to 119) carry the four control
        // codes, so flow control values also travel as data.
        program += n % 7 == 0 ? "\x11\x12\x13\x14\xFF" : "\xFF";
        program += ")\r\n";
    }
    return program + "M30\r\n%\r\n";
}

// A raw TCP peer on 127.0.0.1 that sends short lines to everyone who connects, as fast as
// loopback carries them, until `flood_for` has passed or it is destroyed.
class FloodingPeer {
  public:
    explicit FloodingPeer(std::chrono::seconds flood_for) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // sin_port is still zero here, so bind() takes a free port from the kernel and
        // getsockname() writes the chosen one back into address. A failure leaves port_ at 0 and
        // starts no thread.
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        const auto until = std::chrono::steady_clock::now() + flood_for;
        // Started last, when the listener is ready, because run() polls it from the other thread.
        // The deadline is captured by value and so outlives the constructor.
        thread_ = std::thread([this, until] { run(until); });
    }
    // The join comes before the close, so run() never polls a descriptor that is already closed.
    // joinable() covers a constructor that returned early.
    ~FloodingPeer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }
    // The object owns a descriptor, and its thread holds this; a copy would close the listener a
    // second time.
    FloodingPeer(const FloodingPeer&) = delete;
    FloodingPeer& operator=(const FloodingPeer&) = delete;

    std::string address() const { return "tcp://127.0.0.1:" + std::to_string(port_); }
    // Starts true and turns false when run() leaves its loop. True therefore means that the
    // flood's time is not over, not that anyone has connected.
    bool flooding() const { return flooding_; }

  private:
    // watched[0] is the listener and the entries after it are connections. The 50 ms limit on
    // poll() lets an idle peer notice stop_ and the deadline.
    void run(std::chrono::steady_clock::time_point until) {
        std::string lines;
        // 20000 lines of 3 bytes make one block of 60000 bytes, offered whole at each send. After
        // a short send the next one begins the block again.
        for (int n = 0; n < 20000; ++n)
            lines += "X\r\n";
        std::vector<pollfd> watched = {{listener_, POLLIN, 0}};
        while (!stop_ && std::chrono::steady_clock::now() < until) {
            if (::poll(watched.data(), watched.size(), 50) <= 0) continue;
            if (watched[0].revents & POLLIN) {
                const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK);
                // The new entry has revents 0, so the loop below passes over it until the next
                // poll() has reported on it.
                if (connection >= 0) watched.push_back({connection, POLLOUT, 0});
            }
            // No step in the loop header: erasing an entry moves the next one to index i, and
            // stepping on would skip it.
            for (std::size_t i = 1; i < watched.size();) {
                // A full socket buffer gives EAGAIN and the connection stays. Any other error
                // drops it. MSG_NOSIGNAL turns a write to a closed connection into an error
                // instead of a SIGPIPE that would end the test process.
                if (watched[i].revents != 0 &&
                    ::send(watched[i].fd, lines.data(), lines.size(), MSG_NOSIGNAL) < 0 &&
                    errno != EAGAIN) {
                    ::close(watched[i].fd);
                    watched.erase(watched.begin() + static_cast<std::ptrdiff_t>(i));
                } else {
                    ++i;
                }
            }
        }
        // Cleared before the connections close, so a client that sees its connection end here
        // cannot still find flooding() true.
        flooding_ = false;
        for (std::size_t i = 1; i < watched.size(); ++i)
            ::close(watched[i].fd);
    }

    int listener_ = -1;
    int port_ = 0;
    // Written by the destructor and read by run() on its own thread, hence atomic.
    std::atomic<bool> stop_{false};
    std::atomic<bool> flooding_{true};
    std::thread thread_;
};

class NetworkTransferTest : public ::testing::Test {
  protected:
    NetworkTransferTest() {
        link = dir.file("machine").string();
        // The format's own mapping names nothing: only --port can reach the machine.
        write_file(dir.file("dnc.ini"),
                   "[Tapehouse]\nLastMachine=Mill\nPort1=" + dir.file("absent").string() +
                       "\n[Mill]\nCommPort=1\nCommBaudRate=19200\n"
                       "CommDataBits=8\nCommParity=N\nCommStopBits=1\n"
                       "WaitForSignal=0\n"
                       "[Mazak]\nCommPort=1\nCommBaudRate=19200\n"
                       "CommDataBits=8\nCommParity=N\nCommStopBits=1\n"
                       "CommHandshake=0\nFileType=2\nDefaultExt=.MAZ\n");
    }

    // The emulator has to be ready first, since the server opens the link that it provides.
    // make_unique builds the new process before the old one held by the pointer is destroyed, so a
    // test that calls this twice must first end the old machine and server.
    void start(std::vector<std::string> machine_args) {
        std::vector<std::string> args = {"--link", link, "--baud", machine_baud, "--frame", "8N1"};
        args.insert(args.end(), machine_args.begin(), machine_args.end());
        machine = std::make_unique<EmulatorProcess>(args);
        ASSERT_TRUE(machine->wait_ready());
        server = std::make_unique<DeviceServer>(link, server_line);
        ASSERT_TRUE(server->ready()) << server->why();
    }

    // Asks the running server, so it is valid only after start().
    std::string address(Way way) const {
        return way == Way::kRfc2217 ? server->rfc2217_address() : server->tcp_address();
    }

    // Each run overwrites last_err, so checks on it belong directly after the run they are about.
    int cli(const std::vector<std::string>& command, std::string* out = nullptr) {
        const testing::CliRun r = testing::run_cli_captured(command, dir.path());
        if (out) *out = r.out;
        last_err = r.err;
        return r.code;
    }

    // A file that does not exist yet counts as 0. The error_code form matters because this is
    // called from a helper thread, where an escaping exception would end the whole test process.
    std::size_t recorded_size() const {
        std::error_code error;
        const auto size = std::filesystem::file_size(dir.file("got.bin"), error);
        return error ? 0 : static_cast<std::size_t>(size);
    }

    TempDir dir;
    std::string link;
    // The machine's line, and the one the device server's raw accepter is set to.
    std::string machine_baud = "19200";
    std::string server_line = "9600n81";
    // Members are destroyed in reverse order: the server first, then the machine whose link it
    // uses, and the directory last.
    std::unique_ptr<EmulatorProcess> machine;
    std::unique_ptr<DeviceServer> server;
    std::string last_err;
};

TEST_F(NetworkTransferTest, aSendHeldByXonXoffArrivesByteExact) {
    // About 3200 bytes, more than ten times the machine's 256-byte buffer. At 800 characters a
    // second they take some 4 s, well within the 60 s time-out.
    const std::string program = awkward_program(120);
    write_file(dir.file("p.nc"), program);
    std::string expected;
    // The dry run gives the bytes the program means to put on the line, and the emulator's
    // recording is compared with those rather than with the source file.
    ASSERT_EQ(cli({"dry-run", dir.file("p.nc").string()}, &expected), 0);
    // These two checks guard the test itself: had the dry run dropped the awkward bytes, a
    // matching recording would prove nothing about them.
    ASSERT_NE(expected.find('\xFF'), std::string::npos);
    ASSERT_NE(expected.find("\x11\x12\x13\x14"), std::string::npos);
    for (const Way way : {Way::kRfc2217, Way::kRawTcp}) {
        SCOPED_TRACE(name(way));
        // Without this the second way could be judged by the recording of the first.
        std::filesystem::remove(dir.file("got.bin"));
        // The machine takes the program at well under half the line's speed: it holds the
        // feed many times. Its buffer has room above the XOFF mark for what a device server
        // sharing a busy test computer passes on late; the slip itself is measured by
        // bench/network_line_bench.sh.
        start({"--buffer", "256", "--xoff-at", "64", "--xon-at", "16", "--consume", "800",
               "--record", dir.file("got.bin").string(), "--report",
               dir.file("report.json").string()});
        EXPECT_EQ(
            cli({"send", "--port", address(way), "--timeout", "60", dir.file("p.nc").string()}), 0)
            << last_err;
        // Gives bytes still in the server, the pty or the machine's buffer time to be taken after
        // the command returns. At 800 characters a second the pause covers 240 of them.
        QThread::msleep(300);
        // The recording and the report are read only after this, when the emulator no longer
        // writes to them.
        machine->stop();
        EXPECT_EQ(read_file(dir.file("got.bin")), expected);
        const std::string report = read_file(dir.file("report.json"));
        // Shows that the feed really was held. XOFF at 64 in a buffer of 256 leaves 192 places for
        // bytes that come late, and the overrun count below must stay 0.
        EXPECT_GT(json_number(report, "xoffs_sent"), 0) << report;
        EXPECT_EQ(json_number(report, "overruns"), 0) << report;
        server.reset();
    }
}

TEST_F(NetworkTransferTest, aPunchedProgramArrivesInTheReceive) {
    std::string program = "%\r\nO2001 (SHAFT \xFF\xE4)\r\n";
    for (int n = 1; n <= 50; ++n)
        program += "G01 Z-" + std::to_string(n) + ". F0.2 (\xFF)\r\n";
    program += "M30\r\n%\r\n";
    write_file(dir.file("punch.nc"), program);
    for (const Way way : {Way::kRfc2217, Way::kRawTcp}) {
        SCOPED_TRACE(name(way));
        // The delay before punching lets the receive connect first.
        start({"--punch", dir.file("punch.nc").string(), "--punch-after", "2500"});
        std::string received;
        // "-o -" writes the received program to standard output, which cli() copies into received.
        EXPECT_EQ(cli({"receive", "--port", address(way), "--timeout", "30", "-o", "-"}, &received),
                  0)
            << last_err;
        // The line end after the second "%" comes in the same chunk and adds an empty line.
        EXPECT_EQ(received, program + "\r\n");
        machine->stop();
        server.reset();
    }
}

TEST_F(NetworkTransferTest, aFormatAt115200SendsAndReceivesByteExact) {
    // read_file() has finished before write_file() opens the same path, so the old sections are
    // kept. They end in a line end, which puts [Fast] on a line of its own.
    write_file(dir.file("dnc.ini"), read_file(dir.file("dnc.ini")) +
                                        "[Fast]\nCommPort=1\nCommBaudRate=115200\n"
                                        "CommDataBits=8\nCommParity=N\nCommStopBits=1\n"
                                        "WaitForSignal=0\n");
    // start() reads both line settings, so they have to be changed before the first call.
    machine_baud = "115200";
    // Raw TCP says nothing of the line: the box is set to the machine's rate by hand.
    server_line = "115200n81";
    // Nearly 17000 bytes, about twice the 8192-byte buffer, so the machine cannot swallow the
    // program whole and has to hold the feed.
    const std::string program = awkward_program(600);
    write_file(dir.file("p.nc"), program);
    std::string punched = "%\r\nO2001 (SHAFT \xFF\xE4)\r\n";
    for (int n = 1; n <= 800; ++n)
        punched += "N" + std::to_string(n) + " G01 Z-" + std::to_string(n % 50) + ". F0.2 (\xFF)\r\n";
    punched += "M30\r\n%\r\n";
    std::string expected;
    ASSERT_EQ(cli({"dry-run", "--format", "Fast", dir.file("p.nc").string()}, &expected), 0);
    for (const Way way : {Way::kRfc2217, Way::kRawTcp}) {
        SCOPED_TRACE(name(way));
        std::filesystem::remove(dir.file("got.bin"));
        // The machine executes at a third of the line's 11 520 characters a second and holds
        // the feed again and again; its buffer has room for what a loaded test machine's pty
        // and device server pass on late after an XOFF (the benchmark measures the slip).
        start({"--buffer", "8192", "--xoff-at", "128", "--xon-at", "32", "--consume", "4000",
               "--record", dir.file("got.bin").string(), "--report",
               dir.file("report.json").string()});
        EXPECT_EQ(cli({"send", "--format", "Fast", "--port", address(way), "--timeout", "30",
                       dir.file("p.nc").string()}),
                  0)
            << last_err;
        QThread::msleep(300);
        machine->stop();
        const std::string got = read_file(dir.file("got.bin"));
        // The size is compared on its own and the content through EXPECT_TRUE, so a failure
        // reports two numbers and does not print two long programs with control codes.
        EXPECT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got == expected);
        const std::string report = read_file(dir.file("report.json"));
        EXPECT_GT(json_number(report, "xoffs_sent"), 0) << report;
        EXPECT_EQ(json_number(report, "overruns"), 0) << report;
        server.reset();

        // A punched program has no DC codes in it: a receive takes those as the machine's.
        write_file(dir.file("punch.nc"), punched);
        // Storing and punching are chosen by the emulator's arguments, so the receive half needs a
        // fresh machine and server within the same pass.
        start({"--punch", dir.file("punch.nc").string(), "--punch-after", "2500"});
        std::string received;
        EXPECT_EQ(cli({"receive", "--format", "Fast", "--port", address(way), "--timeout", "30", "-o", "-"},
                      &received),
                  0)
            << last_err;
        // The second "%" ends the receive; the line end after it adds an empty line only when
        // it comes in the same read as the "%", which a loaded run's device server may split.
        EXPECT_TRUE(received == punched + "\r\n" || received == punched)
            << received.size() << " bytes received of " << punched.size() << " punched";
        machine->stop();
        server.reset();
    }
}

// Covers first up to but not including first + count: bytes_from(0x80, 64) gives 0x80 to 0xBF, and
// bytes_from(0xC0, 64) ends exactly at 0xFF. A range going past 255 would wrap round to 0.
std::string bytes_from(int first, int count) {
    std::string out;
    for (int i = first; i < first + count; ++i)
        out.push_back(static_cast<char>(i));
    return out;
}

TEST_F(NetworkTransferTest, aMazatrolProgramMovesBothWaysThroughRfc2217) {
    using testing::Block;
    // Every byte from 0x80 to 0xFF in the data: 255 among them.
    const std::string program =
        std::string(Block("3121")) +
        std::string(Block("1100").put(15, "04D2").put(7, "0004").put_hex_text(23, "SHAFT")) +
        std::string(Block("1000").put(10, bytes_from(0x80, 64))) +
        std::string(Block("1001").put(10, bytes_from(0xC0, 64))) +
        std::string(Block("1002").put(10, "G01X10.Y-5.F200")) + std::string(Block("3000"));
    write_file(dir.file("P100.MAZ"), program);
    // Shared by both directions. The idle limit makes the emulator exit by itself once the
    // exchange is over, so this test waits for its exit and does not call stop().
    const std::vector<std::string> ending = {"--exit-after-idle", "300",
                                             "--report",          dir.file("report.json").string(),
                                             "--timeout",         "60"};

    std::vector<std::string> punching = {"--mazatrol-send", dir.file("P100.MAZ").string()};
    punching.insert(punching.end(), ending.begin(), ending.end());
    start(punching);
    const std::string got = dir.file("GOT.MAZ").string();
    EXPECT_EQ(cli({"receive", "--format", "Mazak", "--port", address(Way::kRfc2217), "--timeout",
                   "60", "-o", got}),
              0)
        << last_err;
    EXPECT_EQ(read_file(got), program);
    // The report is read after the exit, so the state found in it is the final one.
    ASSERT_TRUE(machine->wait_exit(15s));
    EXPECT_EQ(json_string(read_file(dir.file("report.json")), "mazatrol_state"), "done");
    server.reset();

    // The other direction: the machine stores what the command sends, and the file must equal the
    // same program.
    std::vector<std::string> storing = {"--mazatrol-receive", dir.file("stored.bin").string()};
    storing.insert(storing.end(), ending.begin(), ending.end());
    start(storing);
    EXPECT_EQ(cli({"send", "--format", "Mazak", "--port", address(Way::kRfc2217), "--timeout", "60",
                   dir.file("P100.MAZ").string()}),
              0)
        << last_err;
    ASSERT_TRUE(machine->wait_exit(20s));
    EXPECT_EQ(read_file(dir.file("stored.bin")), program);
    EXPECT_EQ(json_string(read_file(dir.file("report.json")), "mazatrol_state"), "done");
}

TEST_F(NetworkTransferTest, aServerKilledMidSendEndsTheSendAsALostPort) {
    std::string program;
    // 36893 bytes in all, about 19 s at the 1920 characters a second of a 19200 baud 8N1 line, so
    // a kill soon after the first 300 bytes falls well inside the send.
    for (int n = 1; n <= 2000; ++n)
        program += "N" + std::to_string(n) + " G01 X1. Y2.\r\n";
    write_file(dir.file("long.nc"), program);
    for (const Way way : {Way::kRfc2217, Way::kRawTcp}) {
        SCOPED_TRACE(name(way));
        // recorded_size() watches this file. One left from the first way would set off the kill
        // before the second send had moved anything.
        std::filesystem::remove(dir.file("got.bin"));
        start({"--record", dir.file("got.bin").string()});
        std::atomic<bool> killed{false};
        // cli() blocks until the command ends, so the kill has to come from a second thread. It
        // waits for recorded bytes instead of a fixed time, which makes sure the send is under
        // way.
        std::thread box_loses_power([&] {
            if (testing::eventually([&] { return recorded_size() > 300; }, 20s)) {
                server->kill();
                killed = true;
            }
        });
        EXPECT_EQ(
            cli({"send", "--port", address(way), "--timeout", "60", dir.file("long.nc").string()}),
            1);
        // Joined before any ASSERT can leave the test, because destroying a thread that is still
        // joinable ends the process. The check on the exit code above is an EXPECT for that
        // reason.
        box_loses_power.join();
        // Shows that the exit code 1 goes with the kill and not with a send that never got going.
        ASSERT_TRUE(killed);
        EXPECT_NE(last_err.find("status: Serial Port Lost: Comm 1 at line "), std::string::npos)
            << last_err;
        // The loss must be noticed as such, not by waiting for the 60 s limit.
        EXPECT_EQ(last_err.find("time-out"), std::string::npos) << last_err;
        machine->stop();
        const std::string got = read_file(dir.file("got.bin"));
        EXPECT_GT(got.size(), 300u);
        EXPECT_LT(got.size(), program.size());
        // What did arrive must be an unbroken beginning of the program, with nothing missing or
        // doubled before the cut.
        EXPECT_EQ(program.substr(0, got.size()), got);
        server.reset();
    }
}

TEST_F(NetworkTransferTest, aServerKilledDuringAReceiveEndsItAsALostPort) {
    // The machine punches nothing, so the port is lost with no data received. The status expected
    // below therefore ends right after the port number.
    start({});
    std::thread box_loses_power([&] {
        std::this_thread::sleep_for(1500ms);
        server->kill();
    });
    EXPECT_EQ(cli({"receive", "--port", address(Way::kRfc2217), "--timeout", "30", "-o", "-"}), 1);
    box_loses_power.join();
    EXPECT_NE(last_err.find("status: Serial Port Lost: Comm 1\n"), std::string::npos) << last_err;
    EXPECT_EQ(last_err.find("time-out"), std::string::npos) << last_err;
}

TEST_F(NetworkTransferTest, whatArrivedBeforeTheBoxWentAwayIsKeptAsPartial) {
    std::string program = "%\r\n";
    // With the lines around it the program has 6703 bytes, or 168 bursts of 40. At 50 ms apart
    // they last over 8 s, so a kill at 1.5 s leaves it unfinished.
    for (int n = 1; n <= 400; ++n)
        program += "G01 Z-" + std::to_string(n) + ". F0.2\r\n";
    program += "M30\r\n%\r\n";
    write_file(dir.file("punch.nc"), program);
    // The control punches in small bursts; the box loses power part-way.
    start({"--punch", dir.file("punch.nc").string(), "--punch-after", "500", "--punch-chunk",
           "40", "--punch-gap", "50"});
    std::thread box_loses_power([&] {
        std::this_thread::sleep_for(1500ms);
        server->kill();
    });
    const std::string out = dir.file("got.nc").string();
    EXPECT_EQ(cli({"receive", "--port", address(Way::kRfc2217), "-o", out, "--timeout", "30"}),
              1);
    box_loses_power.join();
    EXPECT_NE(last_err.find("status: Serial Port Lost: Comm 1 after "), std::string::npos)
        << last_err;
    EXPECT_FALSE(std::filesystem::exists(out));  // never saved as if whole
    const std::string partial = read_file(dir.file("got.nc.partial"));
    // Also keeps the size() - 3 below from wrapping round on a very short file.
    ASSERT_GT(partial.size(), 4u);
    EXPECT_LT(partial.size(), program.size());
    // Everything kept is the program's beginning, line for line (the cut line included).
    const std::size_t last_end = partial.rfind("\r\n", partial.size() - 3);
    // The search starts at size() - 3 and so passes over a line end that closes the file. In the 8
    // bytes "%\r\nG01\r\n" it starts at index 5 and finds the line end at index 1.
    EXPECT_EQ(program.substr(0, last_end), partial.substr(0, last_end));
}

TEST_F(NetworkTransferTest, aFloodFromThePeerLetsTheTimeOutEndTheReceiveOnTime) {
    // Short lines at loopback speed: what one arrival brings is seconds of work.
    FloodingPeer peer(std::chrono::seconds(30));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(cli({"receive", "--port", peer.address(), "--timeout", "2", "-o",
                   dir.file("got.nc").string()}),
              1);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_NE(last_err.find("perfora-cli: the time-out of 2 s ended the receive"),
              std::string::npos)
        << last_err;
    // The command's own limit ended it, while the peer still sent, and soon after the limit.
    EXPECT_TRUE(peer.flooding());
    // Leaves 4 s beyond the limit for starting the program and finishing work in hand, yet stays
    // far below the 30 s after which the peer would stop by itself.
    EXPECT_LT(took, 6s);
}

TEST_F(NetworkTransferTest, anAddressWithNothingListeningFailsTheOpenWithTheReason) {
    write_file(dir.file("p.nc"), "%\r\nO1\r\nM30\r\n%\r\n");
    for (const char* scheme : {"rfc2217", "tcp"}) {
        // A port that was free a moment ago has no listener, so loopback refuses the connection at
        // once and no time-out comes into play.
        const std::string nowhere =
            std::string(scheme) + "://127.0.0.1:" + std::to_string(testing::free_loopback_port());
        SCOPED_TRACE(nowhere);
        EXPECT_EQ(cli({"send", "--port", nowhere, "--timeout", "30", dir.file("p.nc").string()}),
                  1);
        EXPECT_NE(last_err.find("status: Cannot Initialize: Comm 1\n"), std::string::npos)
            << last_err;
        EXPECT_NE(last_err.find("port: Cannot connect to " + nowhere + " (Connection refused)\n"),
                  std::string::npos)
            << last_err;
        // The receive must give the same reason as the send, and on top of it its own closing
        // line.
        EXPECT_EQ(cli({"receive", "--port", nowhere, "--timeout", "30"}), 1);
        EXPECT_NE(last_err.find("port: Cannot connect to " + nowhere + " (Connection refused)\n"),
                  std::string::npos)
            << last_err;
        EXPECT_NE(last_err.find("perfora-cli: the port did not open"), std::string::npos)
            << last_err;
        EXPECT_EQ(last_err.find("time-out"), std::string::npos) << last_err;
    }
}

TEST_F(NetworkTransferTest, aHostNameThatDoesNotResolveIsNoMissingDevice) {
    // A name under .invalid never resolves, on any network or none.
    write_file(dir.file("p.nc"), "%\r\nO1\r\nM30\r\n%\r\n");
    for (const char* scheme : {"rfc2217", "tcp"}) {
        const std::string unknown = std::string(scheme) + "://no-such-host.invalid:4001";
        SCOPED_TRACE(unknown);
        EXPECT_EQ(cli({"send", "--port", unknown, "--timeout", "30", dir.file("p.nc").string()}),
                  1);
        EXPECT_NE(last_err.find("status: Cannot Initialize: Comm 1\n"), std::string::npos)
            << last_err;
        EXPECT_EQ(last_err.find("Serial Port Not Found"), std::string::npos) << last_err;
        // The reason is taken from the C library at run time, since its wording differs between
        // libraries.
        EXPECT_NE(last_err.find("port: Cannot connect to " + unknown + " (no-such-host.invalid: " +
                                ::gai_strerror(EAI_NONAME) + ")\n"),
                  std::string::npos)
            << last_err;
    }
}

TEST_F(NetworkTransferTest, aPortOptionThatIsNoUsableAddressIsAUsageError) {
    // Whole error texts are compared, and the code is 2 where a failed transfer gives 1. No p.nc
    // is written, so the error has to come from the options alone.
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"send", "--port", "rfc2217://127.0.0.1", "p.nc"},
         "perfora-cli: --port: Invalid port address \"rfc2217://127.0.0.1\": no :PORT after the "
         "host\n"},
        {{"receive", "--port", "ssh://127.0.0.1:22"},
         "perfora-cli: --port: Invalid port address \"ssh://127.0.0.1:22\": the scheme is "
         "neither rfc2217 nor tcp\n"},
        {{"receive", "--port", ""}, "perfora-cli: --port needs a device or an address\n"},
        {{"receive", "--port"}, "perfora-cli: --port needs a value\n"},
        {{"dry-run", "--port", "tcp://127.0.0.1:4001", "p.nc"},
         "perfora-cli: unknown option: --port\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(cli(c.args), 2);
        EXPECT_EQ(last_err, c.error);
    }
}

}  // namespace
}  // namespace perfora
