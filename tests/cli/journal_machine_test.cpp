// The journal against the machine emulator: a send through the real port records the hashes
// of the file and of what the machine got, a program named from its own folder by its name
// alone is recorded by its whole path, a client killed in the middle of a send leaves a
// journal that still reads, and one that cannot be written is said to a log.
#include <gtest/gtest.h>

#include <QThread>
#include <filesystem>
#include <functional>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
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

struct LoggedRun {
    int status;  // as waitpid gives it
    std::string err;
};

// perfora-cli as a process of its own whose standard error is a file, as under a service or
// with its output kept in a log: nothing there is a terminal.
LoggedRun run_cli_logged(const TempDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), {PERFORA_CLI_PATH, "--data-dir", dir.path().string()});
    const std::string log = dir.file("cli.log").string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (err < 0 || null < 0) ::_exit(126);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execv(PERFORA_CLI_PATH, argv.data());
        ::_exit(127);
    }
    int status = -1;
    if (pid > 0) ::waitpid(pid, &status, 0);
    return {status, read_file(log)};
}

int count_of(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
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

TEST(JournalMachineTest, aJournalThatCannotBeWrittenIsSaidOnceToAnErrorStreamThatIsNoTerminal) {
    TempDir dir;
    const std::string link = set_up_mill(dir);
    write_file(dir.file("O1.nc"), "%\r\nO1\r\nG1X5.\r\nM30\r\n%\r\n");
    const std::string journal = dir.file("journal.jsonl").string();
    write_file(dir.file("elsewhere"), "");
    const struct Case {
        const char* what;
        std::function<void()> put_in_place;
    } cases[] = {
        {"a link",
         [&] { std::filesystem::create_symlink(dir.file("elsewhere"), journal); }},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0); }},
    };
    EmulatorProcess machine(
        {"--link", link, "--baud", "19200", "--frame", "8N1", "--record", dir.file("got.bin")});
    ASSERT_TRUE(machine.wait_ready());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(journal);
        c.put_in_place();
        const auto r = run_cli_logged(dir, {"send", "--timeout", "30", dir.file("O1.nc").string()});
        // The program went out whole: the journal never stands in its way.
        EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.err;
        EXPECT_NE(r.err.find("status: Finished Sending"), std::string::npos) << r.err;
        EXPECT_EQ(count_of(r.err, "Journal Not Written: " + journal), 1) << r.err;
    }
    EXPECT_EQ(read_file(dir.file("elsewhere")), "");
}

}  // namespace
}  // namespace perfora
