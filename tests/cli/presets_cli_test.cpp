// perfora-cli presets and new-format: the presets the program finds beside itself.
#include <gtest/gtest.h>

#include "cli/cli_run.h"
#include "config/ini_file.h"
#include "support/temp_dir.h"

namespace perfora {
namespace {

using testing::run_cli_captured;
using testing::TempDir;

// Checks the preset commands by exit code and exact output, each test in an empty data directory
// of its own. The first reads the list, one preset in full and the answer to an unknown name. The
// second makes formats from presets, reads them back through show-format and dnc.ini, and then
// confirms that refused calls leave that file as it was.
TEST(CliPresets, listAndShowEveryPresetWithItsGradeAndTheCheckNote) {
    TempDir dir;
    const testing::CliRun all = run_cli_captured({"presets"}, dir.path());
    EXPECT_EQ(all.code, 0) << all.err;
    EXPECT_NE(all.out.find("fanuc-i  Fanuc 0i / 16i / 18i / 21i / 30i  [solid]  9600 7E2, XON/XOFF\n"),
              std::string::npos)
        << all.out;
    EXPECT_NE(all.out.find("haas-ngc  Haas NGC  [guess]"), std::string::npos);
    EXPECT_TRUE(all.out.ends_with("Check against the machine: a machine builder may have changed "
                                  "the control's parameters.\n"));

    // Looked up here by its title, though the list above also shows the short name haas-ngc.
    const testing::CliRun one = run_cli_captured({"presets", "Haas NGC"}, dir.path());
    EXPECT_EQ(one.code, 0);
    EXPECT_NE(one.out.find("Grade: guess. No source found"), std::string::npos) << one.out;
    EXPECT_NE(one.out.find("\nSource: "), std::string::npos);
    EXPECT_NE(one.out.find("\nCheck against the machine"), std::string::npos);

    const testing::CliRun unknown = run_cli_captured({"presets", "okuma"}, dir.path());
    EXPECT_EQ(unknown.code, 1);
    EXPECT_EQ(unknown.err, "perfora-cli: no preset okuma ('perfora-cli presets' lists them)\n");
}

TEST(CliPresets, newFormatMakesAFormatForARealPortFromAPreset) {
    TempDir dir;
    const testing::CliRun made =
        run_cli_captured({"new-format", "Lathe 3", "--preset", "heidenhain-tnc4xx", "--port",
                          "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K-if00-port0", "--dir",
                          "/srv/nc"},
                         dir.path());
    // An ASSERT, since everything after it builds on this format.
    ASSERT_EQ(made.code, 0) << made.err;
    EXPECT_NE(made.out.find("Grade: solid"), std::string::npos);
    EXPECT_TRUE(made.out.ends_with(
        "Made Lathe 3: Comm 1 (/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K-if00-port0)\n"))
        << made.out;
    const testing::CliRun shown = run_cli_captured({"show-format", "Lathe 3"}, dir.path());
    // The device path was given without a number, and the format gets Comm 1. The directory gains
    // a closing slash: /srv/nc becomes /srv/nc/.
    for (const char* line : {"CommPort=1\n", "CommBaudRate=9600\n", "CommParity=E\n",
                             "CommDataBits=7\n", "CommStopBits=1\n", "AfterString=<3>\n",
                             "DefaultDir=/srv/nc/\n"})
        EXPECT_NE(shown.out.find(line), std::string::npos) << line << shown.out;

    // A second format on a port number gets no device mapping; a taken name is refused.
    EXPECT_EQ(run_cli_captured({"new-format", "Mill", "--preset", "fanuc-i", "--port", "2"},
                               dir.path())
                  .code,
              0);
    EXPECT_EQ(IniFile(dir.file("dnc.ini")).read_string("Tapehouse", "Port2", "<none>"), "<none>");
    struct Refused {
        std::vector<std::string> args;
        int code;
    };
    // Code 1 stands for a well-formed call that cannot be met, here a taken name or an unknown
    // preset; code 2 for a missing or unusable argument. "lathe 3" collides with "Lathe 3", so
    // names are compared without regard to case.
    const Refused refused[] = {
        {{"new-format", "lathe 3", "--preset", "fanuc-i", "--port", "4"}, 1},
        {{"new-format", "Mill 9", "--preset", "nothing", "--port", "4"}, 1},
        {{"new-format", "Mill 9", "--port", "4"}, 2},
        {{"new-format", "Mill 9", "--preset", "fanuc-i"}, 2},
        {{"new-format", "Mill 9", "--preset", "fanuc-i", "--port", "0"}, 2},
        {{"new-format", "Mill 9", "--preset", "fanuc-i", "--port", "tcp://box"}, 2},
        {{"new-format", "--preset", "fanuc-i", "--port", "4"}, 2},
    };
    // Taken after the two successful calls, so the comparison at the end covers the refused ones
    // alone.
    const std::string before = testing::read_file(dir.file("dnc.ini"));
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.args[1]);
        const testing::CliRun run = run_cli_captured(r.args, dir.path());
        EXPECT_EQ(run.code, r.code) << run.err;
        // Exactly one line end in the error output: a refusal is one line, without a usage text
        // after it.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    EXPECT_EQ(testing::read_file(dir.file("dnc.ini")), before);
}

}  // namespace
}  // namespace perfora
