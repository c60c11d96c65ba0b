#include "qt/qt_serial_port.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <sched.h>
#include <thread>
#include <algorithm>
#include <functional>
#include <utility>

#include "qt/wire_pacer.h"
#include "qt/wire_priority.h"
#include "port_events.h"
#include "support/machine_harness.h"

namespace perfora {
namespace {

using namespace std::chrono_literals;
using testing::CountingListener;
using testing::PtyPair;
using testing::pump_until;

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

// The machine's DC3 is in the port's input, unread, when the send's next byte is due (it came
// after the engine's look): the byte must not leave. Qt's own write would take it, wait for the
// descriptor, read the DC3 into its buffer on the way and write the byte all the same.
TEST(QtSerialPort, aPacedByteIsNotWrittenWhileTheMachinesWordWaitsUnread) {
    PtyPair machine;
    QtSerialPort port([&](int) { return machine.slave_path(); });
    port.configure(LineSettings{.baud_rate = 115200});
    ASSERT_TRUE(port.open()) << port.last_error();
    // A second look at the same line, to know when the DC3 is in its input without taking it.
    const int watch_fd = ::open(machine.slave_path().c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    ASSERT_GE(watch_fd, 0);
    machine.write("\x13");
    pollfd watch{watch_fd, POLLIN, 0};
    ASSERT_EQ(::poll(&watch, 1, 2000), 1);

    EXPECT_EQ(port.write_paced('X'), WriteResult::kNotTaken);
    EXPECT_EQ(machine.read_for(100ms), "");
    std::string input;
    EXPECT_TRUE(port.read_available(input));
    EXPECT_EQ(input, "\x13");
    // Read, and no new word: the byte goes.
    EXPECT_EQ(port.write_paced('X'), WriteResult::kWritten);
    EXPECT_EQ(machine.read_for(100ms), "X");
    ::close(watch_fd);
    port.close();
}

// XON/XOFF in the device on a local port: the tty's own IXON and IXOFF (never IXANY) stop the
// output on the machine's DC3 and start it on DC1, which the tty keeps to itself; the port
// reports the hold and takes no byte meanwhile.
TEST(QtSerialPort, xonXoffInTheDeviceIsTheTtysOwnAndItsHoldIsReported) {
    PtyPair machine;
    QtSerialPort port([&](int) { return machine.slave_path(); });
    port.configure(LineSettings{.baud_rate = 9600, .flow = {.xon_xoff_in_device = true}});
    ASSERT_TRUE(port.open()) << port.last_error();
    termios attributes{};
    ASSERT_EQ(::tcgetattr(machine.master(), &attributes), 0);
    EXPECT_EQ(attributes.c_iflag & (IXON | IXOFF | IXANY), tcflag_t{IXON | IXOFF});

    EXPECT_FALSE(port.output_held());
    EXPECT_EQ(port.write_paced('A'), WriteResult::kWritten);
    EXPECT_EQ(machine.read_for(100ms), "A");
    machine.write("\x13");
    ASSERT_TRUE(pump_until([&] { return port.output_held(); }, 2000));
    EXPECT_EQ(port.write_paced('B'), WriteResult::kNotTaken);
    EXPECT_EQ(machine.read_for(100ms), "");
    machine.write("\x11");
    ASSERT_TRUE(pump_until([&] { return !port.output_held(); }, 2000));
    EXPECT_EQ(port.write_paced('B'), WriteResult::kWritten);
    EXPECT_EQ(machine.read_for(100ms), "B");
    std::string input;
    EXPECT_TRUE(port.read_available(input));
    EXPECT_EQ(input, "");

    // Back in the terminal's hands: the driver leaves DC1 and DC3 alone again, on the open port.
    port.configure(LineSettings{.baud_rate = 9600});
    ASSERT_EQ(::tcgetattr(machine.master(), &attributes), 0);
    EXPECT_EQ(attributes.c_iflag & (IXON | IXOFF | IXANY), 0u);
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
    ASSERT_EQ(port.write("N10G1X1\r\n"), WriteResult::kWritten);
    EXPECT_EQ(machine.read_for(100ms), "N10G1X1\r\n");
    machine.hang_up();
    pump_until([&] { return port.lost(); });
    EXPECT_TRUE(port.lost());
    EXPECT_FALSE(port.is_open());
    EXPECT_EQ(port.write("X"), WriteResult::kFailed);
    // A hung-up terminal answers no question about its queue any more: what it held is known
    // from the look after the last write.
    EXPECT_EQ(port.undelivered_at_loss(), std::optional<std::int64_t>{0});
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

// A pacer on a virtual clock whose sleeps wake up late by what `late` says for the n-th
// sleep, in characters; it notes each write and the line it would keep busy.
struct LateClock {
    using Clock = WirePacer::Clock;
    Clock::time_point now{};
    std::function<double(int)> late = [](int) { return 0.0; };
    int sleeps = 0;
    WirePacer pacer{[this] { return now; }, [this](Clock::duration d) {
                        now += d + std::chrono::duration_cast<Clock::duration>(
                                       late(sleeps++) * pacer.character_time());
                    }};
    Clock::time_point wire_free{};
    Clock::duration idle{};
    double worst_in_flight = 0;

    // Writes `count` bytes as a send does and returns the share of the time the line was busy.
    double send(int count) {
        const Clock::time_point start = now;
        wire_free = now;
        idle = {};
        for (int i = 0; i < count; ++i) {
            pacer.before_write();
            if (now > wire_free) idle += now - wire_free;
            wire_free = std::max(wire_free, now) + pacer.character_time();
            pacer.after_write(1);
            worst_in_flight = std::max(worst_in_flight, pacer.in_flight());
        }
        const auto busy = (wire_free - start) - idle;
        return std::chrono::duration<double>(busy) / std::chrono::duration<double>(wire_free - start);
    }
};

TEST(WirePacer, lateWakeUpsAreMadeUpFromTheLineFreeTime) {
    struct Case {
        const char* name;
        std::function<double(int)> late;  // characters
        double least_use;
    };
    const Case cases[] = {
        {"quiet", [](int) { return 0.0; }, 0.999},
        {"always 1.2 characters late", [](int) { return 1.2; }, 0.99},
        {"1.5 characters late every 20th sleep", [](int n) { return n % 20 == 19 ? 1.5 : 0.0; },
         0.99},
        // Ten characters are more than any budget covers: the line stands idle for the rest,
        // then the pacer catches up at once instead of losing the time for good.
        {"10 characters late every 400th sleep",
         [](int n) { return n % 400 == 399 ? 10.0 : 0.0; }, 0.975},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [baud, bits] :
             {std::pair{9600, 11}, std::pair{19200, 10}, std::pair{115200, 10}}) {
            SCOPED_TRACE(baud);
            LateClock clock;
            clock.late = c.late;
            clock.pacer.configure(baud, bits);
            EXPECT_GE(clock.send(4000), c.least_use);
            // However late the wake-ups, the bytes in flight never pass the budget's top.
            EXPECT_LE(clock.worst_in_flight, WirePacer::kMaxBudget + 1e-6);
        }
    }
}

TEST(WirePacer, theBudgetFollowsTheLatenessSeenAndComesBackDown) {
    LateClock clock;
    clock.pacer.configure(19200, 10);
    clock.send(500);
    // A quiet line: barely more than the byte on the wire is in flight.
    EXPECT_DOUBLE_EQ(clock.pacer.budget(), WirePacer::kMinBudget);
    EXPECT_LE(clock.worst_in_flight, WirePacer::kMinBudget + 1e-6);

    clock.late = [](int) { return 1.0; };
    clock.send(50);
    EXPECT_NEAR(clock.pacer.budget(), WirePacer::kMinBudget + 1.0, 0.05);

    clock.late = [](int) { return 5.0; };
    clock.send(50);
    EXPECT_DOUBLE_EQ(clock.pacer.budget(), WirePacer::kMaxBudget);

    // Quiet again: the lateness fades, and with it the slip an XOFF would cost.
    clock.late = [](int) { return 0.0; };
    clock.send(30000);
    EXPECT_LT(clock.pacer.budget(), WirePacer::kMinBudget + 0.05);
}

TEST(WirePriority, raisesToRealTimeWhereAllowedAndPutsTheThreadBack) {
    // On a thread of its own, so the test runner's thread keeps its scheduling whatever happens.
    std::thread([] {
        const int before = ::sched_getscheduler(0);
        {
            WirePriority priority;
            priority.raise();
            const int during = ::sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
            // Refused (no CAP_SYS_NICE, no RLIMIT_RTPRIO): nothing changed, nothing claimed.
            EXPECT_EQ(during == SCHED_FIFO, priority.raised());
            if (!priority.raised()) {
                EXPECT_EQ(during, before);
            }
            priority.lower();
            EXPECT_FALSE(priority.raised());
            EXPECT_EQ(::sched_getscheduler(0), before);
            priority.raise();
        }
        // Leaving the scope lowers it too.
        EXPECT_EQ(::sched_getscheduler(0), before);
    }).join();
}

TEST(WirePacer, frameBitsPerCharacter) {
    EXPECT_EQ(bits_per_character(7, 'E', 2), 11);
    EXPECT_EQ(bits_per_character(8, 'N', 1), 10);
    EXPECT_EQ(bits_per_character(7, 'O', 1), 10);
}

}  // namespace
}  // namespace perfora
