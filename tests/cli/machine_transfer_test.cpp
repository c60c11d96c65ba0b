// The whole stack against the machine emulator on a pseudo-terminal: perfora-cli's send and
// receive on QSerialPort, and perfora-machine on the far end. Nothing is mocked.
#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli_run.h"
#include "support/machine_harness.h"
#include "support/temp_dir.h"

namespace perfora {
namespace {

using testing::EmulatorProcess;
using testing::json_number;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

class MachineTransferTest : public ::testing::Test {
  protected:
    MachineTransferTest() {
        link = dir.file("machine").string();
        write_file(dir.file("dnc.ini"), "[Tapehouse]\nLastMachine=Mill\nPort1=" + link +
                                            "\n[Mill]\nCommPort=1\nCommBaudRate=19200\n"
                                            "CommDataBits=8\nCommParity=N\nCommStopBits=1\n"
                                            "WaitForSignal=0\n");
    }

    // A second machine format on the same line: the 8N1 line at 19200 and the given keys.
    void add_format(const std::string& name, const std::string& keys) {
        write_file(dir.file("dnc.ini"), read_file(dir.file("dnc.ini")) + "[" + name +
                                            "]\nCommPort=1\nCommBaudRate=19200\n"
                                            "CommDataBits=8\nCommParity=N\nCommStopBits=1\n" +
                                            keys);
    }

    std::size_t recorded_size() const {
        std::error_code error;
        const auto size = std::filesystem::file_size(dir.file("got.bin"), error);
        return error ? 0 : static_cast<std::size_t>(size);
    }

    int cli(const std::vector<std::string>& command, std::string* out = nullptr) {
        const testing::CliRun r = testing::run_cli_captured(command, dir.path());
        if (out) *out = r.out;
        last_err = r.err;
        return r.code;
    }

