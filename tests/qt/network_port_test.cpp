// The network ports against a real serial device server: Debian's ser2net on 127.0.0.1 in
// front of the machine emulator's pty, both started and stopped here. Nothing is mocked.
#include <fcntl.h>
#include <sched.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <filesystem>
#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <memory>
#include <thread>

#include "qt/addressed_port.h"
#include "qt/rfc2217_port.h"
#include "qt/tcp_port.h"
#include "qt/wire_priority.h"
#include "port_events.h"
#include "support/device_server.h"
#include "support/machine_harness.h"
#include "support/temp_dir.h"

namespace perfora {
namespace {

using namespace std::chrono_literals;
using testing::DeviceServer;
using testing::EmulatorProcess;
using testing::CountingListener;
using testing::PtyPair;
using testing::pump_until;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

constexpr int kTestConnectTimeoutMs = 500;

std::string every_byte_value() {
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes.push_back(static_cast<char>(b));
    return bytes;
}

// The terminal settings of the emulator's pty as ser2net left them: on Linux both ends of a
// pty share one set, so this is the line the machine's end sees. A pty keeps the speed, the
// stop bits and the hardware handshake; it forces 8 data bits without parity whatever it is
// told, so those two are read from the server's answers instead.
termios line_seen(const std::string& link) {
    termios attributes{};
    const int fd = ::open(link.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        ::tcgetattr(fd, &attributes);
        ::close(fd);
    }
    return attributes;
}

class NetworkPortTest : public ::testing::Test {
  protected:
    void start_line(std::vector<std::string> machine_args = {}) {
        std::vector<std::string> args = {
            "--link",    link,  "--baud",   "19200",
            "--frame",   "8N1", "--record", dir.file("got.bin").string(),
            "--timeout", "60"};
        args.insert(args.end(), machine_args.begin(), machine_args.end());
        machine = std::make_unique<EmulatorProcess>(args);
        ASSERT_TRUE(machine->wait_ready());
        server = std::make_unique<DeviceServer>(link);
        ASSERT_TRUE(server->ready()) << server->why();
    }

    // Stops the machine and returns everything it received.
    // The machine's record once nothing more has come for a while: the emulator writes it as
    // bytes arrive, and what the device server still holds reaches it late on a busy machine.
    std::string received_by_machine() {
        std::error_code error;
        auto size = std::filesystem::file_size(dir.file("got.bin"), error);
        QElapsedTimer since_change;
        since_change.start();
        QElapsedTimer clock;
        clock.start();
        while (since_change.elapsed() < 300 && clock.elapsed() < 3000) {
            QThread::msleep(20);
            const auto now = std::filesystem::file_size(dir.file("got.bin"), error);
            if (now != size) {
                size = now;
                since_change.restart();
            }
        }
        machine->stop();
        return read_file(dir.file("got.bin"));
    }

    // What the port reads until `count` bytes have come.
    std::string read_from(SerialPort& port, std::size_t count) {
        std::string got;
        pump_until([&] {
            port.read_available(got);
            return got.size() >= count;
        });
        return got;
    }

