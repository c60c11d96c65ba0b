// A send cut short on the real stack (perfora-cli on a pseudo-terminal, perfora-machine at the
// far end) and resumed: the machine gets the rest of the program from the cut line, whole.
#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <thread>

#include "cli_run.h"
#include "support/machine_harness.h"
#include "support/temp_dir.h"
#include "terminal/stop_record.h"

namespace perfora {
namespace {

using testing::EmulatorProcess;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

constexpr int kLines = 60;

std::string program_from(int first_line) {
    std::string out;
    for (int n = first_line; n <= kLines; ++n)
        out += "N" + std::to_string(n * 10) + " G01 X" + std::to_string(n) + ".25 Y-4.\r\n";
    return out;
}

class ResumeMachineTest : public ::testing::Test {
  protected:
    ResumeMachineTest() {
        link = dir.file("machine").string();
        // A character delay makes the send last long enough to be cut part-way.
        write_file(dir.file("dnc.ini"), "[Tapehouse]\nLastMachine=Mill\nPort1=" + link +
                                            "\n[Mill]\nCommPort=1\nCommBaudRate=19200\n"
                                            "CommDataBits=8\nCommParity=N\nCommStopBits=1\n"
                                            "WaitForSignal=0\nPunchWait=4\n");
        write_file(dir.file("p.nc"), program_from(1));
    }

    // Polled while the emulator may not have created its record yet, so a missing file counts as 0
    // bytes and must not throw.
    std::size_t recorded_size(const std::string& name) const {
        std::error_code error;
        const auto size = std::filesystem::file_size(dir.file(name), error);
        return error ? 0 : static_cast<std::size_t>(size);
    }

    // Each run replaces last_err, so a message has to be checked, or put aside, before the next
    // command.
    int cli(const std::vector<std::string>& command) {
        const testing::CliRun r = testing::run_cli_captured(command, dir.path());
        last_err = r.err;
        return r.code;
    }

    // The new emulator is started before the old one is destroyed, and both use the same link. A
    // test must therefore have stopped the earlier one, or seen it exit, before calling this
    // again; the reference it got earlier is dead afterwards.
    EmulatorProcess& machine(const std::string& record) {
        emulator = std::make_unique<EmulatorProcess>(std::vector<std::string>{
            "--link", link, "--baud", "19200", "--frame", "8N1", "--record", dir.file(record)});
        // An ASSERT cannot be used here: it returns without a value, and this method returns a
        // reference.
        EXPECT_TRUE(emulator->wait_ready());
        return *emulator;
    }

    // A send to a machine that dies when 300 bytes have reached it.
    void send_to_a_machine_killed_part_way() {
        EmulatorProcess& first = machine("got.bin");
        // cli() blocks until the send is over, so the kill has to come from a second thread. If
        // 300 bytes never arrive, the thread gives up after 20 seconds without a signal and the
        // checks below fail.
        std::thread machine_dies([&] {
            if (testing::eventually([&] { return recorded_size("got.bin") >= 300; },
                                    std::chrono::seconds(20))) {
                first.signal(SIGKILL);
            }
        });
        EXPECT_EQ(cli({"send", "--timeout", "60", dir.file("p.nc").string()}), 1);
        machine_dies.join();
        // Waits for the killed process to be gone, so that the next emulator can take over the
        // link.
        EXPECT_TRUE(first.wait_exit().has_value());
    }

    // The stop line left, then the resume on a fresh machine: its record is the program from
    // the cut line, byte for byte.
    void expect_resume_delivers_the_rest() {
        // Callers must come here with last_err still holding the output of the send that was cut,
        // because the stop message is checked against the record.
        const auto stop = read_stop_record(dir.folder(), "Mill");
        ASSERT_TRUE(stop.has_value()) << last_err;
        EXPECT_GT(stop->cut_line, 1);
        EXPECT_LE(stop->cut_line, kLines);
        EXPECT_EQ(stop->last_sent, stop->cut_line - 1);
        EXPECT_NE(last_err.find("perfora-cli: Stopped at line " + std::to_string(stop->cut_line) + " of " +
                                std::to_string(kLines)),
                  std::string::npos)
            << last_err;

        // A record of its own, so the bytes of the cut send cannot mix with those of the resume.
        EmulatorProcess& again = machine("rest.bin");
        EXPECT_EQ(cli({"send", "--resume", "--timeout", "60", dir.file("p.nc").string()}), 0)
            << last_err;
        EXPECT_NE(last_err.find("perfora-cli: resuming at line " +
                                std::to_string(stop->cut_line) + " of " +
                                std::to_string(kLines)),
                  std::string::npos)
            << last_err;
        // The command can finish while the last bytes are still on their way into the record; the
        // pause lets them land before the emulator is stopped.
        QThread::msleep(300);
        again.stop();
        EXPECT_EQ(read_file(dir.file("rest.bin")), program_from(stop->cut_line));
        // Finished: nothing is left to resume.
        EXPECT_FALSE(read_stop_record(dir.folder(), "Mill").has_value());
        // The same command that has just worked must now fail, as the finished send took the stop
        // line with it.
        EXPECT_EQ(cli({"send", "--resume", dir.file("p.nc").string()}), 1);
    }

