// The built emulator on a real pseudo-terminal, seen from the terminal program's side.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <thread>

#include "machine-emulator/sha256.h"
#include "support/machine_harness.h"
#include "support/temp_dir.h"

namespace perfora::machine {
namespace {

using namespace std::chrono_literals;
using perfora::testing::EmulatorProcess;
using perfora::testing::eventually;
using perfora::testing::json_number;
using perfora::testing::json_string;
using perfora::testing::read_file;
using perfora::testing::TempDir;
using perfora::testing::TerminalPort;
using perfora::testing::write_file;

namespace fs = std::filesystem;

// Uses lstat because the question is about the link itself. A check that follows it would report a
// dangling link as absent, and a link left behind after exit would go unnoticed.
bool link_exists(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A program with the usual CR LF lines and a comment in an 8-bit code page.
std::string sample_program(int lines) {
    // The literal is split after \xb0 because the C that follows would otherwise be read as
    // another hex digit.
    std::string program =
        "%\r\nO1000 (\xc4NDERUNG \xb0"
        "C)\r\n";
    for (int i = 1; i <= lines; ++i) {
        // The block numbers differ from line to line, so a lost, doubled or swapped line changes
        // the text and its digest.
        program += "N" + std::to_string(i * 10) + " G01 X" + std::to_string(i % 97) + ".5 F200\r\n";
    }
    return program + "M30\r\n%\r\n";
}

std::string sha256(const std::string& bytes) {
    Sha256 sha;
    sha.update(bytes);
    return sha.hex();
}

TEST(Emulator, recordsAProgramByteForByteAcrossAReopenOfThePort) {
    TempDir dir;
    const fs::path link = dir.file("cnc");
    const fs::path record = dir.file("record.bin");
    const fs::path report = dir.file("report.json");
    EmulatorProcess emulator({"--link", link, "--baud", "115200", "--frame", "8N1", "--record",
                              record, "--report", report});
    const auto ready = emulator.wait_ready();
    ASSERT_TRUE(ready);
    EXPECT_EQ(*ready,
              "perfora-machine: ready " + link.string() + " -> " + fs::read_symlink(link).string());

    const std::string program = sample_program(150);
    // The cut is made by size and may fall inside a line, so what was received before the port
    // closed has to be joined exactly to what comes after it.
    const std::size_t half = program.size() / 2;
    {
        // Terminal programs close the port after a transfer and open it again for the next.
        TerminalPort port(link);
        ASSERT_TRUE(port.is_open());
        port.write(program.substr(0, half));
        // Waits until the first half is in the record before the port closes at the end of this
        // block; the second half is then sent through a newly opened port.
        ASSERT_TRUE(eventually([&] { return fs::file_size(record) == half; }));
    }
    {
        TerminalPort port(link);
        ASSERT_TRUE(port.is_open());
        port.write(program.substr(half));
        ASSERT_TRUE(eventually([&] { return fs::file_size(record) == program.size(); }));
    }
    emulator.command("quit");
    // The exit is awaited first, so that the report and the record are complete when they are read
    // below.
    ASSERT_EQ(emulator.wait_exit(), 0);

    EXPECT_EQ(read_file(record), program);
    const std::string json = read_file(report);
    EXPECT_EQ(json_number(json, "bytes_received"), program.size()) << json;
    // The 150 numbered lines plus four others: two percent lines, the O1000 line and M30.
    EXPECT_EQ(json_number(json, "lines"), 154) << json;
    EXPECT_EQ(json_string(json, "received_sha256"), sha256(program)) << json;
    EXPECT_EQ(json_number(json, "overruns"), 0) << json;
    EXPECT_EQ(json_number(json, "xoffs_sent"), 0) << json;
    EXPECT_EQ(json_string(json, "exit_reason"), "quit") << json;
    // The link must go when the emulator ends, or the name would lead to a terminal that no longer
    // exists.
    EXPECT_FALSE(link_exists(link));
}

TEST(Emulator, requestsTheProgramWithADc1AndReportsOnStdout) {
    TempDir dir;
    const fs::path link = dir.file("cnc");
    EmulatorProcess emulator({"--link", link, "--request-after", "200", "--report", "-"});
    ASSERT_TRUE(emulator.wait_ready());
    TerminalPort port(link);
    ASSERT_TRUE(port.is_open());
    // 0x11 is DC1, the XON character, with which a control asks the sender to start.
    EXPECT_EQ(port.read_until_size(1), "\x11");

    emulator.command("quit");
    ASSERT_EQ(emulator.wait_exit(), 0);
    // With "-" the report goes to standard output, after the ready line that was already read.
    const std::string json = emulator.rest_of_stdout();
    EXPECT_EQ(json_number(json, "xons_sent"), 1) << json;
    EXPECT_EQ(json_number(json, "bytes_received"), 0) << json;
    EXPECT_EQ(port.received(), "\x11");  // once only
}

TEST(Emulator, punchesAProgramFramedWithDc2Dc4AndEveryByteValueIntact) {
    TempDir dir;
    const fs::path link = dir.file("cnc");
    const fs::path program_file = dir.file("O2000.nc");
    const fs::path report = dir.file("report.json");
    std::string program;
    // Four rounds of all 256 values make 1024 bytes. They include XON, XOFF, CR, LF and zero,
    // which a terminal line not set to raw mode would swallow or change.
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 256; ++i)
            program += static_cast<char>(i);
    }
    write_file(program_file, program);