    TempDir dir;
    std::string link;
    std::string last_err;
};

TEST_F(MachineTransferTest, programArrivesByteIdenticalUnderXonXoffWithASmallBuffer) {
    std::string program;
    for (int n = 1; n <= 120; ++n) {
        program += "N" + std::to_string(n * 10) + " G01 X" + std::to_string(n) + ".5 F250.\r\n";
    }
    write_file(dir.file("p.nc"), program);
    std::string expected;
    ASSERT_EQ(cli({"dry-run", dir.file("p.nc").string()}, &expected), 0);

    // The machine takes the program at well under half the line's speed, so it must hold the
    // feed even when a loaded test machine sends slower than the line allows. Room above its
    // XOFF mark takes what a sanitized or loaded run's pty lets in late (34 bytes seen).
    EmulatorProcess machine({"--link", link, "--baud", "19200", "--frame", "8N1", "--buffer", "256",
                             "--xoff-at", "48", "--xon-at", "16", "--consume", "800", "--record",
                             dir.file("got.bin"), "--report", dir.file("report.json")});
    ASSERT_TRUE(machine.wait_ready());
    EXPECT_EQ(cli({"send", "--timeout", "60", dir.file("p.nc").string()}), 0) << last_err;
    QThread::msleep(300);
    machine.stop();
    EXPECT_EQ(read_file(dir.file("got.bin")), expected);
    const std::string report = read_file(dir.file("report.json"));
    // The machine held the feed many times and its buffer never overflowed; how few bytes
    // slip after an XOFF is measured by the line benchmark.
    EXPECT_GT(json_number(report, "xoffs_sent"), 0) << report;
    EXPECT_EQ(json_number(report, "overruns"), 0) << report;
}

TEST_F(MachineTransferTest, aFormatAt115200SendsAndReceivesByteExact) {
    testing::write_file(dir.file("dnc.ini"),
                        read_file(dir.file("dnc.ini")) +
                            "[Fast]\nCommPort=1\nCommBaudRate=115200\nCommDataBits=8\n"
                            "CommParity=N\nCommStopBits=1\nWaitForSignal=0\n");
    std::string program = "%\r\nO7001 (FAST LINE)\r\n";
    for (int n = 1; n <= 800; ++n)
        program += "N" + std::to_string(n) + " G01 X" + std::to_string(n % 97) + ".25 Y-3.5\r\n";
    program += "M30\r\n%\r\n";
    write_file(dir.file("p.nc"), program);
    std::string expected;
    ASSERT_EQ(cli({"dry-run", "--format", "Fast", dir.file("p.nc").string()}, &expected), 0);
    {
        // A machine that executes at a third of the line's 11 520 characters a second: it
        // holds the feed again and again. At this rate a pty that hands bytes over a few
        // milliseconds late (a loaded or sanitized test run) lets hundreds in after the XOFF,
        // none of them ours to hold: the buffer has room for them, and the slip itself is the
        // line benchmark's to measure.
        EmulatorProcess machine({"--link", link, "--baud", "115200", "--frame", "8N1",
                                 "--buffer", "8192", "--xoff-at", "128", "--xon-at", "32",
                                 "--consume", "4000", "--record", dir.file("got.bin"),
                                 "--report", dir.file("report.json")});
        ASSERT_TRUE(machine.wait_ready());
        EXPECT_EQ(cli({"send", "--format", "Fast", "--timeout", "30",
                       dir.file("p.nc").string()}),
                  0)
            << last_err;
        QThread::msleep(300);
        machine.stop();
        const std::string got = read_file(dir.file("got.bin"));
        EXPECT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got == expected);
        const std::string report = read_file(dir.file("report.json"));
        EXPECT_GT(json_number(report, "xoffs_sent"), 0) << report;
        EXPECT_EQ(json_number(report, "overruns"), 0) << report;
    }
    {
        write_file(dir.file("punch.nc"), program);
        EmulatorProcess machine({"--link", link, "--baud", "115200", "--frame", "8N1",
                                 "--punch", dir.file("punch.nc"), "--punch-after", "2000"});
        ASSERT_TRUE(machine.wait_ready());
        std::string received;
        EXPECT_EQ(cli({"receive", "--format", "Fast", "--timeout", "30", "-o", "-"}, &received), 0)
            << last_err;
        EXPECT_EQ(received.size(), program.size() + 2);
        EXPECT_TRUE(received == program + "\r\n");
    }
}

TEST_F(MachineTransferTest, punchedProgramArrivesInTheReceive) {
    std::string program = "%\r\nO2001 (SHAFT)\r\n";
    for (int n = 1; n <= 50; ++n)
        program += "G01 Z-" + std::to_string(n) + ". F0.2\r\n";
    program += "M30\r\n%\r\n";
    write_file(dir.file("punch.nc"), program);
    EmulatorProcess machine({"--link", link, "--baud", "19200", "--frame", "8N1", "--punch",
                             dir.file("punch.nc"), "--punch-after", "3000"});
    ASSERT_TRUE(machine.wait_ready());
    std::string received;
    EXPECT_EQ(cli({"receive", "--timeout", "30", "-o", "-"}, &received), 0) << last_err;
    // The second "%" ends the receive, and the line end that follows it in the same chunk
    // still adds an empty line; one that comes in a read of its own (a loaded run) does not.
    EXPECT_TRUE(received == program + "\r\n" || received == program) << received;
}

// The emulator killed is the USB adapter pulled out: the receive ends as lost at once, waiting
// or part-way, and what arrived goes to OUT.partial, never to OUT.
TEST_F(MachineTransferTest, aPortLostDuringAReceiveEndsItAtOnce) {
    std::string program = "%\r\nO2002\r\n";
    for (int n = 1; n <= 400; ++n)
        program += "N" + std::to_string(n) + " G01 Z-" + std::to_string(n) + ". F0.2\r\n";
    program += "M30\r\n%\r\n";
    write_file(dir.file("punch.nc"), program);
    for (const bool punching : {false, true}) {
        SCOPED_TRACE(punching ? "while the machine punches" : "while waiting for data");
        std::filesystem::remove(dir.file("got.nc.partial"));
        std::vector<std::string> args{"--link", link, "--baud", "19200", "--frame", "8N1"};
        if (punching) {
            args.insert(args.end(), {"--punch", dir.file("punch.nc").string(), "--punch-after",
                                     "500", "--punch-chunk", "64", "--punch-gap", "20"});
        }
        EmulatorProcess machine(args);
        ASSERT_TRUE(machine.wait_ready());
        std::thread adapter_pulled([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(punching ? 1500 : 800));
            machine.signal(SIGKILL);
        });
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(cli({"receive", "--timeout", "30", "-o", dir.file("got.nc").string()}), 1);
        const auto took = std::chrono::steady_clock::now() - started;
        adapter_pulled.join();
        EXPECT_NE(last_err.find("status: Serial Port Lost: Comm 1"), std::string::npos) << last_err;
        // Far within the time-out: the loss is seen within a second of the kill.
        EXPECT_LT(took, std::chrono::seconds(10));
        EXPECT_FALSE(std::filesystem::exists(dir.file("got.nc")));
        if (punching) {
            // The whole lines that came, and the cut one as far as it came, each with its end.
            std::string partial = read_file(dir.file("got.nc.partial"));
            ASSERT_GT(partial.size(), 2u);
            EXPECT_EQ(partial.substr(partial.size() - 2), "\r\n");
            partial.resize(partial.size() - 2);
            EXPECT_EQ(program.substr(0, partial.size()), partial);
        }
    }
}

