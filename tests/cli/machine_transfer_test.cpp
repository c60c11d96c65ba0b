// The whole stack against the machine emulator on a pseudo-terminal: perfora-cli's send and
// receive on QSerialPort, and perfora-machine on the far end. Nothing is mocked.
#include <gtest/gtest.h>

#include <QThread>
#include <csignal>
#include <thread>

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
    // feed even when a loaded test machine sends slower than the line allows.
    EmulatorProcess machine({"--link", link, "--baud", "19200", "--frame", "8N1", "--buffer", "64",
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
    EXPECT_EQ(cli({"receive", "--timeout", "30"}, &received), 0) << last_err;
    // The second "%" ends the receive, and the line end that follows it in the same chunk
    // still adds an empty line.
    EXPECT_EQ(received, program + "\r\n");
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

}  // namespace
}  // namespace perfora
