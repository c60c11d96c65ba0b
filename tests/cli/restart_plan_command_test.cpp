// perfora-cli restart-plan: the set-up block a restart at a line would send.
#include <gtest/gtest.h>

#include "cli_run.h"
#include "support/temp_dir.h"

namespace perfora {
namespace {

using testing::CliRun;
using testing::TempDir;
using testing::write_file;

class CliRestartPlanTest : public ::testing::Test {
  protected:
    CliRun cli(const std::vector<std::string>& command) {
        return testing::run_cli_captured(command, dir.path());
    }
    TempDir dir;
};

TEST_F(CliRestartPlanTest, printsTheBlockThatWouldGoBeforeTheLine) {
    write_file(dir.file("O10.NC"),
               "%\r\nO10\r\nG21\r\nT1 M6\r\nG0 G90 G54 S900 M3\r\nG43 H1 Z5. M8\r\nG1 Z-1 F80\r\n"
               "T2 M6 (DRILL)\r\nM30\r\n%\r\n");
    // The format's machine type and retract; without them the block says what it assumed.
    write_file(dir.file("dnc.ini"),
               "[Tapehouse]\nLastMachine=Mill\n[Mill]\nMachineType=mill\n"
               "RestartRetract=G53 G0 Z0\n[Lathe]\nMachineType=Lathe B\n");
    const CliRun r = cli({"restart-plan", dir.file("O10.NC").string(), "--line", "8"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "%\nO10\n(SET-UP FOR LINE 8)\nG21\nG53 G0 Z0\nG90 G54 G49\nS900 M3\nM8\nG1 F80\n");
    EXPECT_EQ(r.err, "");
    const CliRun lathe =
        cli({"restart-plan", dir.file("O10.NC").string(), "--line", "8", "--format", "Lathe"});
    EXPECT_NE(lathe.out.find("(CHECK: NO RETRACT SET FOR THIS MACHINE"), std::string::npos);
    EXPECT_EQ(lathe.out.find("MACHINE TYPE NOT SET"), std::string::npos) << lathe.out;
    const CliRun unset = cli({"restart-plan", dir.file("O10.NC").string(), "--line", "8",
                              "--format", "Other", "--machine", "Lathe A"});
    EXPECT_EQ(unset.out.find("MACHINE TYPE NOT SET"), std::string::npos) << unset.out;
    const CliRun guessed =
        cli({"restart-plan", dir.file("O10.NC").string(), "--line", "8", "--format", "Other"});
    EXPECT_NE(guessed.out.find("(CHECK: MACHINE TYPE NOT SET IN THE FORMAT: READ AS MILL)"),
              std::string::npos);
}

TEST_F(CliRestartPlanTest, aLineItCannotRestartOrABadCommandSaysWhy) {
    write_file(dir.file("O11.NC"), "T1 M6\nG81 X1 Z-2 R1 F50\nX2\nG80\n");
    const struct {
        std::vector<std::string> args;
        int code;
        std::string err;
    } cases[] = {
        {{"--line", "3"},
         1,
         "perfora-cli: Line 3 is inside a canned cycle (G81): restart at the cycle's first line "
         "or after it\n"},
        {{"--line", "9"}, 1, "perfora-cli: Line 9 is not in the program (1 to 4)\n"},
        {{"--line", "x"}, 2, "perfora-cli: --line needs a line number from 1\n"},
        {{}, 2, "perfora-cli: --line needs a line number from 1\n"},
        {{"--line", "2", "--machine", "Drill"},
         2,
         "perfora-cli: --machine needs Mill, \"Lathe A\", \"Lathe B\" or \"Lathe C\"\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"restart-plan", dir.file("O11.NC").string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun r = cli(args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    const CliRun missing = cli({"restart-plan", dir.file("none.NC").string(), "--line", "1"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("none.NC"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace perfora
