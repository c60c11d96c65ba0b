// Mazatrol programs through the whole stack: perfora-cli on QSerialPort against
// perfora-machine leading the block protocol as a Mazak control, each way. Nothing is mocked.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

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

// The built perfora-cli in a process of its own that may not make a file longer than
// `file_limit` bytes: a write past the limit fails with EFBIG, as on a full disk, and does not
// kill the program (SIGXFSZ ignored). Its stdout and stderr come back together.
testing::CliRun run_cli_with_file_limit(const std::vector<std::string>& args, rlim_t file_limit) {
    std::vector<std::string> all = {PERFORA_CLI_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) return {-1, "", "pipe failed"};
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only calls that are safe between fork and exec.
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(out[1], STDERR_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        const rlimit limit{file_limit, file_limit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_IGN);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(out[0], chunk, sizeof chunk);
        if (n > 0) {
            text.append(chunk, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(out[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return {-1, "", text};
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), "", text};
}

// The status line as the run left it: the last "status: " line of its stderr.
std::string last_status(const std::string& err) {
    const std::string tag = "status: ";
    const std::size_t at = err.rfind(tag);
    if (at == std::string::npos) return {};
    const std::size_t start = at + tag.size();
    return err.substr(start, err.find('\n', start) - start);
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
    EXPECT_NE(last_err.find("status: Mazatrol- Sent 3 of 3 Blocks"), std::string::npos) << last_err;

    // The control learns that the program is over when its next request goes unanswered.
    ASSERT_TRUE(machine.wait_exit(20s));
    EXPECT_EQ(read_file(stored), program);
    const std::string report = read_file(report_path());
    EXPECT_EQ(json_number(report, "mazatrol_blocks_received"), 6) << report;
    EXPECT_EQ(json_string(report, "mazatrol_state"), "done") << report;
}

TEST_F(MazatrolMachineTest, aReceiveThatCannotStoreABlockFailsWithTheSystemsReason) {
    const std::string got = dir.file("GOT.MAZ").string();
    EmulatorProcess machine(machine_options("--mazatrol-send", dir.file("P100.MAZ").string()));
    ASSERT_TRUE(machine.wait_ready());
    // Room for the first block and part of the second.
    const testing::CliRun r = run_cli_with_file_limit(
        {"--data-dir", dir.path().string(), "receive", "--timeout", "60", "-o", got}, 200);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(last_status(r.err),
              "Mazatrol- Cannot write file \"" + got + "\". " + std::strerror(EFBIG))
        << r.err;
    EXPECT_EQ(r.err.find("Finished Receiving"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(got).substr(0, 133), program.substr(0, 133));
    EXPECT_LE(std::filesystem::file_size(got), 200u);

    // The block that could not be stored was never acknowledged: the control gave up on it
    // and heard no end of the program.
    ASSERT_TRUE(machine.wait_exit(15s));
    const std::string report = read_file(report_path());
    EXPECT_EQ(json_number(report, "mazatrol_blocks_sent"), 2) << report;
    EXPECT_EQ(json_number(report, "mazatrol_end_marks_answered"), 0) << report;
    EXPECT_EQ(json_number(report, "mazatrol_unanswered"), 3) << report;  // the block, two marks
}

TEST_F(MazatrolMachineTest, aSendFileThatCannotBeReadFailsWithTheSystemsReason) {
    // This process's memory read from address 0, which is never mapped: the kernel fails the
    // read itself.
    const std::string bad = dir.file("BAD.MAZ").string();
    std::filesystem::create_symlink("/proc/self/mem", bad);
    const std::string stored = dir.file("stored.bin").string();
    EmulatorProcess machine(machine_options("--mazatrol-receive", stored));
    ASSERT_TRUE(machine.wait_ready());
    EXPECT_EQ(cli({"send", "--timeout", "60", bad}), 1) << last_err;
    EXPECT_EQ(last_status(last_err),
              "Mazatrol- Cannot read file \"" + bad + "\". " + std::strerror(EIO))
        << last_err;

    ASSERT_TRUE(machine.wait_exit(20s));
    const std::string report = read_file(report_path());
    EXPECT_EQ(json_number(report, "mazatrol_blocks_received"), 0) << report;
    EXPECT_EQ(json_number(report, "mazatrol_end_marks_answered"), 0) << report;
}

}  // namespace
}  // namespace perfora