    EmulatorProcess emulator({"--link", link, "--baud", "115200", "--frame", "8N1", "--punch",
                              program_file, "--punch-after", "200", "--punch-framing", "dc2dc4",
                              "--exit-after-idle", "300", "--report", report});
    ASSERT_TRUE(emulator.wait_ready());
    TerminalPort port(link);
    ASSERT_TRUE(port.is_open());
    // The program contains 0x12 and 0x14 itself, so the frame can be told apart by position alone:
    // one byte before and one after, 1026 in total.
    const std::string expected = "\x12" + program + "\x14";
    EXPECT_EQ(port.read_until_size(expected.size()), expected);

    // Nothing came from the terminal, but the finished punch lets the idle time end the run.
    ASSERT_EQ(emulator.wait_exit(), 0);
    const std::string json = read_file(report);
    // The count of punched bytes includes the two framing characters.
    EXPECT_EQ(json_number(json, "bytes_punched"), expected.size()) << json;
    EXPECT_EQ(json_string(json, "exit_reason"), "idle") << json;
}

TEST(Emulator, punchCommandObeysTheTerminalsXoff) {
    TempDir dir;
    const fs::path link = dir.file("cnc");
    const fs::path program_file = dir.file("O3000.nc");
    const std::string program = sample_program(100);
    write_file(program_file, program);

    // Some 2400 bytes at 3840 characters a second: the DC3 lands in the middle of the punch.
    EmulatorProcess emulator(
        {"--link", link, "--baud", "38400", "--frame", "8N1", "--punch-framing", "percent"});
    ASSERT_TRUE(emulator.wait_ready());
    TerminalPort port(link);
    ASSERT_TRUE(port.is_open());
    emulator.command("punch " + program_file.string());
    // Waits until the punch is well under way, so that the DC3 stops a running transfer and does
    // not come before it.
    port.read_until_size(200);
    port.write("\x13");
    // A byte or two may already be under way; after that the line must stay silent.
    std::this_thread::sleep_for(100ms);
    // Asking for zero bytes returns what has arrived so far, which gives the count at the moment
    // of the hold.
    const std::size_t at_hold = port.read_until_size(0, 0ms).size();
    // At 3840 characters a second this pause would let some 1900 more through if the hold were
    // ignored.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(port.read_until_size(0, 50ms).size(), at_hold);
    // Without this, a punch that had already finished would pass for one that is being held.
    EXPECT_LT(at_hold, program.size());

    port.write("\x11");
    // The text received must be the whole program without a gap or a repeat at the hold. Percent
    // framing adds nothing here because the program brings its own percent lines.
    EXPECT_EQ(port.read_until_size(program.size(), 10s), program);  // already has % lines
    emulator.command("quit");
    EXPECT_EQ(emulator.wait_exit(), 0);
}

TEST(Emulator, stopsAFloodingTerminalWithDc3AndReleasesItWithDc1) {
    TempDir dir;
    const fs::path link = dir.file("cnc");
    const fs::path report = dir.file("report.json");
    EmulatorProcess emulator({"--link", link, "--baud", "115200", "--frame", "8N1", "--buffer",
                              "64", "--xoff-at", "48", "--xon-at", "16", "--consume", "100",
                              "--report", report});
    ASSERT_TRUE(emulator.wait_ready());
    TerminalPort port(link);
    ASSERT_TRUE(port.is_open());
    // 60 bytes pass the XOFF mark of 48 but fit in the buffer of 64, so a DC3 is due and yet
    // nothing may be lost. Draining to 16 then brings the DC1.
    port.write(std::string(60, 'X'));

    const auto xoff = port.read_until_byte('\x13');
    ASSERT_TRUE(xoff);
    // The search starts from the place of the DC3, so a DC1 sent before it would not be accepted.
    const auto xon = port.read_until_byte('\x11', *xoff);
    ASSERT_TRUE(xon);
    // Exactly one stop and one release: repeated characters around the marks would show here.
    EXPECT_EQ(port.received(), "\x13\x11");

    emulator.command("quit");
    ASSERT_EQ(emulator.wait_exit(), 0);
    const std::string json = read_file(report);
    EXPECT_EQ(json_number(json, "bytes_received"), 60) << json;
    EXPECT_EQ(json_number(json, "xoffs_sent"), 1) << json;
    EXPECT_EQ(json_number(json, "xons_sent"), 1) << json;
    EXPECT_EQ(json_number(json, "overruns"), 0) << json;
    // The whole block was in the pty before the DC3: what came after it is slip.
    const auto slip = json_number(json, "max_slip");
    ASSERT_TRUE(slip) << json;
    EXPECT_GE(*slip, 1) << json;
    EXPECT_LE(*slip, 11) << json;
}

TEST(Emulator, replacesAStaleLinkAndRemovesItOnSigterm) {
    TempDir dir;
    const fs::path link = dir.file("cnc");
    const fs::path report = dir.file("report.json");
    // A link whose target does not exist, as an emulator that was killed would leave it.
    fs::create_symlink("/dev/pts/does-not-exist", link);
    EmulatorProcess emulator({"--link", link, "--report", report});
    ASSERT_TRUE(emulator.wait_ready());
    // rfind with position 0 can match at the very beginning alone, so this tests for a prefix.
    EXPECT_EQ(fs::read_symlink(link).string().rfind("/dev/pts/", 0), 0u);
    // exists follows the link, unlike link_exists above, and so proves that the target is real.
    EXPECT_TRUE(fs::exists(link));  // the new target is there

    emulator.signal(SIGTERM);
    // Being ended by SIGTERM counts as an orderly end: exit status 0, the link removed and the
    // report still written.
    ASSERT_EQ(emulator.wait_exit(), 0);
    EXPECT_FALSE(link_exists(link));
    EXPECT_EQ(json_string(read_file(report), "exit_reason"), "signal");
}

TEST(Emulator, refusesToReplaceARegularFile) {
    TempDir dir;
    const fs::path link = dir.file("cnc");
    write_file(link, "not a link");
    EmulatorProcess emulator({"--link", link});
    // The emulator must give up before it reports ready; a file that is not a link may be
    // someone's data and has to stay as it was.
    EXPECT_FALSE(emulator.wait_ready());
    const auto status = emulator.wait_exit();
    // An empty status would mean that the process had not ended, and it must not be dereferenced
    // below.
    ASSERT_TRUE(status);
    EXPECT_NE(*status, 0);
    EXPECT_EQ(read_file(link), "not a link");
}

TEST(Emulator, endsAfterTheIdleTimeOnceTheTerminalHasSentSomething) {
    TempDir dir;
    const fs::path link = dir.file("cnc");
    const fs::path report = dir.file("report.json");
    // The idle time only starts with the first byte: until then the machine waits.
    EmulatorProcess emulator(
        {"--link", link, "--exit-after-idle", "200", "--timeout", "20", "--report", report});
    ASSERT_TRUE(emulator.wait_ready());
    // Twice the idle time passes in silence. The emulator must still be running, which the empty
    // result of a wait of 0 ms shows.
    std::this_thread::sleep_for(400ms);
    ASSERT_FALSE(emulator.wait_exit(0ms));

    TerminalPort port(link);
    port.write("G0 X0\n");
    // After these 6 bytes the line falls silent again, and now the idle time may end the run. The
    // reason in the report rules out that the timeout did it.
    ASSERT_EQ(emulator.wait_exit(), 0);
    const std::string json = read_file(report);
    EXPECT_EQ(json_string(json, "exit_reason"), "idle") << json;
    EXPECT_EQ(json_number(json, "bytes_received"), 6) << json;
}

}  // namespace
}  // namespace perfora::machine
