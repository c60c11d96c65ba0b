// Receives through perfora-cli from the machine emulator on a pseudo-terminal: a program saved
// under its own name without -o, never over another, and a receive cut short by a machine
// that dies mid-punch found again in received/.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "cli_run.h"
#include "support/machine_harness.h"
#include "support/temp_dir.h"

namespace perfora {
namespace {

using namespace std::chrono_literals;
using testing::EmulatorProcess;
using testing::read_file;
using testing::write_file;

class ReceivedProgramTest : public ::testing::Test {
  protected:
    ReceivedProgramTest() {
        link = dir.file("machine").string();
        std::filesystem::create_directories(dir.file("progs"));
        write_file(dir.file("dnc.ini"), "[Tapehouse]\nLastMachine=Mill\nPort1=" + link +
                                            "\n[Mill]\nCommPort=1\nCommBaudRate=19200\n"
                                            "CommDataBits=8\nCommParity=N\nCommStopBits=1\n"
                                            "WaitForSignal=0\nDefaultExt=.nc\nDefaultDir=" +
                                            dir.file("progs").string() + "/\n");
    }

    static std::string program(const std::string& number, int lines) {
        std::string text = "%\r\n" + number + " (SHAFT)\r\n";
        for (int n = 1; n <= lines; ++n)
            text += "G01 Z-" + std::to_string(n) + ". F0.2\r\n";
        return text + "M30\r\n%\r\n";
    }

    // The machine punches `text` once the receive is armed; perfora-cli receives it.
    int receive_punched(const std::string& text, std::vector<std::string> args) {
        write_file(dir.file("punch.nc"), text);
        EmulatorProcess machine({"--link", link, "--baud", "19200", "--frame", "8N1", "--punch",
                                 dir.file("punch.nc"), "--punch-after", "2500"});
        if (!machine.wait_ready()) return -1;
        args.insert(args.begin(), {"receive", "--timeout", "30"});
        const testing::CliRun r = testing::run_cli_captured(args, dir.path());
        last_err = r.err;
        return r.code;
    }

    // The program as received: the line end after the second "%" adds an empty line when it
    // comes in the same chunk, and is purged unread when it comes in the next.
    static std::string received(std::string text) {
        if (text.ends_with("%\r\n\r\n")) text.resize(text.size() - 2);
        return text;
    }

    std::vector<std::filesystem::path> copies() const {
        std::vector<std::filesystem::path> found;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(dir.file("received"), error))
            found.push_back(entry.path());
        return found;
    }

    testing::TempDir dir;
    std::string link;
    std::string last_err;
};

TEST_F(ReceivedProgramTest, withoutOutputTheProgramIsSavedUnderItsOwnNameAndNeverOverAnother) {
    const std::string first = program("O2001", 20);
    const std::string saved = dir.file("progs/O2001.nc").string();
    ASSERT_EQ(receive_punched(first, {}), 0) << last_err;
    EXPECT_EQ(received(read_file(saved)), first);
    EXPECT_TRUE(copies().empty());  // a whole program leaves no copy behind

    // The same number again: refused, the older file untouched, the new text not lost.
    const std::string second = program("O2001", 30);
    EXPECT_EQ(receive_punched(second, {}), 1);
    EXPECT_NE(last_err.find(saved + " exists"), std::string::npos) << last_err;
    EXPECT_NE(last_err.find("--overwrite"), std::string::npos) << last_err;
    EXPECT_EQ(received(read_file(saved)), first);
    const auto kept = copies();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(received(read_file(kept[0])), second);
    EXPECT_NE(last_err.find(kept[0].string()), std::string::npos) << last_err;

    EXPECT_EQ(receive_punched(second, {"--overwrite"}), 0) << last_err;
    EXPECT_EQ(received(read_file(saved)), second);
}

TEST_F(ReceivedProgramTest, aFormatWithoutADefaultFolderRefusesBeforeAnythingComes) {
    // Such a format's browser shows the file system's root: nothing is saved there unasked,
    // and the refusal comes before the machine punches, so nothing arrives to be lost.
    write_file(dir.file("dnc.ini"), "[Tapehouse]\nLastMachine=Mill\nPort1=" + link +
                                        "\n[Mill]\nCommPort=1\nCommBaudRate=19200\n"
                                        "CommDataBits=8\nCommParity=N\nCommStopBits=1\n"
                                        "WaitForSignal=0\nDefaultExt=.nc\n");
    const std::string text = program("O2002", 10);
    EXPECT_EQ(receive_punched(text, {}), 1);
    EXPECT_NE(last_err.find("names no default folder (DefaultDir): give -o FILE"),
              std::string::npos)
        << last_err;
    EXPECT_FALSE(std::filesystem::exists("/O2002.nc"));
    EXPECT_TRUE(copies().empty());
}

TEST_F(ReceivedProgramTest, aMachineKilledMidPunchLeavesWhatArrivedInReceived) {
    const std::string text = program("O3001", 400);
    write_file(dir.file("punch.nc"), text);
    // The control punches in small bursts and dies part-way; the operator gives up waiting
    // (the end of --timeout acts as Reset).
    EmulatorProcess machine({"--link", link, "--baud", "19200", "--frame", "8N1", "--punch",
                             dir.file("punch.nc"), "--punch-after", "500", "--punch-chunk", "40",
                             "--punch-gap", "50"});
    ASSERT_TRUE(machine.wait_ready());
    std::thread machine_dies([&] {
        std::this_thread::sleep_for(2000ms);
        machine.signal(SIGKILL);
    });
    const testing::CliRun r =
        testing::run_cli_captured({"receive", "--timeout", "6"}, dir.path());
    machine_dies.join();
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("progs/O3001.nc")));  // never as if whole

    const auto kept = copies();
    ASSERT_EQ(kept.size(), 1u) << r.err;
    EXPECT_EQ(kept[0].filename().string().substr(0, 6), "O3001-");
    EXPECT_NE(r.err.find("a copy of what arrived is in " + kept[0].string()), std::string::npos)
        << r.err;
    const std::string copy = read_file(kept[0]);
    ASSERT_GT(copy.size(), 20u);
    EXPECT_LT(copy.size(), text.size());
    // Every byte that arrived is there, the cut line too: the copy is the program's beginning
    // up to its last line, and that line is the start of the program's next line.
    const std::size_t last_end = copy.rfind("\r\n", copy.size() - 3);
    EXPECT_EQ(text.substr(0, last_end + 2), copy.substr(0, last_end + 2));
    const std::string cut = copy.substr(last_end + 2, copy.size() - last_end - 4);
    EXPECT_EQ(text.substr(last_end + 2, cut.size()), cut);
}

}  // namespace
}  // namespace perfora