    TempDir dir;
    std::string link = dir.file("machine").string();
    std::unique_ptr<EmulatorProcess> machine;
    std::unique_ptr<DeviceServer> server;
};

TEST_F(NetworkPortTest, everyByteValueCrossesBothWaysByteExact) {
    start_line();
    server.reset();
    const std::string bytes = every_byte_value() + "\xFF\xFF\x13\x11\xFF";
    write_file(dir.file("punch.bin"), bytes);
    struct Case {
        const char* what;
        std::function<std::unique_ptr<NetworkPort>(const DeviceServer&)> make;
    };
    const Case cases[] = {
        {"RFC 2217",
         [](const DeviceServer& box) {
             return std::make_unique<Rfc2217Port>([&](int) { return box.rfc2217_address(); });
         }},
        {"raw TCP",
         [](const DeviceServer& box) {
             return std::make_unique<TcpPort>([&](int) { return box.tcp_address(); });
         }},
    };
    std::string expected_record;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A server of its own per case: ser2net keeps a device it has just let go of busy
        // for its other accepter a moment longer.
        DeviceServer box(link);
        ASSERT_TRUE(box.ready()) << box.why();
        auto port = c.make(box);
        port->configure(LineSettings{
            .baud_rate = 19200, .data_bits = 8, .parity = 'N', .stop_bits = 1, .flow = {}});
        ASSERT_TRUE(port->open()) << port->last_error();
        EXPECT_EQ(port->write(bytes), WriteResult::kWritten);
        expected_record += bytes;

        machine->command("punch " + dir.file("punch.bin").string());
        EXPECT_EQ(read_from(*port, bytes.size()), bytes);
        port->close();
        EXPECT_FALSE(port->is_open());
        EXPECT_FALSE(port->lost());
    }
    EXPECT_EQ(received_by_machine(), expected_record);
}

TEST_F(NetworkPortTest, theServersLineIsTheOneTheTerminalAskedFor) {
    start_line();
    struct Case {
        LineSettings line;
        speed_t speed;
    };
    const Case cases[] = {
        {LineSettings{.baud_rate = 9600, .data_bits = 7, .parity = 'E', .stop_bits = 2, .flow = {}},
         B9600},
        {LineSettings{.baud_rate = 19200,
                      .data_bits = 8,
                      .parity = 'N',
                      .stop_bits = 1,
                      .flow = rts_cts_flow()},
         B19200},
        {LineSettings{.baud_rate = 4800, .data_bits = 7, .parity = 'O', .stop_bits = 1, .flow = {}},
         B4800},
        {LineSettings{.baud_rate = 38400, .data_bits = 7, .parity = 'E', .stop_bits = 1, .flow = {}},
         B38400},
        {LineSettings{.baud_rate = 57600, .data_bits = 8, .parity = 'N', .stop_bits = 2, .flow = {}},
         B57600},
        {LineSettings{
             .baud_rate = 115200, .data_bits = 8, .parity = 'N', .stop_bits = 1, .flow = {}},
         B115200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.baud_rate);
        Rfc2217Port port([&](int) { return server->rfc2217_address(); });
        port.configure(c.line);
        ASSERT_TRUE(port.open()) << port.last_error();
        const auto& confirmed = port.server_line();
        EXPECT_EQ(confirmed.baud_rate, static_cast<std::uint32_t>(c.line.baud_rate));
        EXPECT_EQ(confirmed.data_size, static_cast<std::uint32_t>(c.line.data_bits));
        EXPECT_EQ(confirmed.parity, c.line.parity);
        EXPECT_EQ(confirmed.stop_size, static_cast<std::uint32_t>(c.line.stop_bits));
        // The server answers the settings before it has put the flow into effect.
        EXPECT_TRUE(pump_until(
            [&] {
                const termios seen = line_seen(link);
                return cfgetospeed(&seen) == c.speed &&
                       ((seen.c_cflag & CSTOPB) != 0) == (c.line.stop_bits == 2) &&
                       ((seen.c_cflag & CRTSCTS) != 0) == c.line.flow.rts_cts;
            },
            1000));
        // A pty has no CTS: the server reports it low, which holds the hardware handshake, as
        // on a local pty.
        EXPECT_TRUE(pump_until([&] { return port.cts_hold() == c.line.flow.rts_cts; }, 1000));

        // The flow changes at once on the open port; no line without modem lines is an error.
        LineSettings other = c.line;
        other.flow = c.line.flow.rts_cts ? FlowSettings{} : rts_cts_flow();
        port.configure(other);
        EXPECT_TRUE(port.set_dtr(false));
        EXPECT_EQ(port.set_rts(true), !other.flow.rts_cts);
        EXPECT_TRUE(pump_until(
            [&] { return ((line_seen(link).c_cflag & CRTSCTS) != 0) == other.flow.rts_cts; },
            1000));
        EXPECT_EQ(port.write("%\r\n"), WriteResult::kWritten);
        // ser2net drops what it has not yet handed to its device when the client goes at once;
        // give it the time a real close after a transfer always has.
        pump_until([] { return false; }, 150);
        port.close();
    }
    std::string expected;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        expected += "%\r\n";
    EXPECT_EQ(received_by_machine(), expected);
}

// XON/XOFF in the device through RFC 2217: the server's tty stops on the machine's DC3 and goes
// on at its DC1, both of which it keeps to itself (ser2net sets IXON and IXOFF on its device);
// what we write meanwhile waits in the server. Put back in the terminal's hands, the server's
// line leaves DC1 and DC3 alone again.
TEST_F(NetworkPortTest, xonXoffInTheDeviceStopsTheServersLineAndKeepsDc1AndDc3) {
    start_line({"--handshake", "none", "--consume", "0"});
    Rfc2217Port port([&](int) { return server->rfc2217_address(); });
    port.configure(LineSettings{.baud_rate = 19200, .flow = {.xon_xoff_in_device = true}});
    ASSERT_TRUE(port.open()) << port.last_error();
    ASSERT_TRUE(pump_until(
        [&] { return (line_seen(link).c_iflag & (IXON | IXOFF | IXANY)) == (IXON | IXOFF); },
        1000));
    machine->command("xoff");
    // The DC3 never comes through; give it the time it would take.
    std::string heard;
    pump_until([&] { port.read_available(heard); return false; }, 300);
    EXPECT_EQ(heard, "");
    for (const char byte : std::string("G1X1\r\n")) EXPECT_NE(port.write_paced(byte), WriteResult::kFailed);
    pump_until([] { return false; }, 300);
    EXPECT_EQ(read_file(dir.file("got.bin")), "");
    machine->command("xon");
    pump_until([&] { port.read_available(heard); return false; }, 300);
    EXPECT_EQ(heard, "");

    port.configure(LineSettings{.baud_rate = 19200});
    EXPECT_TRUE(pump_until(
        [&] { return (line_seen(link).c_iflag & (IXON | IXOFF | IXANY)) == 0; }, 1000));
    pump_until([] { return false; }, 150);
    port.close();
    EXPECT_EQ(received_by_machine(), "G1X1\r\n");
}

TEST_F(NetworkPortTest, aRawTcpPortLeavesTheLineAsTheServerHasIt) {
    start_line();
    TcpPort port([&](int) { return server->tcp_address(); });
    port.configure(LineSettings{
        .baud_rate = 19200, .data_bits = 7, .parity = 'E', .stop_bits = 2, .flow = rts_cts_flow()});
    ASSERT_TRUE(port.open()) << port.last_error();
    // No modem lines to hear: the hardware handshake holds nothing of ours.
    EXPECT_FALSE(port.cts_hold());
    EXPECT_TRUE(port.set_dtr(true));
    EXPECT_EQ(port.write("O1\r\n"), WriteResult::kWritten);
    EXPECT_TRUE(pump_until([&] { return read_file(dir.file("got.bin")) == "O1\r\n"; }));
    // The bytes went through the device ser2net opened with its own 9600n81.
    const termios seen = line_seen(link);
    EXPECT_EQ(cfgetospeed(&seen), B9600);
    EXPECT_EQ(seen.c_cflag & (CSTOPB | CRTSCTS), 0u);
    port.close();
    EXPECT_EQ(received_by_machine(), "O1\r\n");
}

TEST_F(NetworkPortTest, theWritingThreadRunsAtRealTimePriorityOnlyWhileItWrites) {
    start_line();
    // Whether this process may have real-time scheduling at all, asked on a thread of its own.
    bool allowed = false;
    std::thread([&] {
        WirePriority probe;
        probe.raise();
        allowed = probe.raised();
    }).join();
    const int before = ::sched_getscheduler(0);
    const auto policy = [] { return ::sched_getscheduler(0) & ~SCHED_RESET_ON_FORK; };
    struct Case {
        const char* what;
        std::function<std::unique_ptr<NetworkPort>()> make;
    };
    const Case cases[] = {
        {"RFC 2217",
         [&] { return std::make_unique<Rfc2217Port>([&](int) { return server->rfc2217_address(); }); }},
        {"raw TCP",
         [&] { return std::make_unique<TcpPort>([&](int) { return server->tcp_address(); }); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto port = c.make();
        port->configure(LineSettings{
            .baud_rate = 115200, .data_bits = 8, .parity = 'N', .stop_bits = 1, .flow = {}});
        ASSERT_TRUE(port->open()) << port->last_error();
        EXPECT_EQ(::sched_getscheduler(0), before);
        EXPECT_EQ(port->write("%\r\nG01 X1.\r\n"), WriteResult::kWritten);
        EXPECT_EQ(policy() == SCHED_FIFO, allowed);
        // A line that stands idle gives the priority back by itself.
        EXPECT_TRUE(pump_until([&] { return ::sched_getscheduler(0) == before; }, 2000));
        EXPECT_EQ(port->write("M30\r\n"), WriteResult::kWritten);
        EXPECT_EQ(policy() == SCHED_FIFO, allowed);
        // And so does the close.
        port->close();
        EXPECT_EQ(::sched_getscheduler(0), before);
        server.reset();
        server = std::make_unique<DeviceServer>(link);
        ASSERT_TRUE(server->ready()) << server->why();
    }
}

TEST_F(NetworkPortTest, anOpenThatCannotBeMadeFailsWithTheReason) {
    start_line();
    testing::UnansweringListener silent;
    ASSERT_NE(silent.port(), 0);
    const std::string nothing =
        "rfc2217://127.0.0.1:" + std::to_string(testing::free_loopback_port());
    const std::string quiet = "rfc2217://127.0.0.1:" + std::to_string(silent.port());
    // The raw accepter speaks no telnet: as an RFC 2217 port it never answers the option.
    const std::string raw_as_rfc2217 = "rfc2217://127.0.0.1:" + std::to_string(server->tcp_port());
    struct Case {
        std::string address;
        std::string error;
    };
    const Case cases[] = {
        {nothing, "Cannot connect to " + nothing + " (Connection refused)"},
        {quiet, "Cannot connect to " + quiet + " (Connection timed out: no answer within 0.5 s)"},
        {raw_as_rfc2217, "Cannot open " + raw_as_rfc2217 +
                             " (no answer to the COM-PORT option within 500 ms: not an RFC 2217 "
                             "port)"},
        {"rfc2217://127.0.0.1",
         "Invalid port address \"rfc2217://127.0.0.1\": no :PORT after the host"},
        // A name under .invalid never resolves: the resolver's words, not a missing device's.
        {"rfc2217://no-such-host.invalid:4001",
         "Cannot connect to rfc2217://no-such-host.invalid:4001 (no-such-host.invalid: " +
             std::string(::gai_strerror(EAI_NONAME)) + ")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        Rfc2217Port port([&](int) { return c.address; });
        port.set_connect_timeout(kTestConnectTimeoutMs);
        EXPECT_FALSE(port.open());
        EXPECT_EQ(port.last_error(), c.error);
        EXPECT_FALSE(port.is_open());
        EXPECT_FALSE(port.lost());
        EXPECT_EQ(port.write("X"), WriteResult::kFailed);
    }
    // Only the raw port heard anything: the telnet requests that an RFC 2217 client opens
    // with (WILL BINARY, SGA, COM-PORT; DO BINARY, SGA), and no data.
    EXPECT_EQ(received_by_machine(),
              std::string("\xFF\xFB\x00\xFF\xFB\x03\xFF\xFB\x2C\xFF\xFD\x00\xFF\xFD\x03", 15));
}

TEST_F(NetworkPortTest, aServerThatCannotOpenItsDeviceRefusesTheOpen) {
    // The server is up, the machine is not: ser2net says why ("Device open failure: ...")
    // and closes. Its words come along when they reach us before its close does: a close
    // with our requests still unread is a reset, which takes them away now and then.
    server = std::make_unique<DeviceServer>(dir.file("no-machine").string());
    ASSERT_TRUE(server->ready()) << server->why();
    Rfc2217Port port([&](int) { return server->rfc2217_address(); });
    port.set_connect_timeout(kTestConnectTimeoutMs);
    EXPECT_FALSE(port.open());
    const std::string error = port.last_error();
    const std::string closed =
        "Cannot open " + server->rfc2217_address() + " (the server closed the connection";
    EXPECT_TRUE(error == closed + ")" ||
                (error.starts_with(closed + ": Device open failure") && error.ends_with(")")))
        << error;
    EXPECT_FALSE(port.is_open());
    EXPECT_FALSE(port.lost());
}

TEST_F(NetworkPortTest, aServerKilledMidSendIsALostPortAndTheNextOpenReconnects) {
    start_line();
    std::string address;
    Rfc2217Port port([&](int) { return address; });
    CountingListener listener;
    port.set_listener(&listener);
    port.configure(LineSettings{
        .baud_rate = 19200, .data_bits = 8, .parity = 'N', .stop_bits = 1, .flow = {}});
    address = server->rfc2217_address();
    ASSERT_TRUE(port.open()) << port.last_error();
    ASSERT_EQ(port.write(std::string(100, 'G')), WriteResult::kWritten);

    server->kill();
    // The send goes on byte by byte, pumping events between bytes as the engine does.
    WriteResult result = WriteResult::kWritten;
    pump_until([&] {
        result = port.write("G");
        return result == WriteResult::kFailed;
    });
    EXPECT_EQ(result, WriteResult::kFailed);
    EXPECT_TRUE(port.lost());
    EXPECT_FALSE(port.is_open());
    EXPECT_EQ(port.last_error().rfind("Connection lost (" + address + ": ", 0), 0u)
        << port.last_error();
    std::string input;
    EXPECT_FALSE(port.read_available(input));

    // Reset opens the port again: a server that is back is connected to anew.
    server = std::make_unique<DeviceServer>(link);
    ASSERT_TRUE(server->ready()) << server->why();
    address = server->rfc2217_address();
    ASSERT_TRUE(port.open()) << port.last_error();
    EXPECT_FALSE(port.lost());
    EXPECT_EQ(port.write("%\r\n"), WriteResult::kWritten);
    port.close();
    // The new server passes the last bytes on in its own time: under a sanitizer's load the
    // last one can come after the record has been still for a while.
    testing::eventually([&] {
        std::error_code error;
        return std::filesystem::file_size(dir.file("got.bin"), error) >= 3 &&
               received_by_machine().ends_with("%\r\n");
    });
    // What the dead server had taken but not yet passed on is gone with it. The pacing keeps
    // that to a character or two on a quiet machine (the benchmark measures it); a busy test
    // machine may leave the server a few more, so only a bound far from the pacing's is
    // checked here.
    const std::string got = received_by_machine();
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got.substr(got.size() - 3), "%\r\n");
    const std::string before_the_kill = got.substr(0, got.size() - 3);
    EXPECT_EQ(before_the_kill, std::string(before_the_kill.size(), 'G'));
    EXPECT_GE(before_the_kill.size(), 80u);
    EXPECT_LE(before_the_kill.size(), 100u);
}

TEST_F(NetworkPortTest, aConnectionThatEndsWhileNothingIsSentIsAnnouncedToTheReceive) {
    start_line();
    TcpPort port([&](int) { return server->tcp_address(); });
    struct ReadingListener : SerialPortListener {
        SerialPort* port = nullptr;
        std::vector<bool> reads;
        void characters_arrived() override {
            std::string chunk;
            reads.push_back(port->read_available(chunk));
        }
        void cts_changed() override {}
    } listener;
    listener.port = &port;
    port.set_listener(&listener);
    ASSERT_TRUE(port.open()) << port.last_error();
    server->kill();
    ASSERT_TRUE(pump_until([&] { return !listener.reads.empty(); }));
    EXPECT_EQ(listener.reads, std::vector<bool>{false});
    EXPECT_TRUE(port.lost());
    // Told once; nothing more after it.
    pump_until([] { return false; }, 200);
    EXPECT_EQ(listener.reads.size(), 1u);
}

// A handler that pauses with events processed, as the Mazatrol replies do, while the machine
// sends more: those bytes must still be announced, though the machine then falls silent.
TEST_F(NetworkPortTest, bytesThatArriveWhileTheHandlerWaitsAreAnnouncedAfterIt) {
    start_line();
    write_file(dir.file("first.bin"), "p2\x04");
    write_file(dir.file("second.bin"), "BLOCK");
    Rfc2217Port port([&](int) { return server->rfc2217_address(); });
    port.configure(LineSettings{
        .baud_rate = 19200, .data_bits = 8, .parity = 'N', .stop_bits = 1, .flow = {}});
    struct PausingListener : SerialPortListener {
        SerialPort* port = nullptr;
        std::function<void()> machine_sends_more;
        std::string got;
        int arrivals = 0;
        void characters_arrived() override {
            ++arrivals;
            port->read_available(got);
            if (arrivals == 1) {
                machine_sends_more();
                QElapsedTimer clock;
                clock.start();
                while (clock.elapsed() < 300)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            }
        }
        void cts_changed() override {}
    } listener;
    listener.port = &port;
    listener.machine_sends_more = [&] {
        machine->command("punch " + dir.file("second.bin").string());
    };
    port.set_listener(&listener);
    port.set_monitored_events(kEventRxChar);
    ASSERT_TRUE(port.open()) << port.last_error();
    machine->command("punch " + dir.file("first.bin").string());
    pump_until([&] { return listener.got.size() >= 8; });
    EXPECT_EQ(listener.got,
              "p2\x04"
              "BLOCK");
    const int arrivals = listener.arrivals;
    pump_until([] { return false; }, 100);
    EXPECT_EQ(listener.arrivals, arrivals);
    port.close();
}

TEST_F(NetworkPortTest, theAddressedPortOpensWhatThePortNumberNamesAtEachOpen) {
    start_line();
    PtyPair local_line;
    std::string mapped;
    AddressedPort port([&](int number) { return number == 3 ? mapped : std::string{}; });
    port.set_connect_timeout(kTestConnectTimeoutMs);
    CountingListener listener;
    port.set_listener(&listener);
    port.configure(LineSettings{.port_number = 3,
                                .baud_rate = 19200,
                                .data_bits = 8,
                                .parity = 'N',
                                .stop_bits = 1,
                                .flow = {}});

    mapped = local_line.slave_path();
    ASSERT_TRUE(port.open()) << port.last_error();
    EXPECT_EQ(port.write("LOCAL"), WriteResult::kWritten);
    EXPECT_EQ(local_line.read_for(200ms), "LOCAL");
    port.close();

    mapped = server->rfc2217_address();
    ASSERT_TRUE(port.open()) << port.last_error();
    EXPECT_EQ(port.write("NETWORK\xFF"), WriteResult::kWritten);
    machine->command("punch " + [&] {
        write_file(dir.file("answer.bin"), "\x11");
        return dir.file("answer.bin").string();
    }());
    EXPECT_TRUE(pump_until([&] { return listener.arrivals > 0; }));
    std::string input;
    EXPECT_TRUE(port.read_available(input));
    EXPECT_EQ(input, "\x11");
    port.close();

    mapped = "tcp://127.0.0.1";
    EXPECT_FALSE(port.open());
    EXPECT_EQ(port.last_error(),
              "Invalid port address \"tcp://127.0.0.1\": no :PORT after the host");
    EXPECT_EQ(local_line.read_for(50ms), "");
    EXPECT_EQ(received_by_machine(), "NETWORK\xFF");
}

// The descriptor of this process's connection to 127.0.0.1:`port`: the test looks at the
// socket the port made, as the kernel has it.
int connection_to(int port) {
    for (int fd = 0; fd < 1024; ++fd) {
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) == 0 &&
            peer.sin_family == AF_INET && ntohs(peer.sin_port) == port) {
            return fd;
        }
    }
    return -1;
}

int tcp_option(int fd, int level, int name) {
    int value = -1;
    socklen_t size = sizeof value;
    if (::getsockopt(fd, level, name, &value, &size) != 0) return -1;
    return value;
}

TEST(NetworkPortFaultTest, aPeerThatFallsSilentIsGivenUpWithinTheLossBudget) {
    // A box switched off or a pulled cable sends nothing, not even an end: only the kernel can
    // tell, by data left unacknowledged during a send and by unanswered keepalive probes while
    // the line is idle. Those are the socket's settings on every connection the port makes.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const int port_number = server.serverPort();
    TcpPort port([&](int) { return "tcp://127.0.0.1:" + std::to_string(port_number); });
    for (int open = 0; open < 2; ++open) {  // a reconnection is tuned as the first connection
        SCOPED_TRACE(open);
        ASSERT_TRUE(port.open()) << port.last_error();
        const int fd = connection_to(port_number);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(tcp_option(fd, IPPROTO_TCP, TCP_NODELAY), 1);
        EXPECT_EQ(tcp_option(fd, SOL_SOCKET, SO_KEEPALIVE), 1);
        // Mid-send: unacknowledged data ends the connection after this long.
        const int unacknowledged_ms = tcp_option(fd, IPPROTO_TCP, TCP_USER_TIMEOUT);
        EXPECT_GT(unacknowledged_ms, 0);
        EXPECT_LE(unacknowledged_ms, 1000);
        // Idle: with a user time-out the kernel ends the connection at the first probe timer
        // after the limit, that is one interval after the first probe; its clock has whole
        // seconds, so two is the least there is.
        const int idle_s = tcp_option(fd, IPPROTO_TCP, TCP_KEEPIDLE);
        const int interval_s = tcp_option(fd, IPPROTO_TCP, TCP_KEEPINTVL);
        EXPECT_GE(idle_s, 1);
        EXPECT_GE(interval_s, 1);
        EXPECT_LE(idle_s + interval_s, 2);
        port.close();
        pump_until([&] { return connection_to(port_number) < 0; }, 1000);
    }
}

TEST(NetworkPortFaultTest, theWindowKeepsPaintingWhileASilentAddressIsTried) {
    testing::UnansweringListener silent;
    ASSERT_NE(silent.port(), 0);
    // Stands for the window's repaints: each turn of the event pump delivers one posted event,
    // which posts the next, as an animated widget keeps asking to be painted.
    struct Repainter : QObject {
        bool event(QEvent* event) override {
            if (event->type() != QEvent::User) return QObject::event(event);
            turns.push_back(clock.elapsed());
            if (going) QCoreApplication::postEvent(this, new QEvent(QEvent::User));
            return true;
        }
        QElapsedTimer clock;
        std::vector<qint64> turns;
        bool going = true;
    };
    Repainter window;
    window.clock.start();
    QCoreApplication::postEvent(&window, new QEvent(QEvent::User));
    // A timer stands for the transfer's: it must not fire inside the open.
    int timer_fired = 0;
    QTimer transfer_timer;
    QObject::connect(&transfer_timer, &QTimer::timeout, [&] { ++timer_fired; });
    transfer_timer.start(5);

    const std::string address = "tcp://127.0.0.1:" + std::to_string(silent.port());
    TcpPort port([&](int) { return address; });
    constexpr int kConnectMs = 1000;
    port.set_connect_timeout(kConnectMs);
    const qint64 start = window.clock.elapsed();
    EXPECT_FALSE(port.open());
    const qint64 end = window.clock.elapsed();
    transfer_timer.stop();
    window.going = false;
    EXPECT_EQ(port.last_error(),
              "Cannot connect to " + address + " (Connection timed out: no answer within 1.0 s)");
    EXPECT_GE(end - start, kConnectMs);
    EXPECT_EQ(timer_fired, 0);
    // The window was never left unpainted for long during the whole wait.
    qint64 last = start;
    qint64 longest_gap = 0;
    for (const qint64 turn : window.turns) {
        if (turn < start || turn > end) continue;
        longest_gap = std::max(longest_gap, turn - last);
        last = turn;
    }
    longest_gap = std::max(longest_gap, end - last);
    EXPECT_LT(longest_gap, kConnectMs / 4);
    QCoreApplication::processEvents();
}

TEST_F(NetworkPortTest, aQuietRfc2217LineIsKeptProvenWithoutAByteToTheMachine) {
    // While nothing is sent (a receive waiting, a send held by XOFF) only something of ours
    // left unacknowledged can show that the server is gone: the port keeps a telnet NOP going
    // out, which the server swallows.
    start_line();
    Rfc2217Port port([&](int) { return server->rfc2217_address(); });
    port.configure(LineSettings{
        .baud_rate = 19200, .data_bits = 8, .parity = 'N', .stop_bits = 1, .flow = {}});
    ASSERT_TRUE(port.open()) << port.last_error();
    const int fd = connection_to(server->rfc2217_port());
    ASSERT_GE(fd, 0);
    constexpr int kQuietMs = 1200;
    QElapsedTimer quiet;
    quiet.start();
    std::string heard;
    pump_until([&] { return quiet.elapsed() >= kQuietMs; }, kQuietMs + 1000);
    EXPECT_TRUE(port.read_available(heard));
    tcp_info info{};
    socklen_t size = sizeof info;
    ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size), 0);
    // Something went out in the last half second of a quiet that was more than twice as long.
    EXPECT_LT(info.tcpi_last_data_sent, 500u);
    EXPECT_TRUE(port.is_open());
    EXPECT_EQ(port.write("%\r\n"), WriteResult::kWritten);
    port.close();
    EXPECT_EQ(received_by_machine(), "%\r\n");
}

TEST(NetworkPortDeathTest, aTestRunThatResolvesAPortToAnotherHostStops) {
    // The suites run with the guard on (ctest sets it). The guard stops before any packet.
    ::setenv("PERFORA_TEST_FORBID_DEVICES", "1", 1);
    Rfc2217Port port([](int) { return std::string("rfc2217://192.0.2.1:4001"); });
    EXPECT_DEATH((void)port.open(),
                 "resolved a port to the remote address rfc2217://192.0.2.1:4001");
}

}  // namespace
}  // namespace perfora
