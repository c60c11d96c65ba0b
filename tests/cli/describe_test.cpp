// perfora-cli describe, and the Mazatrol side of the transfer commands' checks.
#include <gtest/gtest.h>

#include "cli_run.h"
#include "mazatrol/mazatrol_blocks.h"
#include "support/temp_dir.h"

namespace perfora {
namespace {

using testing::Block;
using testing::TempDir;
using testing::write_file;

using testing::CliRun;

class CliDescribeTest : public ::testing::Test {
  protected:
    // Each command runs on this test's folder, so a test that writes dnc.ini there gets its own
    // formats and ports.
    CliRun cli(const std::vector<std::string>& command) {
        return testing::run_cli_captured(command, dir.path());
    }
    TempDir dir;
};

TEST_F(CliDescribeTest, printsOneLineForEachLineOfTheDescription) {
    // Two programs; the second description holds an 8-bit character (0xB0, the degree sign).
    write_file(
        dir.file("P1.MAZ"),
        std::string(Block("3121")) +
            std::string(Block("1100").put(15, "0064").put(7, "0012").put_hex_text(23, "FLANGE")) +
            std::string(Block("1000")) +
            std::string(Block("1100").put(15, "0065").put_hex_text(23, "45\xb0 CHAMFER")));
    const CliRun r = cli({"describe", dir.file("P1.MAZ").string()});
    EXPECT_EQ(r.code, 0) << r.err;
    // The numbers in the blocks are hexadecimal: 0064 is work number 100, 0065 is 101 and 0012 is
    // 18 blocks. The second program sets no block count and shows 0. The single byte 0xB0 must
    // come out as the two UTF-8 bytes C2 B0.
    EXPECT_EQ(r.out,
              "---------------\nControl: M32\n"
              "---------------\nWork No: 100\nBlocks: 18\nDescription: FLANGE\n"
              "---------------\nWork No: 101\nBlocks: 0\nDescription: 45\xc2\xb0 CHAMFER\n");
    EXPECT_EQ(r.err, "");
}

// A file of the wrong kind and a file that can't be opened both exit with 1 and differ only in the
// message. Leaving the file name out is a usage fault, 2.
TEST_F(CliDescribeTest, aFileThatIsNoMazatrolFileFails) {
    write_file(dir.file("O1.nc"), "%\r\nO1\r\nM30\r\n%\r\n");
    const CliRun r = cli({"describe", dir.file("O1.nc").string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Not a Mazatrol File\n");

    const CliRun missing = cli({"describe", dir.file("none.MAZ").string()});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("Cannot open file"), std::string::npos) << missing.err;
    EXPECT_EQ(cli({"describe"}).code, 2);
}

TEST_F(CliDescribeTest, aMazatrolReceiveNeedsAnOutputFile) {
    // A port that does not exist: nothing is attempted before the check.
    write_file(dir.file("dnc.ini"),
               "[Tapehouse]\nLastMachine=Mazak\nPort1=" + dir.file("none").string() +
                   "\n[Mazak]\nCommPort=1\nFileType=2\n");
    // Code 2 and the hint about -o FILE prove that the refusal came from the argument check and
    // not from the port, which could not have been opened.
    const CliRun r = cli({"receive", "--timeout", "1"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("-o FILE"), std::string::npos) << r.err;
    // The command line is right this time and dnc.ini can be read, so the failure belongs to the
    // work: 1, not 2.
    const CliRun dry = cli({"dry-run", dir.file("dnc.ini").string()});
    EXPECT_EQ(dry.code, 1);
}

}  // namespace
}  // namespace perfora
