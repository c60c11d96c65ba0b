// Receives through perfora-cli from the machine emulator on a pseudo-terminal: a program saved
// under its own name without -o, never over another, and a receive cut short by a machine
// that dies mid-punch found again in received/.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "cli_run.h"
#include "serial/transfer_journal.h"
#include "support/machine_harness.h"
#include "support/temp_dir.h"
#include "text/sha256.h"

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
        // From the data folder, as an operator in it names a file there by its name alone.
        const testing::CliRun r = testing::run_cli_captured(args, dir.path(), dir.path());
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

TEST_F(ReceivedProgramTest, aTerminalKilledMidReceiveLeavesItsWholeLinesInItsRunningCopy) {
    const std::string text = program("O3002", 400);
    write_file(dir.file("punch.nc"), text);
    EmulatorProcess machine({"--link", link, "--baud", "19200", "--frame", "8N1", "--punch",
                             dir.file("punch.nc"), "--punch-after", "1000", "--punch-chunk", "40",
                             "--punch-gap", "50"});
    ASSERT_TRUE(machine.wait_ready());
    const pid_t client = ::fork();
    if (client == 0) {
        const std::string data = dir.path().string();
        ::execl(PERFORA_CLI_PATH, PERFORA_CLI_PATH, "--data-dir", data.c_str(), "receive",
                "--timeout", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(client, 0);
    const auto running_size = [&] {
        const auto files = copies();
        std::error_code error;
        return files.size() == 1 ? std::filesystem::file_size(files[0], error) : 0;
    };
    // Killed in the middle of the punch, once a good part of the program is in.
    const bool arriving = testing::eventually([&] { return running_size() >= 600; }, 20s);
    ::kill(client, SIGKILL);
    int status = 0;
    ::waitpid(client, &status, 0);
    ASSERT_TRUE(arriving);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    const auto kept = copies();
    ASSERT_EQ(kept.size(), 1u);
    const std::string name = kept[0].filename().string();
    EXPECT_TRUE(name.starts_with("O3002-") && name.ends_with(".nc.partial")) << name;
    // Byte for byte the program's beginning, as far as its lines came whole.
    const std::string copy = read_file(kept[0]);
    ASSERT_GE(copy.size(), 600u);
    ASSERT_LT(copy.size(), text.size());
    EXPECT_EQ(copy, text.substr(0, copy.size()));
    EXPECT_TRUE(copy.ends_with("\r\n"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("progs/O3002.nc")));
}

TEST_F(ReceivedProgramTest, theJournalNamesTheFileTheReceivedTextWentTo) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int code;
        std::string file;  // empty: the text went to no file; "received/": the copy kept there
    };
    const Case cases[] = {
        {"its own name", {}, 0, dir.file("progs/O2101.nc").string()},
        // The name is taken: the text went to received/ instead.
        {"its own name, taken", {}, 1, "received/"},
        {"-o", {"-o", dir.file("got.nc").string()}, 0, dir.file("got.nc").string()},
        {"-o, a name in the working folder", {"-o", "here.nc"}, 0, dir.file("here.nc").string()},
        {"standard output", {"-o", "-"}, 0, ""},
    };
    const TransferJournal journal(dir.folder());
    int lines = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(journal.file_path(0));
        ASSERT_EQ(receive_punched(program("O2101", ++lines), c.args), c.code) << last_err;
        const auto records = journal.read_all();
        ASSERT_EQ(records.size(), 1u);
        const JournalRecord& r = records[0];
        EXPECT_EQ(r.direction, "receive");
        EXPECT_EQ(r.result, "Finished Receiving");
        std::string file = c.file;
        if (file == "received/") {
            const auto kept = copies();
            ASSERT_EQ(kept.size(), 1u);
            file = kept[0].string();
        }
        EXPECT_EQ(r.file, file);
        if (file.empty()) {
            EXPECT_TRUE(r.file_sha256.empty());
            continue;
        }
        const std::string saved = read_file(file);
        EXPECT_EQ(r.file_sha256, sha256_hex(saved));
        EXPECT_EQ(r.file_size, static_cast<std::int64_t>(saved.size()));
    }
}

}  // namespace
}  // namespace perfora
