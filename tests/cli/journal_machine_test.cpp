// The journal against the machine emulator: a send through the real port records the hashes
// of the file and of what the machine got, a program named from its own folder by its name
// alone is recorded by its whole path, and a client killed in the middle of a send leaves a
// journal that still reads.
#include <gtest/gtest.h>

#include <QThread>
#include <filesystem>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli_run.h"
#include "serial/transfer_journal.h"
#include "support/machine_harness.h"
#include "support/temp_dir.h"
#include "text/sha256.h"

namespace perfora {
namespace {

using testing::EmulatorProcess;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// A data folder whose format sends to the emulator at `link`, and the link's path.
std::string set_up_mill(const TempDir& dir) {
    const std::string link = dir.file("machine").string();
    write_file(dir.file("dnc.ini"), "[Tapehouse]\nLastMachine=Mill\nPort1=" + link +
                                        "\n[Mill]\nCommPort=1\nCommBaudRate=19200\n"
                                        "CommDataBits=8\nCommParity=N\nCommStopBits=1\n"
                                        "WaitForSignal=0\n");
    return link;
}

TEST(JournalMachineTest, aKilledSendLeavesEveryLineWholeAndTheJournalReadable) {
    TempDir dir;
    const std::string link = set_up_mill(dir);
    const std::string short_program = "%\r\nO1\r\nG1X5.\r\nM30\r\n%\r\n";
    write_file(dir.file("short.nc"), short_program);
    std::string long_program;
    for (int n = 1; n <= 5000; ++n)
        long_program += "N" + std::to_string(n) + " G01 X1. Y2.\r\n";
    write_file(dir.file("long.nc"), long_program);
    const auto got_size = [&] {
        std::error_code error;
        return std::filesystem::file_size(dir.file("got.bin"), error);
    };

    EmulatorProcess machine(
        {"--link", link, "--baud", "19200", "--frame", "8N1", "--record", dir.file("got.bin")});
    ASSERT_TRUE(machine.wait_ready());
    const auto first = testing::run_cli_captured(
        {"send", "--timeout", "30", dir.file("short.nc").string()}, dir.path());
    ASSERT_EQ(first.code, 0) << first.err;
    QThread::msleep(300);
    const std::string got_first = read_file(dir.file("got.bin"));

    const TransferJournal journal(dir.folder());
    auto records = journal.read_all();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].result, "Finished Sending");
    EXPECT_EQ(records[0].port, link);
    EXPECT_EQ(records[0].file, dir.file("short.nc").string());
    EXPECT_EQ(records[0].file_sha256, sha256_hex(short_program));
    // What the machine got, byte for byte, is what the journal hashed.
    EXPECT_EQ(records[0].wire_sha256, sha256_hex(got_first));
    EXPECT_EQ(records[0].bytes, static_cast<std::int64_t>(got_first.size()));

    // A second client killed while its send runs: it never gets to write its record.
    const pid_t client = ::fork();
    if (client == 0) {
        const std::string data = dir.path().string();
        const std::string program = dir.file("long.nc").string();
        ::execl(PERFORA_CLI_PATH, PERFORA_CLI_PATH, "--data-dir", data.c_str(), "send",
                program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(client, 0);
    const bool sending = testing::eventually(
        [&] { return got_size() > got_first.size() + 200; }, std::chrono::seconds(20));
    ::kill(client, SIGKILL);
    int status = 0;
    ::waitpid(client, &status, 0);
    ASSERT_TRUE(sending);
    machine.stop();

    // Every line of the file is a whole record; the killed send's is absent, not half there.
    const std::string text = read_file(journal.file_path(0));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find('\n', from);
        EXPECT_TRUE(parse_journal_record(text.substr(from, end - from)).has_value());
        from = end + 1;
    }
    records = journal.read_all();
    ASSERT_GE(records.size(), 1u);
    ASSERT_LE(records.size(), 2u);
    EXPECT_EQ(records[0].wire_sha256, sha256_hex(got_first));
}

TEST(JournalMachineTest, aProgramNamedFromItsOwnFolderIsRecordedByItsWholePathSizeAndHash) {
    TempDir dir;
    const std::string link = set_up_mill(dir);
    const std::string program = "%\r\nO1003\r\nG1X5.\r\nM30\r\n%\r\n";
    write_file(dir.file("O1003.nc"), program);
    EmulatorProcess machine(
        {"--link", link, "--baud", "19200", "--frame", "8N1", "--record", dir.file("got.bin")});
    ASSERT_TRUE(machine.wait_ready());
    const auto r = testing::run_cli_captured({"send", "--timeout", "30", "O1003.nc"}, dir.path(),
                                             dir.path());
    ASSERT_EQ(r.code, 0) << r.err;
    const auto records = TransferJournal(dir.folder()).read_all();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].file, dir.file("O1003.nc").string());
    EXPECT_EQ(records[0].file_size, static_cast<std::int64_t>(program.size()));
    EXPECT_EQ(records[0].file_sha256, sha256_hex(program));
}

}  // namespace
}  // namespace perfora
