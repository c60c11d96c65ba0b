// Mazatrol programs through the whole stack: perfora-cli on QSerialPort against
// perfora-machine leading the block protocol as a Mazak control, each way. Nothing is mocked.
#include <gtest/gtest.h>

#include "cli_run.h"
#include "mazatrol/mazatrol_blocks.h"
#include "support/machine_harness.h"
#include "support/temp_dir.h"

namespace perfora {
namespace {

using testing::Block;
using testing::EmulatorProcess;
using testing::json_number;
using testing::json_string;
using testing::read_file;
using testing::TempDir;
using testing::write_file;
using namespace std::chrono_literals;

std::string bytes_from(int first, int count) {
    std::string out;
    for (int i = first; i < first + count; ++i)
        out.push_back(static_cast<char>(i));
    return out;
}

// An M32 file with one program, three of its blocks counted, every byte from 0x80 to 0xFF in
// the data.
std::string sample_program() {
    return std::string(Block("3121")) +
           std::string(Block("1100").put(15, "04D2").put(7, "0004").put_hex_text(23, "SHAFT")) +
           std::string(Block("1000").put(10, bytes_from(0x80, 64))) +
           std::string(Block("1001").put(10, bytes_from(0xC0, 64))) +
           std::string(Block("1002").put(10, "G01X10.Y-5.F200")) + std::string(Block("3000"));
}

class MazatrolMachineTest : public ::testing::Test {
  protected:
    MazatrolMachineTest() {
        link = dir.file("machine").string();
        write_file(dir.file("dnc.ini"), "[Tapehouse]\nLastMachine=Mazak\nPort1=" + link +
                                            "\n[Mazak]\nCommPort=1\nCommBaudRate=19200\n"
                                            "CommDataBits=8\nCommParity=N\nCommStopBits=1\n"
                                            "CommHandshake=0\nFileType=2\nDefaultExt=.MAZ\n"
                                            "FilterFiles=1\n");
        write_file(dir.file("P100.MAZ"), program);
    }

    int cli(const std::vector<std::string>& command) {
        const testing::CliRun r = testing::run_cli_captured(command, dir.path());
        last_err = r.err;
        return r.code;
    }

    std::vector<std::string> machine_options(const char* mode, const std::string& file) const {
        return {"--link",    link,       "--baud",
                "19200",     "--frame",  "8N1",
                mode,        file,       "--exit-after-idle",
                "300",       "--report", report_path(),
                "--timeout", "60"};
    }
    std::string report_path() const { return dir.file("report.json").string(); }

    TempDir dir;
    std::string link;
    std::string last_err;
    const std::string program = sample_program();
};

TEST_F(MazatrolMachineTest, aProgramTheControlPunchesArrivesByteIdentical) {
    const std::string got = dir.file("GOT.MAZ").string();
    EmulatorProcess machine(machine_options("--mazatrol-send", dir.file("P100.MAZ").string()));
    ASSERT_TRUE(machine.wait_ready());
    EXPECT_EQ(cli({"receive", "--timeout", "60", "-o", got}), 0) << last_err;
    EXPECT_NE(last_err.find("status: Mazatrol- Received 3 Blocks"), std::string::npos) << last_err;
    EXPECT_EQ(read_file(got), program);

    ASSERT_TRUE(machine.wait_exit(15s));
    const std::string report = read_file(report_path());
    EXPECT_EQ(json_number(report, "mazatrol_blocks_sent"), 6) << report;
    EXPECT_EQ(json_number(report, "mazatrol_end_marks_answered"), 3) << report;
    EXPECT_EQ(json_number(report, "mazatrol_unanswered"), 0) << report;
    EXPECT_EQ(json_string(report, "mazatrol_state"), "done") << report;
}

TEST_F(MazatrolMachineTest, aProgramTheControlAsksForArrivesByteIdentical) {
    const std::string stored = dir.file("stored.bin").string();
    EmulatorProcess machine(machine_options("--mazatrol-receive", stored));
    ASSERT_TRUE(machine.wait_ready());
    EXPECT_EQ(cli({"send", "--timeout", "60", dir.file("P100.MAZ").string()}), 0) << last_err;
    EXPECT_NE(last_err.find("status: Mazatrol- Sent 3 Blocks"), std::string::npos) << last_err;

    // The control learns that the program is over when its next request goes unanswered.
    ASSERT_TRUE(machine.wait_exit(20s));
    EXPECT_EQ(read_file(stored), program);
    const std::string report = read_file(report_path());
    EXPECT_EQ(json_number(report, "mazatrol_blocks_received"), 6) << report;
    EXPECT_EQ(json_string(report, "mazatrol_state"), "done") << report;
}

}  // namespace
}  // namespace perfora
