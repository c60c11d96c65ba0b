// The demo put into a data folder without settings, for the built-in machine emulator.
#include "terminal/demo_setup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "config/ini_file.h"
#include "support/temp_dir.h"

namespace perfora {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Runs the demo's set-up against a fresh temporary data folder and checks what it leaves on disk,
// then the lookups that find the demo and the emulator from the program's path. The set-up test is
// one sequence on one folder: a first set-up, a refusal because settings exist, a failure because
// the source is missing, and a second set-up. Each step builds on the files the one before left,
// so their order matters. The lookup test needs only folders and small files laid out as an
// installed tree and a build tree.
TEST(DemoSetup, theDemosFormatsPointIntoTheDataFolderAndNeverReplaceSettings) {
    TempDir dir;
    const std::string data = dir.folder();
    std::string error;
    ASSERT_TRUE(set_up_demo(PERFORA_DEMO_FOLDER, data, error)) << error;
    IniFile ini(dir.file("dnc.ini"));
    EXPECT_EQ(ini.read_string("Tapehouse", "LastMachine", ""), "Haas VF-2");
    EXPECT_EQ(ini.read_string("Tapehouse", "Port1", ""), demo_link_path(data));
    EXPECT_EQ(ini.read_string("Haas VF-2", "DefaultDir", ""), data + "demo/programs/mill/");
    // No placeholder may be left in the written settings: the demo's paths have to be real ones in
    // this data folder, as DefaultDir above already shows for one format.
    EXPECT_EQ(read_file(dir.file("dnc.ini")).find("@DEMO_DIR@"), std::string::npos);
    EXPECT_EQ(read_file(dir.file("demo/programs/mill/O1001.nc")),
              read_file(std::filesystem::path(PERFORA_DEMO_FOLDER) / "programs/mill/O1001.nc"));
    EXPECT_TRUE(is_demo_line(ini.read_string("Tapehouse", "Port1", ""), data));
    // A real serial device and an unset port both have to be told apart from the demo's own line
    // in this data folder.
    EXPECT_FALSE(is_demo_line("/dev/ttyS0", data));
    EXPECT_FALSE(is_demo_line("", data));

    // Settings there already are the shop's: nothing is written.
    write_file(dir.file("dnc.ini"), "[Mill]\nCommPort=2\n");
    // Changed before the refused call, and checked only after the later set-up that succeeds, so
    // the text has to outlast both.
    write_file(dir.file("demo/programs/mill/O1001.nc"), "changed by the operator\n");
    EXPECT_FALSE(set_up_demo(PERFORA_DEMO_FOLDER, data, error));
    EXPECT_NE(error.find("exists already"), std::string::npos) << error;
    EXPECT_EQ(read_file(dir.file("dnc.ini")), "[Mill]\nCommPort=2\n");

    // A demo that is not there is said to be missing.
    std::filesystem::remove(dir.file("dnc.ini"));
    // dnc.ini was removed just above, so existing settings can't be the reason for this failure.
    EXPECT_FALSE(set_up_demo(dir.file("nothing"), data, error));
    EXPECT_NE(error.find("the demo is missing"), std::string::npos) << error;
    // A failed set-up must leave no dnc.ini behind: the next one would take it for existing
    // settings and refuse.
    EXPECT_FALSE(std::filesystem::exists(dir.file("dnc.ini")));
    // A second demo keeps what the operator made of the first one's programs.
    ASSERT_TRUE(set_up_demo(PERFORA_DEMO_FOLDER, data, error)) << error;
    EXPECT_EQ(read_file(dir.file("demo/programs/mill/O1001.nc")), "changed by the operator\n");
}

TEST(DemoSetup, theDemoAndTheEmulatorAreFoundBesideTheProgramOrInItsFolder) {
    TempDir dir;
    namespace fs = std::filesystem;
    fs::create_directories(dir.file("usr/bin"));
    fs::create_directories(dir.file("usr/share/perfora/demo"));
    fs::create_directories(dir.file("build/tools"));
    fs::create_directories(dir.file("build/share/perfora/demo"));
    // The demo folders exist by now but hold no dnc.ini, and a folder without it does not count as
    // a demo.
    EXPECT_TRUE(find_demo_folder(dir.file("usr/bin/perfora")).empty());
    EXPECT_TRUE(find_emulator(dir.file("usr/bin/perfora")).empty());
    write_file(dir.file("usr/share/perfora/demo/dnc.ini"), "");
    write_file(dir.file("build/share/perfora/demo/dnc.ini"), "");
    write_file(dir.file("usr/bin/perfora-machine"), "");
    write_file(dir.file("build/tools/perfora-machine"), "");
    // Not executable: not an emulator to start.
    EXPECT_TRUE(find_emulator(dir.file("usr/bin/perfora")).empty());
    ::chmod(dir.file("usr/bin/perfora-machine").c_str(), 0755);
    ::chmod(dir.file("build/tools/perfora-machine").c_str(), 0755);
    // The program file itself is never created here: the lookups work from its path alone. From
    // usr/bin/perfora the demo is in share one folder up, from build/perfora in share right beside
    // the program.
    EXPECT_EQ(find_demo_folder(dir.file("usr/bin/perfora")), dir.file("usr/share/perfora/demo"));
    EXPECT_EQ(find_demo_folder(dir.file("build/perfora")), dir.file("build/share/perfora/demo"));
    EXPECT_EQ(find_emulator(dir.file("usr/bin/perfora")), dir.file("usr/bin/perfora-machine"));
    // In the build tree the emulator is found in the tools folder below the program's, not next to
    // the program.
    EXPECT_EQ(find_emulator(dir.file("build/perfora")), dir.file("build/tools/perfora-machine"));
}

}  // namespace
}  // namespace perfora