TEST_F(MachineTransferTest, anOutputFilterReachesTheMachine) {
    write_file(dir.file("strip.lua"), "SetIOLine(StripComment_S(GetIOLine()))\n");
    testing::write_file(dir.file("dnc.ini"), read_file(dir.file("dnc.ini")) + "OutputFilter=" +
                                                 dir.file("strip.lua").string() + "\n");
    write_file(dir.file("p.nc"), "%\r\nO1 (PART)\r\nG1X5 (CUT)\r\n%\r\n");
    EmulatorProcess machine(
        {"--link", link, "--baud", "19200", "--frame", "8N1", "--record", dir.file("got.bin")});
    ASSERT_TRUE(machine.wait_ready());
    EXPECT_EQ(cli({"send", "--timeout", "30", dir.file("p.nc").string()}), 0) << last_err;
    QThread::msleep(300);
    machine.stop();
    EXPECT_EQ(read_file(dir.file("got.bin")), "%\r\nO1 \r\nG1X5 \r\n%\r\n");
}

TEST_F(MachineTransferTest, ctrlCDuringASendActsAsReset) {
    std::string program;
    for (int n = 1; n <= 2000; ++n)
        program += "N" + std::to_string(n) + " G01 X1. Y2.\r\n";
    write_file(dir.file("long.nc"), program);
    EmulatorProcess machine(
        {"--link", link, "--baud", "19200", "--frame", "8N1", "--record", dir.file("got.bin")});
    ASSERT_TRUE(machine.wait_ready());
    std::thread operator_presses_reset([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        std::raise(SIGINT);
    });
    EXPECT_EQ(cli({"send", "--timeout", "60", dir.file("long.nc").string()}), 1);
    operator_presses_reset.join();
    EXPECT_NE(last_err.find("Send Cancelled"), std::string::npos) << last_err;
    QThread::msleep(300);
    machine.stop();
    const std::string got = read_file(dir.file("got.bin"));
    EXPECT_GT(got.size(), 0u);
    EXPECT_LT(got.size(), program.size());
    EXPECT_EQ(program.substr(0, got.size()), got);  // nothing lost or doubled before the stop
}

// While it is in place, a Ctrl-C that comes before the command has taken it over is lost
// instead of ending the whole test program; the test then fails on its own terms.
class SwallowedInterrupt {
  public:
    SwallowedInterrupt() : previous_(std::signal(SIGINT, [](int) {})) {}
    ~SwallowedInterrupt() { std::signal(SIGINT, previous_); }

  private:
    void (*previous_)(int);
};

std::string numbered_program(int lines) {
    std::string program;
    for (int n = 1; n <= lines; ++n)
        program += "N" + std::to_string(n) + " G01 X1. Y2.\r\n";
    return program;
}