    TempDir dir;
    std::string link;
    std::string last_err;
    std::unique_ptr<EmulatorProcess> emulator;
};

TEST_F(ResumeMachineTest, aSendInterruptedWithCtrlCResumesFromItsCutLine) {
    EmulatorProcess& first = machine("got.bin");
    std::thread operator_presses_ctrl_c([&] {
        if (testing::eventually([&] { return recorded_size("got.bin") >= 300; },
                                std::chrono::seconds(20))) {
            // std::raise signals this very process, so the test relies on the command running
            // inside it with a handler for SIGINT in place. With the default action the signal
            // would end the whole test program.
            std::raise(SIGINT);
        }
    });
    EXPECT_EQ(cli({"send", "--timeout", "60", dir.file("p.nc").string()}), 1);
    operator_presses_ctrl_c.join();
    ASSERT_NE(last_err.find("perfora-cli: interrupted: the send was reset"), std::string::npos)
        << last_err;
    QThread::msleep(300);
    first.stop();
    // What went is the program up to somewhere in the cut line.
    const std::string got = read_file(dir.file("got.bin"));
    // Shows that the send really was cut; a complete record would make the checks after it
    // meaningless.
    ASSERT_LT(got.size(), program_from(1).size());
    EXPECT_EQ(program_from(1).substr(0, got.size()), got);
    const auto stop = read_stop_record(dir.folder(), "Mill");
    ASSERT_TRUE(stop.has_value());
    const std::size_t before_cut = program_from(1).size() - program_from(stop->cut_line).size();
    const std::size_t through_cut =
        program_from(1).size() - program_from(stop->cut_line + 1).size();
    EXPECT_GE(got.size(), before_cut);
    // Strictly less: had the line arrived whole, the cut line would have to be the next one.
    EXPECT_LT(got.size(), through_cut);
    expect_resume_delivers_the_rest();
}

TEST_F(ResumeMachineTest, aSendWhoseMachineWasKilledResumesFromItsCutLine) {
    send_to_a_machine_killed_part_way();
    // Nobody interrupts this send; it ends because the port disappears along with the killed
    // emulator.
    EXPECT_NE(last_err.find("Serial Port Lost"), std::string::npos) << last_err;
    expect_resume_delivers_the_rest();
}

TEST_F(ResumeMachineTest, aDryRunInBetweenLeavesTheStopLineToResumeFrom) {
    send_to_a_machine_killed_part_way();
    const auto kept = read_stop_record(dir.folder(), "Mill");
    ASSERT_TRUE(kept.has_value()) << last_err;
    // The dry run overwrites last_err, while the shared check at the end needs the message of the
    // cut send, so it is kept here and put back afterwards.
    const std::string stopped_err = last_err;
    // A look at what the program puts on the wire reaches no machine.
    EXPECT_EQ(cli({"dry-run", "-o", dir.file("wire.bin").string(), dir.file("p.nc").string()}),
              0)
        << last_err;
    EXPECT_EQ(read_file(dir.file("wire.bin")), program_from(1));
    // The whole record is compared, so a dry run that changed any compared field of it would show,
    // not just one that removed it.
    EXPECT_EQ(read_stop_record(dir.folder(), "Mill"), kept);
    last_err = stopped_err;
    expect_resume_delivers_the_rest();
}

// The control showed a block before the cut line: --resume-at sends from it, when it is one
// of the lines the stop line offers; any other line sends nothing.
TEST_F(ResumeMachineTest, aResumeAtALineSentBeforeTheCutDeliversTheRestFromIt) {
    send_to_a_machine_killed_part_way();
    const auto stop = read_stop_record(dir.folder(), "Mill");
    ASSERT_TRUE(stop.has_value()) << last_err;
    // Three lines back from the cut must be among those offered, otherwise the resume below would
    // be refused.
    ASSERT_GE(stop->sent_before.size(), 3u);
    const int shown = stop->cut_line - 3;

    // Started before the refused attempts on purpose: the record is compared with
    // program_from(shown) at the end, so a byte sent by one of them would show up there.
    EmulatorProcess& again = machine("rest.bin");
    const std::string refused_prefix = "perfora-cli: line ";
    // One line just after the cut, which was never sent, and one past the end of the program, 65
    // of 60.
    for (int line : {stop->cut_line + 1, kLines + 5}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(cli({"send", "--resume-at", std::to_string(line), "--timeout", "20",
                       dir.file("p.nc").string()}),
                  1);
        // The oldest line offered is read from the back of sent_before, so that list runs from the
        // newest line to the oldest.
        EXPECT_NE(last_err.find(refused_prefix + std::to_string(line) +
                                " is not one to resume at: the stop line of " +
                                dir.file("p.nc").string() + " offers line " +
                                std::to_string(stop->cut_line) + " (the cut line) and lines " +
                                std::to_string(stop->sent_before.back().line) + " to " +
                                std::to_string(stop->cut_line - 1) + " sent whole before it\n"),
                  std::string::npos)
            << last_err;
    }
    EXPECT_EQ(read_stop_record(dir.folder(), "Mill"), stop);
    EXPECT_EQ(cli({"send", "--resume-at", std::to_string(shown), "--timeout", "60",
                   dir.file("p.nc").string()}),
              0)
        << last_err;
    EXPECT_NE(last_err.find("perfora-cli: resuming at line " + std::to_string(shown) + " of " +
                            std::to_string(kLines) + ": N" + std::to_string(shown * 10) + " "),
              std::string::npos)
        << last_err;
    QThread::msleep(300);
    again.stop();
    EXPECT_EQ(read_file(dir.file("rest.bin")), program_from(shown));
    EXPECT_FALSE(read_stop_record(dir.folder(), "Mill").has_value());
}

TEST_F(ResumeMachineTest, aResumeWithoutAStopLineSendsNothing) {
    // Listens through the whole test, so the empty record at the end covers every command in
    // between.
    EmulatorProcess& m = machine("got.bin");
    EXPECT_EQ(cli({"send", "--resume", "--timeout", "20", dir.file("p.nc").string()}), 1);
    EXPECT_NE(last_err.find("perfora-cli: no stop line is kept for " + dir.file("p.nc").string() +
                            " on the format Mill"),
              std::string::npos)
        << last_err;
    // A stop line of the same program on another format is not this format's.
    StopRecord other;
    // File, stamp and line count all fit the program on disk, which leaves the format's name as
    // the only reason to refuse this record.
    other.format = "Lathe";
    other.file = dir.file("p.nc").string();
    other.stamp = file_stamp(other.file);
    other.line_count = kLines;
    other.cut_line = 5;
    write_stop_record(dir.folder(), other);
    EXPECT_EQ(cli({"send", "--resume", "--timeout", "20", dir.file("p.nc").string()}), 1);
    EXPECT_NE(last_err.find("no stop line is kept"), std::string::npos) << last_err;
    EXPECT_NE(cli({"send", "--resume", "--start-line", "3", dir.file("p.nc").string()}), 0);
    EXPECT_NE(last_err.find("--resume and --start-line"), std::string::npos) << last_err;
    // These are mistakes in the command line itself, hence code 2 and not the 1 of a missing stop
    // line. "3x" checks that a number with something after it is not read as 3.
    const struct {
        std::vector<std::string> options;
        const char* says;
    } refused[] = {
        {{"--resume-at", "3", "--resume"}, "--resume-at and --resume name two start lines"},
        {{"--resume-at", "3", "--start-line", "3"},
         "--resume-at and --start-line name two start lines"},
        {{"--resume-at", "0"}, "--resume-at needs a line number from 1"},
        {{"--resume-at", "3x"}, "--resume-at needs a line number from 1"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.says);
        std::vector<std::string> command = {"send"};
        command.insert(command.end(), r.options.begin(), r.options.end());
        command.push_back(dir.file("p.nc").string());
        EXPECT_EQ(cli(command), 2);
        EXPECT_NE(last_err.find(r.says), std::string::npos) << last_err;
    }
    // A line to resume at with no stop line kept is refused as --resume is.
    EXPECT_EQ(cli({"send", "--resume-at", "5", "--timeout", "20", dir.file("p.nc").string()}), 1);
    // The record kept for Lathe is still in the folder, so this also shows that --resume-at looks
    // only at its own format.
    EXPECT_NE(last_err.find("no stop line is kept"), std::string::npos) << last_err;
    // Gives a byte sent by mistake time to reach the record before it is read.
    QThread::msleep(200);
    m.stop();
    EXPECT_EQ(read_file(dir.file("got.bin")), "");
}

}  // namespace
}  // namespace perfora
