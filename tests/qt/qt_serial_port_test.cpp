#include "qt/qt_serial_port.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "qt/wire_pacer.h"
#include "support/machine_harness.h"

namespace perfora {
namespace {

using namespace std::chrono_literals;
using testing::PtyPair;

struct CountingListener : SerialPortListener {
    void characters_arrived() override { ++arrivals; }
    void cts_changed() override { ++cts; }
    int arrivals = 0;
    int cts = 0;
};

void pump_until(const std::function<bool()>& done, int timeout_ms = 3000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeout_ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

TEST(QtSerialPort, missingDeviceIsNotFound) {
    QtSerialPort port([](int) { return std::string("/dev/nonexistent-perfora"); });
    port.configure(LineSettings{.port_number = 7});
    EXPECT_FALSE(port.open());
    EXPECT_NE(port.last_error().find("not found"), std::string::npos);
}

TEST(QtSerialPort, opensAPseudoTerminalAndCarriesBytesBothWays) {
    PtyPair machine;
    QtSerialPort port([&](int) { return machine.slave_path(); });
    CountingListener listener;
    port.set_listener(&listener);
    port.configure(LineSettings{.baud_rate = 19200});
    port.set_monitored_events(kEventRxChar);
    ASSERT_TRUE(port.open()) << port.last_error();
    // A pseudo-terminal has no modem lines: the requests are refused quietly.
    EXPECT_TRUE(port.set_dtr(true));
    EXPECT_TRUE(port.set_rts(true));

    // The driver must never act on XON/XOFF itself: the system reads DC1 and DC3.
    termios attributes{};
    ASSERT_EQ(::tcgetattr(machine.master(), &attributes), 0);
    EXPECT_EQ(attributes.c_iflag & (IXON | IXOFF | IXANY), 0u);

    std::string bytes = "%\r\nO1\x13\x11";
    for (int b = 0x80; b <= 0xFF; ++b)
        bytes.push_back(static_cast<char>(b));
    EXPECT_EQ(port.write(bytes), WriteResult::kWritten);
    EXPECT_EQ(machine.read_for(300ms), bytes);

    machine.write("\x13G1\x11");
    pump_until([&] { return listener.arrivals > 0; });
    std::string input;
    EXPECT_TRUE(port.read_available(input));
    EXPECT_EQ(input, "\x13G1\x11");
    port.close();
}

// A handler that pauses with events processed, as the Mazatrol replies do, while the machine
// sends more: those bytes must still be announced, though the machine then falls silent.
TEST(QtSerialPort, bytesThatArriveWhileTheHandlerWaitsAreAnnouncedAfterIt) {
    PtyPair machine;
    QtSerialPort port([&](int) { return machine.slave_path(); });
    struct PausingListener : SerialPortListener {
        QtSerialPort* port = nullptr;
        PtyPair* machine = nullptr;
        std::string got;
        int arrivals = 0;
        void characters_arrived() override {
            ++arrivals;
            port->read_available(got);
            if (arrivals == 1) {
                machine->write("BLOCK");
                QElapsedTimer clock;
                clock.start();
                while (clock.elapsed() < 200)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            }
        }
        void cts_changed() override {}
    } listener;
    listener.port = &port;
    listener.machine = &machine;
    port.set_listener(&listener);
    port.set_monitored_events(kEventRxChar);
    ASSERT_TRUE(port.open()) << port.last_error();
    machine.write("p2\x04");
    pump_until([&] { return listener.got.size() >= 8; });
    EXPECT_EQ(listener.got,
              "p2\x04"
              "BLOCK");
    // Nothing new, nothing more: the announcement does not repeat itself.
    const int arrivals = listener.arrivals;
    pump_until([] { return false; }, 100);
    EXPECT_EQ(listener.arrivals, arrivals);
    port.close();
}

TEST(QtSerialPort, aHungUpDeviceIsReportedLostAndClosed) {
    PtyPair machine;
    QtSerialPort port([&](int) { return machine.slave_path(); });
    ASSERT_TRUE(port.open());
    machine.hang_up();
    pump_until([&] { return port.lost(); });
    EXPECT_TRUE(port.lost());
    EXPECT_FALSE(port.is_open());
    EXPECT_EQ(port.write("X"), WriteResult::kFailed);
}

TEST(QtSerialPort, aPseudoTerminalWhoseLastClientDiedMidSendOpensAgainAtASevenBitFrame) {
    PtyPair machine;
    // The client before us set its frame, filled the line and was killed, leaving the line
    // in the state a terminal program killed mid-send leaves it.
    const pid_t client = ::fork();
    if (client == 0) {
        QtSerialPort previous([&](int) { return machine.slave_path(); });
        previous.configure(
            LineSettings{.baud_rate = 9600, .data_bits = 7, .parity = 'E', .stop_bits = 1});
        if (previous.open()) (void)previous.write(std::string(64, 'G'));
        ::raise(SIGKILL);
    }
    ASSERT_GT(client, 0);
    int status = 0;
    ::waitpid(client, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    (void)machine.read_for(std::chrono::milliseconds(50));  // the machine drains the line

    QtSerialPort port([&](int) { return machine.slave_path(); });
    port.configure(LineSettings{.baud_rate = 9600, .data_bits = 7, .parity = 'E', .stop_bits = 1});
    ASSERT_TRUE(port.open()) << port.last_error();
    ASSERT_EQ(port.write("%\r\n"), WriteResult::kWritten);
    EXPECT_EQ(machine.read_for(std::chrono::milliseconds(100)), "%\r\n");
    port.close();
}

TEST(QtSerialPortDeathTest, aTestRunThatResolvesAPortToARealDeviceStops) {
    // The suites run with the guard on (ctest sets it); /dev/null stands in for a machine's
    // line: a character device that is not a pseudo-terminal. The guard stops before the open.
    ::setenv("PERFORA_TEST_FORBID_DEVICES", "1", 1);
    QtSerialPort port([](int) { return std::string("/dev/null"); });
    EXPECT_DEATH((void)port.open(), "resolved a port to the real device /dev/null");
}

TEST(WirePacer, keepsAtMostTwoCharactersInFlight) {
    using Clock = WirePacer::Clock;
    Clock::time_point now{};
    std::vector<Clock::duration> sleeps;
    WirePacer pacer([&] { return now; },
                    [&](Clock::duration d) {
                        sleeps.push_back(d);
                        now += d;
                    });
    pacer.configure(9600, 11);
    EXPECT_EQ(pacer.character_time(), std::chrono::nanoseconds(1145833));
    double worst = 0;
    for (int i = 0; i < 100; ++i) {
        pacer.before_write();
        pacer.after_write(1);
        worst = std::max(worst, pacer.in_flight());
    }
    EXPECT_LE(worst, 2.0 + 1e-9);
    // The line is kept busy: 100 characters take 98 to 99 character times.
    const auto elapsed = now - Clock::time_point{};
    EXPECT_GE(elapsed, 98 * pacer.character_time());
    EXPECT_LE(elapsed, 99 * pacer.character_time());
}

TEST(WirePacer, frameBitsPerCharacter) {
    EXPECT_EQ(bits_per_character(7, 'E', 2), 11);
    EXPECT_EQ(bits_per_character(8, 'N', 1), 10);
    EXPECT_EQ(bits_per_character(7, 'O', 1), 10);
}

}  // namespace
}  // namespace perfora