TEST_F(MachineTransferTest, theTimeoutEndsASendInEveryWait) {
    struct Case {
        const char* what;
        const char* keys;
        std::vector<std::string> machine;
        bool running;     // the line loop had begun: it ends saying so
        bool some_bytes;  // some of the program went before the wait began
    };
    const Case cases[] = {
        // The control takes a character every 100 s: its XOFF at 32 bytes is never undone.
        {"held by an XOFF", "CommHandshake=0\nWaitForSignal=0\n",
         {"--buffer", "64", "--xoff-at", "32", "--xon-at", "16", "--consume", "0.01"}, true,
         true},
        // A pseudo-terminal has no CTS line: the port reports output held from the start.
        {"held by CTS", "CommHandshake=4\nWaitForSignal=0\n", {}, true, false},
        {"armed for the machine's DC1", "CommHandshake=0\nWaitForSignal=1\n", {}, false, false},
        {"armed for a CTS change", "CommHandshake=4\nWaitForSignal=1\n", {}, false, false},
    };
    const std::string program = numbered_program(400);
    write_file(dir.file("p.nc"), program);
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string format = "Case" + std::to_string(++index);
        add_format(format, c.keys);
        std::filesystem::remove(dir.file("got.bin"));
        // The machine's own limit ends a command that never lets go: the line drops.
        std::vector<std::string> args = {"--link",   link,  "--baud",   "19200",
                                         "--frame",  "8N1", "--record", dir.file("got.bin"),
                                         "--timeout", "20"};
        args.insert(args.end(), c.machine.begin(), c.machine.end());
        EmulatorProcess machine(args);
        ASSERT_TRUE(machine.wait_ready());
        EXPECT_EQ(cli({"send", "--format", format, "--timeout", "2", dir.file("p.nc").string()}),
                  1);
        EXPECT_NE(last_err.find("perfora-cli: the time-out of 2 s ended the send"),
                  std::string::npos)
            << last_err;
        // It was the command that gave up, while the machine still held it.
        EXPECT_FALSE(machine.wait_exit(std::chrono::milliseconds(0)).has_value());
        EXPECT_EQ(last_err.find("Lost"), std::string::npos) << last_err;
        EXPECT_EQ(last_err.find("status: Send Cancelled") != std::string::npos, c.running)
            << last_err;
        QThread::msleep(300);
        machine.stop();
        const std::string got = read_file(dir.file("got.bin"));
        EXPECT_EQ(got.empty(), !c.some_bytes) << got.size();
        EXPECT_LT(got.size(), program.size());
        EXPECT_EQ(program.substr(0, got.size()), got);
    }
}

TEST_F(MachineTransferTest, ctrlCStopsTheSendBeforeTheNextByte) {
    // A tenth of a second after every byte: the interrupt comes between two bytes, and the
    // machine's record shows what went after it.
    add_format("Slow", "CommHandshake=0\nWaitForSignal=0\nPunchWait=100\n");
    const std::string program = numbered_program(20);
    write_file(dir.file("p.nc"), program);
    EmulatorProcess machine(
        {"--link", link, "--baud", "19200", "--frame", "8N1", "--record", dir.file("got.bin")});
    ASSERT_TRUE(machine.wait_ready());
    std::atomic<std::size_t> before_interrupt{0};
    std::thread operator_presses_reset([&] {
        if (testing::eventually([&] { return recorded_size() >= 12; }, std::chrono::seconds(20))) {
            before_interrupt = recorded_size();
            std::raise(SIGINT);
        }
    });
    EXPECT_EQ(cli({"send", "--format", "Slow", "--timeout", "30", dir.file("p.nc").string()}),
              1);
    operator_presses_reset.join();
    EXPECT_NE(last_err.find("status: Send Cancelled"), std::string::npos) << last_err;
    QThread::msleep(300);
    machine.stop();
    const std::string got = read_file(dir.file("got.bin"));
    ASSERT_GE(before_interrupt.load(), 12u);
    EXPECT_EQ(got.size(), before_interrupt.load());
    EXPECT_EQ(program.substr(0, got.size()), got);
}

TEST_F(MachineTransferTest, ctrlCEndsASendArmedWithWaitForSignal) {
    const struct {
        const char* what;
        const char* keys;
    } cases[] = {
        {"software handshake", "CommHandshake=0\nWaitForSignal=1\n"},
        {"hardware handshake", "CommHandshake=4\nWaitForSignal=1\n"},
    };
    write_file(dir.file("p.nc"), numbered_program(10));
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string format = "Armed" + std::to_string(++index);
        add_format(format, c.keys);
        std::filesystem::remove(dir.file("got.bin"));
        EmulatorProcess machine({"--link", link, "--baud", "19200", "--frame", "8N1", "--record",
                                 dir.file("got.bin")});
        ASSERT_TRUE(machine.wait_ready());
        SwallowedInterrupt guard;
        std::thread operator_presses_reset([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            std::raise(SIGINT);
        });
        // The time-out only bounds a command that does not end on the interrupt.
        EXPECT_EQ(cli({"send", "--format", format, "--timeout", "20", dir.file("p.nc").string()}),
                  1);
        operator_presses_reset.join();
        EXPECT_NE(last_err.find("perfora-cli: interrupted: the send was reset"),
                  std::string::npos)
            << last_err;
        EXPECT_EQ(last_err.find("time-out"), std::string::npos) << last_err;
        EXPECT_EQ(last_err.find("timed out"), std::string::npos) << last_err;
        machine.stop();
        EXPECT_EQ(read_file(dir.file("got.bin")), "");
    }
}

