// perfora-cli restart-plan: the set-up block a restart at a line would send.
#include <gtest/gtest.h>

#include "cli_run.h"
#include "support/temp_dir.h"
#include "terminal/restart_plan.h"
#include "text/text_buffer.h"

namespace perfora {
namespace {

using testing::CliRun;
using testing::TempDir;
using testing::write_file;

// What the command printed when it loaded the whole file into memory before planning.
CliRun plan_of_the_loaded_file(const std::filesystem::path& path, int line) {
    TextBuffer text;
    text.load_file(path.string());
    // The planner gets a line count and a function that fetches one line, not the text itself. The
    // function holds a reference to text, so the buffer has to stay alive until plan_restart
    // returns.
    const RestartPlan plan =
        plan_restart({text.line_count(), [&text](int n) { return text.line(n); }}, line);
    // A refusal is put in the form the command gives it: exit code 1, nothing on standard output,
    // and the reason on standard error behind the program's name. The comparison further down is
    // exact, so the prefix and the final line end count too.
    if (plan.refused()) return {1, "", "perfora-cli: " + plan.refusal + "\n"};
    std::string out;
    for (const auto& l : plan.block())
        out += l + "\n";
    return {0, out, ""};
}

// Correct for ASCII only: each character becomes its own byte and a zero byte, low byte first,
// after the FF FE mark. "%" comes out as 25 00.
std::string utf16le(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    // The braces build a string of exactly two characters. A "\0" literal appended in its place
    // would count as an empty C string and drop the zero byte.
    for (char c : ascii)
        out += std::string{c, '\0'};
    return out;
}

class CliRestartPlanTest : public ::testing::Test {
  protected:
    // The test's own folder serves as the data folder, so the command reads the dnc.ini a test
    // writes there, and finds no format at all when the test writes none.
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
    // No --format is given, so LastMachine picks Mill, whose RestartRetract appears in the block
    // as its own line.
    const CliRun r = cli({"restart-plan", dir.file("O10.NC").string(), "--line", "8"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "%\nO10\n(SET-UP FOR LINE 8)\nG21\nG53 G0 Z0\nG90 G54 G49\nS900 M3\nM8\nG1 F80\n");
    EXPECT_EQ(r.err, "");
    // Lathe has a machine type but no retract, so only the retract is flagged for checking.
    const CliRun lathe =
        cli({"restart-plan", dir.file("O10.NC").string(), "--line", "8", "--format", "Lathe"});
    EXPECT_NE(lathe.out.find("(CHECK: NO RETRACT SET FOR THIS MACHINE"), std::string::npos);
    EXPECT_EQ(lathe.out.find("MACHINE TYPE NOT SET"), std::string::npos) << lathe.out;
    // No section is called Other, but --machine supplies the type, and that is enough to silence
    // the remark about it.
    const CliRun unset = cli({"restart-plan", dir.file("O10.NC").string(), "--line", "8",
                              "--format", "Other", "--machine", "Lathe A"});
    EXPECT_EQ(unset.out.find("MACHINE TYPE NOT SET"), std::string::npos) << unset.out;
    // With neither a section nor --machine the planner falls back to a mill, and the block has to
    // say so.
    const CliRun guessed =
        cli({"restart-plan", dir.file("O10.NC").string(), "--line", "8", "--format", "Other"});
    EXPECT_NE(guessed.out.find("(CHECK: MACHINE TYPE NOT SET IN THE FORMAT: READ AS MILL)"),
              std::string::npos);
}

// The file is read from disk as the planner goes: every line of each program plans as it did
// from the whole file in memory, and one past the end is refused with the same count.
TEST_F(CliRestartPlanTest, readingTheFileAsItGoesPlansAsLoadingItWholeDid) {
    std::string long_header = "%\r\nO5 (LONG)\r\n";
    for (int n = 1; n <= 45; ++n)
        long_header += "G0 X" + std::to_string(n) + " (SAFE)\r\n";
    long_header += "T1 M6\r\nG1 X1 F100\r\nT2 M6\r\n";
    const struct {
        const char* name;
        std::string bytes;
    } programs[] = {
        {"mill with a canned cycle",
         "%\r\nO10\r\nG21\r\nT1 M6\r\nG0 G90 G54 S900 M3\r\nG43 H1 Z5. M8\r\nG1 Z-1 F80\r\n"
         "T2 M6 (DRILL)\r\nG81 X1 Z-2 R1 F50\r\nX2\r\nG80\r\nM30\r\n%\r\n"},
        {"lathe, LF and lone CR, no end after the last line",
         "O2001\nG18 G99\rT0101 (OD ROUGH)\nG96 S200 M3\nG1 X20 F.2\nT0303\nG3 X10 Z-5 R5\n"
         "X12 Z-6\rM30"},
        {"a header that is really program", long_header},
        {"Windows-1252 comments and blank lines",
         "%\r\n(R\xC4UMEN)\r\n\r\nT5 M06 (\xD8 12)\r\n\r\nS800 M3\r\nG1 X1 F200\r\nT6 M06\r\n"},
        {"UTF-8 with its mark", "\xEF\xBB\xBF%\r\nO7 (\xC3\x84)\r\nT1 M6\r\nG1 X1 F9\r\nT2 M6\r\n"},
        {"UTF-16, loaded whole", utf16le("%\r\nT1 M6\r\nS500 M3\r\nG1 X1 F9\r\nT2 M6\r\n")},
        {"empty", ""},
    };
    for (const auto& program : programs) {
        SCOPED_TRACE(program.name);
        const auto path = dir.file("P.NC");
        write_file(path, program.bytes);
        TextBuffer text;
        text.load_file(path.string());
        // The bound is one more than the line count on purpose: the last round asks for a line
        // that does not exist and compares the refusals.
        for (int line = 1; line <= text.line_count() + 1; ++line) {
            SCOPED_TRACE(line);
            // No dnc.ini is written in this test, so the command has no machine type or retract
            // from a format, just as the reference passes none to plan_restart.
            const CliRun expected = plan_of_the_loaded_file(path, line);
            const CliRun r = cli({"restart-plan", path.string(), "--line", std::to_string(line)});
            EXPECT_EQ(r.code, expected.code);
            EXPECT_EQ(r.out, expected.out);
            EXPECT_EQ(r.err, expected.err);
        }
    }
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
    // Only the file's name is looked for, since the rest of the message is not fixed by this test.
    const CliRun missing = cli({"restart-plan", dir.file("none.NC").string(), "--line", "1"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("none.NC"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace perfora
