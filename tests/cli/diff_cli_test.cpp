// perfora-cli diff and revisions: what they print and the exit codes a script reads.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>
#include <sstream>

#include "cli_run.h"
#include "support/temp_dir.h"

namespace perfora {
namespace {

using testing::CliRun;
using testing::TempDir;
using testing::write_file;

class CliDiffTest : public ::testing::Test {
  protected:
    CliDiffTest() {
        write_file(dir.file("O1.NC"), "%\r\nO1\r\nG0 X1\r\nG1 Z-2\r\nM30\r\n%\r\n");
        write_file(dir.file("O1.rev2.NC"), "%\r\nO1\r\nG0 X2\r\nG1 Z-2\r\nM30\r\n%\r\n");
    }
    // Runs in the test's folder, so files are named without a path and come back that way in the
    // output.
    CliRun cli(const std::vector<std::string>& command) {
        return testing::run_cli_captured(command, dir.path() / "data", dir.path());
    }
    TempDir dir;
};

TEST_F(CliDiffTest, printsAUnifiedDiffAndSaysByItsExitCodeWhetherTheFilesDiffer) {
    CliRun r = cli({"diff", "-U", "1", "O1.NC", "O1.rev2.NC"});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.out,
              "--- O1.NC\n+++ O1.rev2.NC\n"
              "@@ -2,3 +2,3 @@\n"
              " O1\r\n-G0 X1\r\n+G0 X2\r\n G1 Z-2\r\n");
    EXPECT_EQ(r.err, "");

    r = cli({"diff", "O1.NC", "O1.NC"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "");
}

// The second file ends its lines with LF and has a space after X1, so all six lines differ. The CR
// before an LF counts as trailing space, and ignoring it leaves no difference.
TEST_F(CliDiffTest, lineEndsCountUnlessTrailingSpaceIsIgnored) {
    write_file(dir.file("LF.NC"), "%\nO1\nG0 X1 \nG1 Z-2\nM30\n%\n");
    CliRun r = cli({"diff", "O1.NC", "LF.NC"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("@@ -1,6 +1,6 @@\n-%\r\n"), std::string::npos) << r.out;

    r = cli({"diff", "--ignore-trailing-space", "O1.NC", "LF.NC"});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, "");
}

// Code 2 keeps failures apart from the 1 of files that differ.
TEST_F(CliDiffTest, aFileThatCannotBeReadOrACommandLineAmissIsExitCode2) {
    struct Row {
        std::vector<std::string> args;
        const char* said;
    };
    const Row rows[] = {
        {{"diff", "O1.NC", "MISSING.NC"}, "Cannot open file \"MISSING.NC\". No such file"},
        {{"diff", "data", "O1.NC"}, "Is a directory"},
        {{"diff", "PIPE", "O1.NC"}, "Not a regular file"},
        {{"diff", "O1.NC"}, "missing argument: NEW"},
        {{"diff", "O1.NC", "O1.NC", "O2.NC"}, "unexpected argument: O2.NC"},
        {{"diff", "-U", "-1", "O1.NC", "O1.NC"}, "-U needs a number of lines from 0"},
        {{"diff", "--side-by-side", "O1.NC", "O1.NC"}, "unknown option: --side-by-side"},
    };
    std::filesystem::create_directories(dir.file("data"));
    // Opening a FIFO to read can wait without end for a writer, so the command has to refuse it by
    // its kind.
    ASSERT_EQ(::mkfifo(dir.file("PIPE").c_str(), 0600), 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.said);
        const CliRun r = cli(row.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(row.said), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// Asked about revision 2, the command lists the whole family, with O1.NC as revision 1.
TEST_F(CliDiffTest, revisionsListsTheFileAndItsRevisionsOldestFirst) {
    write_file(dir.file("O1.rev3.NC"), "%\r\n");
    const CliRun r = cli({"revisions", "O1.rev2.NC"});
    EXPECT_EQ(r.code, 0) << r.err;
    // The time is checked for its form alone and not captured, because it changes from run to run;
    // the groups are revision, size and name.
    const std::regex row(R"( +(\d+) +(\d+)  \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z  (\S+))");
    std::vector<std::string> rows;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, row)) << line;
        rows.push_back(m[1].str() + " " + m[2].str() + " " + m[3].str());
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"1 30 O1.NC", "2 30 O1.rev2.NC", "3 3 O1.rev3.NC"}));

    const CliRun none = cli({"revisions", "O7.NC"});
    EXPECT_EQ(none.code, 1);
    EXPECT_NE(none.err.find("O7.NC"), std::string::npos);
}

}  // namespace
}  // namespace perfora