TEST_F(MachineTransferTest, aSecondCtrlCEndsTheCommandAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    write_file(dir.file("p.nc"), numbered_program(10));
    EXPECT_EXIT(
        {
            // A line of the test's own on which the machine never gives the signal.
            testing::PtyPair line;
            write_file(dir.file("dnc.ini"), "[Tapehouse]\nLastMachine=Mill\nPort1=" +
                                                line.slave_path() +
                                                "\n[Mill]\nCommPort=1\nWaitForSignal=1\n");
            std::thread operator_presses_twice([] {
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                std::raise(SIGINT);
                std::raise(SIGINT);
            });
            operator_presses_twice.detach();
            cli({"send", "--timeout", "20", dir.file("p.nc").string()});
            std::_Exit(3);  // the command ended on its own: not what is tested here
        },
        ::testing::ExitedWithCode(1), "perfora-cli: interrupted again");
}

TEST_F(MachineTransferTest, anEmptyProgramEndsTheSendAtOnce) {
    EmulatorProcess machine(
        {"--link", link, "--baud", "19200", "--frame", "8N1", "--record", dir.file("got.bin")});
    ASSERT_TRUE(machine.wait_ready());
    for (const char* program : {"", "\r\n"}) {
        SCOPED_TRACE(std::string{program}.size());
        write_file(dir.file("empty.nc"), program);
        // Send starts nothing and says nothing; only the time-out would end a wait for it.
        EXPECT_EQ(cli({"send", "--timeout", "20", dir.file("empty.nc").string()}), 1);
        EXPECT_NE(last_err.find("perfora-cli: nothing to send in"), std::string::npos)
            << last_err;
        EXPECT_EQ(last_err.find("time"), std::string::npos) << last_err;
    }
    machine.stop();
    EXPECT_EQ(read_file(dir.file("got.bin")), "");
}

TEST_F(MachineTransferTest, aStartLineBeyondTheEndSendsOnlyTheAfterFileString) {
    add_format("Lathe", "WaitForSignal=0\nAfterString=M30<13><10>\n");
    write_file(dir.file("p.nc"), numbered_program(8));
    EmulatorProcess machine(
        {"--link", link, "--baud", "19200", "--frame", "8N1", "--record", dir.file("got.bin")});
    ASSERT_TRUE(machine.wait_ready());
    EXPECT_EQ(cli({"send", "--format", "Lathe", "--start-line", "99", "--timeout", "30",
                   dir.file("p.nc").string()}),
              0)
        << last_err;
    QThread::msleep(300);
    machine.stop();
    EXPECT_EQ(read_file(dir.file("got.bin")), "M30\r\n");
}

TEST_F(MachineTransferTest, aLineWhoseLastClientWasKilledMidSendTakesTheNextSend) {
    // 9600 7E1, as the demo's mill: a frame a pseudo-terminal cannot keep.
    write_file(dir.file("dnc.ini"), read_file(dir.file("dnc.ini")) +
                                        "[Mill7E1]\nCommPort=1\nCommBaudRate=9600\n"
                                        "CommDataBits=7\nCommParity=E\nCommStopBits=1\n"
                                        "WaitForSignal=0\n");
    write_file(dir.file("long.nc"), numbered_program(5000));
    write_file(dir.file("short.nc"), "%\r\nO1\r\nM30\r\n%\r\n");
    EmulatorProcess machine(
        {"--link", link, "--baud", "9600", "--frame", "7E1", "--record", dir.file("got.bin")});
    ASSERT_TRUE(machine.wait_ready());

    // The client before: a perfora-cli of its own, killed while its send runs.
    const pid_t client = ::fork();
    if (client == 0) {
        const std::string data = dir.path().string();
        const std::string program = dir.file("long.nc").string();
        ::execl(PERFORA_CLI_PATH, PERFORA_CLI_PATH, "--data-dir", data.c_str(), "send",
                "--format", "Mill7E1", program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(client, 0);
    const bool sending =
        testing::eventually([&] { return recorded_size() > 100; }, std::chrono::seconds(20));
    ::kill(client, SIGKILL);
    int status = 0;
    ::waitpid(client, &status, 0);
    ASSERT_TRUE(sending);

    EXPECT_EQ(cli({"send", "--format", "Mill7E1", "--timeout", "30",
                   dir.file("short.nc").string()}),
              0)
        << last_err;
    EXPECT_NE(last_err.find("status: Finished Sending"), std::string::npos) << last_err;
}

}  // namespace
}  // namespace perfora
