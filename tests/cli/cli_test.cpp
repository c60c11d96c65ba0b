/*
 * Runs the command line with given arguments and checks its exit code and what it prints. The
 * tests call it in this process through run(), except for one that starts the built program from a
 * shell to see its real exit code. Tests that need formats, programs or scripts write them into
 * the fixture's folder first and then name that folder with --data-dir. Exit code 0 stands for
 * done, 1 for work that failed and 2 for a bad command line.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <sstream>

#include "cli/cli_app.h"
#include "cli_run.h"
#include "product_version.h"
#include "support/temp_dir.h"

namespace perfora {
namespace {

using testing::TempDir;
using testing::write_file;

using testing::CliRun;

// Adds no data folder, so a test that depends on its own has to name it in `args`.
CliRun run(const std::vector<std::string>& args) {
    return testing::run_cli_captured(args);
}

// The exit code is 0 even for an expression that cannot be worked out; the second number printed
// tells the cases apart, such as 5 for 10/0 and 1 for 1/3.
TEST(CliEval, printsTheValueAndTheStatus) {
    struct Case {
        std::vector<std::string> args;
        const char* expected;
    };
    // The arguments after eval form one expression, so 1, + and 2 give 3 just as "1 + 2" does. -3
    // is read as a number and not as an option, 0*-1 prints no minus sign, and after -- even
    // --help is an expression.
    const Case cases[] = {
        {{"eval", "2+3*4"}, "14 1\n"},
        {{"eval", "1 + 2"}, "3 1\n"},
        {{"eval", "1", "+", "2"}, "3 1\n"},
        {{"eval", "-3"}, "-3 1\n"},
        {{"eval", "0*-1"}, "0 1\n"},
        {{"eval", "SIN(30)"}, "0.49999999999986 1\n"},
        {{"eval", "1/3"}, "0.333333333333333 1\n"},
        {{"eval", "10/0"}, "0 5\n"},
        {{"eval", "2(3)"}, "0 0\n"},
        {{"eval", "   "}, "0 9\n"},
        {{"eval", "--", "--help"}, "0 0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const CliRun r = run(c.args);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, c.expected);
        EXPECT_EQ(r.err, "");
    }
}

TEST(CliUsage, badCommandLinesGiveOneLineOnStderrAndExitTwo) {
    // These fail in different places: no command, an unknown one, an argument too few or too many,
    // an option without its value and an option the program does not know.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"eval"},
        {"show-format"},
        {"show-format", "Mill", "Lathe"},
        {"formats", "extra"},
        {"--data-dir"},
        {"--colour", "formats"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.empty() ? "(none)" : args[0]);
        const CliRun r = run(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with("perfora-cli: "));
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
    }
}

TEST(CliUsage, helpIsOfferedForTheProgramAndEachCommand) {
    const CliRun all = run({"--help"});
    EXPECT_EQ(all.code, 0);
    for (const char* command : {"formats", "show-format NAME", "eval EXPR"}) {
        EXPECT_NE(all.out.find(command), std::string::npos) << command;
    }
    // Asked after the command, help wins over the missing NAME: show-format alone exits with 2,
    // with --help it exits with 0.
    const CliRun one = run({"show-format", "--help"});
    EXPECT_EQ(one.code, 0);
    EXPECT_TRUE(one.out.starts_with("Usage: perfora-cli [--data-dir DIR] show-format NAME\n"));
}

TEST(CliUsage, versionNamesTheProgramAndItsBuild) {
    // The first line is what a packager's tools read as the version.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--version"}, {"--data-dir", "/nonexistent", "--version"}}) {
        const CliRun r = run(args);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, std::string{"perfora-cli "} + build::kFileVersion + "\n");
        EXPECT_EQ(r.err, "");
    }
    // A command's own arguments are its own.
    EXPECT_EQ(run({"formats", "--version"}).code, 2);
}

TEST(CliUsage, helpListsTheProgramsOwnOptions) {
    const CliRun all = run({"--help"});
    // The newline and two spaces in front pin each option to the start of a line, so a mention
    // inside a sentence does not count.
    for (const char* option : {"\n  --data-dir DIR ", "\n  -h, --help ", "\n  --version "}) {
        EXPECT_NE(all.out.find(option), std::string::npos) << option;
    }
}

class CliFormatsTest : public ::testing::Test {
  protected:
    TempDir dir;
};

// The sections Tapehouse and Dirs are in the file but are not formats, so they must not be listed.
// Without a dnc.ini the list still has one name, Default; that run also covers the --data-dir=DIR
// spelling.
TEST_F(CliFormatsTest, formatsListsTheNamesInFileOrder) {
    write_file(dir.file("dnc.ini"),
               "[Tapehouse]\nLastMachine=Okuma\n[Haas VF-2]\n[Dirs]\nDir0=a,/nc\n[Okuma LB3000]\n");
    const CliRun r = run({"--data-dir", dir.path().string(), "formats"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "Haas VF-2\nOkuma LB3000\n");

    std::filesystem::remove(dir.file("dnc.ini"));
    EXPECT_EQ(run({"--data-dir=" + dir.path().string(), "formats"}).out, "Default\n");
}

// Several written values change on loading: the folder gains a slash, ODD becomes O, 9 data bits
// become 7, nc becomes .nc, 7 seconds become 2, UseSubprograms=1 becomes 0 and the script's name
// gains the data folder. Keys left out of the section are printed too, such as CommStopBits=2. The
// file holds no LastMachine, so finding none afterwards shows that the run did not add one.
TEST_F(CliFormatsTest, showFormatPrintsEveryKeyAsTheLoadLeavesIt) {
    write_file(dir.file("dnc.ini"),
               "[Tapehouse]\nAutoKeyboard=0\n[Mill]\nDefaultDir=/srv/nc\nCommPort=3\n"
               "CommBaudRate=9600\nCommParity=ODD\nCommDataBits=9\nDefaultExt=nc\n"
               "AutoReceiveSeconds=7\nSendEvent=start.lua\nUseSubprograms=1\n");
    const CliRun r = run({"--data-dir", dir.path().string(), "show-format", "Mill"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out,
              "DefaultDir=/srv/nc/\nCommPort=3\nCommBaudRate=9600\nCommHandshake=0\nPunchWait=0\n"
              "CommParity=O\nCommDataBits=7\nCommStopBits=2\nWaitForSignal=1\nSelectStart=0\n"
              "DefaultExt=.nc\nFilterFiles=0\nUseSubprograms=0\nUseLOOP=0\n"
              "AfterReceiveTimer=0\nAutoReceiveSeconds=2\nStripBlankLines=0\nAfterString=\n"
              "FileType=0\nInputFilter=\nOutputFilter=\nSendEvent=" +
                  dir.folder() + "start.lua\nReceiveEvent=\nAutoKeyboard=0\n");
    // Reading a format never writes dnc.ini.
    EXPECT_EQ(testing::read_file(dir.file("dnc.ini")).find("LastMachine"), std::string::npos);
}

TEST_F(CliFormatsTest, theProgramExitsWithTheCommandsCode) {
    const auto exit_code = [](const std::string& command) {
        // std::system() gives a wait status, not an exit code. A shell ended by a signal becomes
        // -1, which matches no expected value.
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    const std::string cli = PERFORA_CLI_PATH;
    EXPECT_EQ(exit_code(cli + " eval '2+2' >/dev/null"), 0);
    EXPECT_EQ(exit_code(cli + " nonsense 2>/dev/null"), 2);
    // A pipeline's status is that of its last command, so the 0 here is grep's: it found a line
    // that is exactly Default.
    EXPECT_EQ(exit_code("PERFORA_DATA_DIR=" + dir.path().string() + " " + cli +
                        " formats | grep -qx Default"),
              0);
}

}  // namespace
}  // namespace perfora

namespace perfora {
namespace {

// LastMachine picks Lathe, so the empty line is dropped, the bare LF after G0X1 goes out as CR LF
// and <13><10> becomes those two bytes. $A%B gets eight NUL bytes before its percent sign.
TEST_F(CliFormatsTest, dryRunWritesTheExactBytesOfASend) {
    write_file(dir.file("dnc.ini"),
               "[Tapehouse]\nLastMachine=Lathe\n[Lathe]\nAfterString=M30<13><10>\n"
               "StripBlankLines=1\nPunchWait=100\n[Router]\nCommHandshake=4\nAfterString=%\n");
    write_file(dir.file("p.nc"), "%\r\n$A%B\r\n\r\nG0X1\n");
    const std::string nul8(8, '\0');

    CliRun r = run({"--data-dir", dir.path().string(), "dry-run", dir.file("p.nc").string()});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "%\r\n$A" + nul8 + "%B\r\nG0X1\r\nM30\r\n");

    // Another format, into a file: mode 4 never sends the after-file string.
    r = run({"--data-dir", dir.path().string(), "dry-run", "--format", "Router", "-o",
             dir.file("out.bin").string(), dir.file("p.nc").string()});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "");
    // Router does not strip blank lines, so the empty line stays; the NUL bytes are there without
    // a PunchWait too.
    EXPECT_EQ(testing::read_file(dir.file("out.bin")), "%\r\n$A" + nul8 + "%B\r\n\r\nG0X1\r\n");
}

// Start lines count from 1, so 0 and -2 are refused, and 3x is refused rather than read as 3.
TEST_F(CliFormatsTest, transferCommandsCheckTheirArguments) {
    const std::vector<std::vector<std::string>> cases = {
        {"send"},
        {"send", "--start-line", "0", "x.nc"},
        {"send", "--timeout", "soon", "x.nc"},
        {"receive", "extra"},
        {"send", "--start-line", "-2", "x.nc"},
        {"dry-run", "--start-line", "0", "x.nc"},
        {"dry-run", "--start-line", "3x", "x.nc"},
        {"dry-run", "--format"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.size());
        EXPECT_EQ(run(args).code, 2);
    }
    // A program that cannot be read is an error, not a usage fault.
    const CliRun missing =
        run({"--data-dir", dir.path().string(), "dry-run", dir.file("nowhere.nc").string()});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("nowhere.nc"), std::string::npos);
}

}  // namespace
}  // namespace perfora

namespace perfora {
namespace {

// F100 times 0.8 goes out as F80. with its decimal point. The second line has no F word; the
// script tests for -9999.9999 and leaves such a line as it is.
TEST_F(CliFormatsTest, dryRunRunsTheFormatsOutputFilter) {
    write_file(
        dir.file("feed.lua"),
        "local f = GetValue_S('F', GetIOLine())\n"
        "if f ~= -9999.9999 then SetIOLine(ChangeV_S('F', f, f * 0.8, 1, GetIOLine())) end\n");
    write_file(dir.file("dnc.ini"), "[Tapehouse]\nLastMachine=Mill\n[Mill]\nOutputFilter=" +
                                        dir.file("feed.lua").string() + "\n");
    write_file(dir.file("p.nc"), "G1X10F100\r\nG1X20\r\n");
    const CliRun r = run({"--data-dir", dir.path().string(), "dry-run", dir.file("p.nc").string()});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "G1X10F80.\r\nG1X20\r\n");
}

// The unfiltered program must not go out in place of the filtered one: stdout stays empty and the
// exit code is 1.
TEST_F(CliFormatsTest, aFilterThatCannotBeLoadedSendsNothingAndFails) {
    write_file(dir.file("broken.lua"), "this is not lua (\n");
    write_file(dir.file("dnc.ini"), "[Tapehouse]\nLastMachine=Mill\n[Mill]\nOutputFilter=" +
                                        dir.file("broken.lua").string() + "\n");
    write_file(dir.file("p.nc"), "G1X10F100\r\n");
    const CliRun r = run({"--data-dir", dir.path().string(), "dry-run", dir.file("p.nc").string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Output Filter Not Loaded: Nothing Sent"), std::string::npos) << r.err;
}

TEST_F(CliFormatsTest, runScriptPrintsTheEditorAfterTheScript) {
    write_file(dir.file("renumber.lua"),
               "for n = 1, LineCount() do SetLine(n, 'N' .. (n * 10) .. ' ' .. GetLine(n)) end\n");
    write_file(dir.file("p.nc"), "G0X0\r\nG1X5\r\n");
    const CliRun r = run({"--data-dir", dir.path().string(), "run-script", "--editor",
                          dir.file("p.nc").string(), dir.file("renumber.lua").string()});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "N10 G0X0\r\nN20 G1X5\r\n");

    write_file(dir.file("bad.lua"), "GetLine(99)\n");
    const CliRun bad = run({"--data-dir", dir.path().string(), "run-script", "--editor",
                            dir.file("p.nc").string(), dir.file("bad.lua").string()});
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("out of bounds"), std::string::npos) << bad.err;
}

}  // namespace
}  // namespace perfora

namespace perfora {
namespace {

TEST_F(CliFormatsTest, dryRunFromAStartLineSendsTheRestAndTheAfterFileString) {
    write_file(dir.file("dnc.ini"),
               "[Tapehouse]\nLastMachine=Lathe\n[Lathe]\nAfterString=M30<13><10>\n"
               "[Router]\nCommHandshake=4\nAfterString=%\n");
    std::vector<std::string> lines;
    std::string program;
    for (int n = 1; n <= 8; ++n) {
        lines.push_back("N" + std::to_string(n * 10) + " G01 X" + std::to_string(n));
        program += lines.back() + "\r\n";
    }
    write_file(dir.file("p.nc"), program);
    // The text expected from the 1-based line `first` on: from(7) is the lines N70 and N80 with
    // their line ends.
    const auto from = [&](int first) {
        std::string out;
        for (int n = first; n <= 8; ++n)
            out += lines[n - 1] + "\r\n";
        return out;
    };
    struct Case {
        const char* format;
        const char* start_line;
        std::string expected;
    };
    const Case cases[] = {
        {"Lathe", "1", from(1) + "M30\r\n"},
        {"Lathe", "3", from(3) + "M30\r\n"},
        {"Lathe", "8", from(8) + "M30\r\n"},
        // Beyond the last line nothing of the program goes, only what follows it.
        {"Lathe", "9", "M30\r\n"},
        {"Lathe", "99", "M30\r\n"},
        // Mode 4 sends no after-file string: nothing at all.
        {"Router", "99", ""},
        {"Router", "7", from(7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string{c.format} + " from line " + c.start_line);
        const CliRun r = run({"--data-dir", dir.path().string(), "dry-run", "--format", c.format,
                              "--start-line", c.start_line, dir.file("p.nc").string()});
        // A start line past the end is not an error, even when nothing at all is sent.
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, c.expected);
    }
}

}  // namespace
}  // namespace perfora
