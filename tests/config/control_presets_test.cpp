// The machine-control presets: the file as it ships, how a row is read, and a new format made
// from one.
#include "config/control_presets.h"

#include <gtest/gtest.h>

#include <map>

#include "config/machine_format_store.h"
#include "config/settings_model.h"
#include "support/recording_format_host.h"
#include "support/temp_dir.h"

namespace perfora {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(ControlPresets, theShippedFileGradesEveryPresetAndNamesItsSources) {
    const auto presets = read_control_presets(PERFORA_CONTROL_PRESETS);
    // Restated here, not read from the file: a grade raised in the file without its sources
    // changing has to be noticed.
    const std::map<std::string, std::string> grades = {
        {"fanuc-i", "solid"},           {"fanuc-0", "partial"},
        {"haas-classic", "partial"},    {"haas-ngc", "guess"},
        {"mazak-m32", "partial"},       {"heidenhain-tnc4xx", "solid"},
        {"heidenhain-tnc6xx", "partial"}, {"siemens-840d", "guess"},
        {"siemens-system3-8", "partial"}, {"mitsubishi-m3-m50", "partial"},
        {"mitsubishi-m60", "partial"},  {"fagor-8055", "guess"},
        {"fagor-800t", "partial"},
    };
    // Together with the lookup in the loop, this makes a preset added to the file fail the test
    // until its grade is entered above.
    ASSERT_EQ(presets.size(), grades.size());
    const auto& baud_rates = SettingsModel::baud_rate_items();
    for (const ControlPreset& p : presets) {
        SCOPED_TRACE(p.id);
        // Has to stop the test, not just note a failure: the at() on the next line throws for an
        // id that is not in the table.
        ASSERT_TRUE(grades.contains(p.id));
        EXPECT_EQ(p.grade, grades.at(p.id));
        // A row without a Name shows its id instead, so equal strings here mean that the name was
        // forgotten.
        EXPECT_NE(p.name, p.id);
        EXPECT_FALSE(p.sources.empty());
        // Anything short of solid says what is weak about it.
        if (p.grade != "solid") EXPECT_FALSE(p.grade_note.empty());
        // Every line setting is one the panel can show and the port can take.
        EXPECT_NE(std::find(baud_rates.begin(), baud_rates.end(), p.format_value("CommBaudRate")),
                  baud_rates.end());
        // Settings are kept as the text of the file, so they are compared as strings, not as
        // numbers.
        EXPECT_TRUE(p.format_value("CommDataBits") == "7" || p.format_value("CommDataBits") == "8");
        EXPECT_TRUE(p.format_value("CommParity") == "E" || p.format_value("CommParity") == "N");
        EXPECT_TRUE(p.format_value("CommStopBits") == "1" || p.format_value("CommStopBits") == "2");
        EXPECT_TRUE(p.format_value("CommHandshake") == "0" ||
                    p.format_value("CommHandshake") == "4");
        const auto lines = describe_control_preset(p);
        // Searching backwards from position 0 can match only at the start of the line, so this
        // tests a prefix; a note may follow the grade.
        EXPECT_EQ(lines[1].rfind("Grade: " + p.grade, 0), 0u) << lines[1];
        EXPECT_EQ(lines.back(), kCheckAgainstTheMachine);
    }
}

TEST(ControlPresets, aRowIsTrustedNoFurtherThanItsFileSays) {
    TempDir dir;
    // Four rows, each with a different flaw or none: complete but with keys that are not a
    // control's, graded without a source, graded with an unknown word, and empty.
    write_file(dir.file("p.ini"),
               "; a comment\n"
               "[good]\nName=Good Control\nGrade=Solid\nCommBaudRate=9600\nSource1=manual\n"
               // A shop's port, folder and scripts are never a control's to set.
               "CommPort=3\nDefaultDir=/srv\nOutputFilter=x.lua\n"
               "[no-source]\nName=Unsourced\nGrade=solid\nCommBaudRate=4800\n"
               "[odd-grade]\nGrade=certain\nSource1=a forum\n"
               "[blank]\n");
    const auto presets = read_control_presets(dir.file("p.ini"));
    // A section without a single key still counts as a preset.
    ASSERT_EQ(presets.size(), 4u);
    // The file says "Solid"; grades are brought to lower case when read.
    EXPECT_EQ(presets[0].grade, "solid");
    // Only the baud rate is left. The port, the folder and the filter are dropped, and Name, Grade
    // and Source1 do not count as format values either.
    EXPECT_EQ(presets[0].format_values,
              (std::vector<std::pair<std::string, std::string>>{{"CommBaudRate", "9600"}}));
    // The row claims "solid" but names no source, so its claim is lowered.
    EXPECT_EQ(presets[1].grade, "guess");
    // This row does have a source; it is the unknown word "certain" that makes it a guess.
    EXPECT_EQ(presets[2].grade, "guess");
    EXPECT_EQ(presets[3].name, "blank");
    EXPECT_EQ(presets[3].grade, "guess");
    EXPECT_NE(std::find(describe_control_preset(presets[3]).begin(),
                        describe_control_preset(presets[3]).end(), "Source: none"),
              describe_control_preset(presets[3]).end());

    // The id matches in any letter case. The result points into the vector, so it is good only as
    // long as presets is alive and unchanged.
    EXPECT_EQ(find_control_preset(presets, "GOOD"), &presets[0]);
    // The display name works too, with spaces around it ignored.
    EXPECT_EQ(find_control_preset(presets, " good control "), &presets[0]);
    EXPECT_EQ(find_control_preset(presets, "fanuc"), nullptr);
    // A missing file gives an empty list and not an error, so a caller has to look at the list to
    // notice it.
    EXPECT_TRUE(read_control_presets(dir.file("missing.ini")).empty());
}

TEST(ControlPresets, areFoundBesideTheProgramOrInItsFolder) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("usr/bin"));
    std::filesystem::create_directories(dir.file("usr/share/perfora"));
    // The search goes by the program's path alone; no file called perfora is ever created in this
    // test. When nothing is found the answer is an empty path.
    EXPECT_TRUE(find_control_presets_file(dir.file("usr/bin/perfora")).empty());
    write_file(dir.file("usr/share/perfora/control-presets.ini"), "[a]\n");
    // The installed layout: from usr/bin up one level, then down into share/perfora.
    EXPECT_EQ(find_control_presets_file(dir.file("usr/bin/perfora")),
              dir.file("usr/share/perfora/control-presets.ini"));
    // The layout of a build folder, where share sits next to the program. It is a separate tree
    // from usr, so the test does not settle which place wins when both have a file.
    std::filesystem::create_directories(dir.file("build/share/perfora"));
    write_file(dir.file("build/share/perfora/control-presets.ini"), "[a]\n");
    EXPECT_EQ(find_control_presets_file(dir.file("build/perfora")),
              dir.file("build/share/perfora/control-presets.ini"));
}

class PresetFormatTest : public ::testing::Test {
  protected:
    // The store is built from the other members, and members are built in the order they are
    // declared, not in the order of this list. So dir has to stay declared first and store last.
    PresetFormatTest() : ini(dir.file("dnc.ini")), store(ini, dir.folder(), settings, live, host) {}
    ControlPreset preset() const {
        ControlPreset p;
        p.id = "tnc";
        // Text values, as a row of the file would give them. No port and no folder is among them;
        // those reach the store as separate arguments.
        p.format_values = {{"CommBaudRate", "19200"}, {"CommDataBits", "8"},
                           {"CommParity", "N"},       {"CommStopBits", "1"},
                           {"CommHandshake", "4"},    {"WaitForSignal", "0"},
                           {"AfterString", "<3>"}};
        return p;
    }
    TempDir dir;
    IniFile ini;
    SettingsModel settings;
    LiveSettings live;
    testing::RecordingFormatHost host;
    MachineFormatStore store;
};

TEST_F(PresetFormatTest, aNewFormatTakesThePresetsLineThePortAndTheFolder) {
    store.list_machine_formats();
    ASSERT_EQ(settings.machine_list(), std::vector<std::string>{"Default"});
    // The spaces around the name are there to be trimmed; the checks below expect "Mill 2".
    ASSERT_TRUE(store.new_format_from_preset(" Mill 2 ", preset(), 3, "/srv/nc/"));
    // The first format of a file replaces the "Default" that stood for none.
    EXPECT_EQ(settings.machine_list(), std::vector<std::string>{"Mill 2"});
    EXPECT_EQ(store.current_machine_name(), "Mill 2");
    EXPECT_EQ(live.comm_port, 3);
    EXPECT_EQ(live.baud_rate, 19200);
    EXPECT_EQ(live.data_bits, 8);
    EXPECT_EQ(live.parity, 'N');
    EXPECT_EQ(live.stop_bits, 1);
    // The "4" of the preset arrives as a value of the enumeration, which shows that the text was
    // translated and not just stored.
    EXPECT_EQ(live.handshake, Handshake::kCts);
    EXPECT_FALSE(settings.wait_for_signal());
    EXPECT_EQ(settings.after_string(), "<3>");
    EXPECT_EQ(settings.default_read_directory(), "/srv/nc/");
    // The format just made must not look like an edit that the user still has to save.
    EXPECT_FALSE(settings.settings_changed);

    // A name that is taken, in any letter case, or one of the file's own sections, is refused
    // and leaves the file as it was.
    const std::string before = read_file(dir.file("dnc.ini"));
    // In turn: the existing format in another letter case, two names that belong to the file
    // itself, and a name with nothing left once its spaces are trimmed.
    for (const char* name : {"mill 2", "Tapehouse", "dirs", "  "}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(store.new_format_from_preset(name, preset(), 1, ""));
    }
    EXPECT_EQ(read_file(dir.file("dnc.ini")), before);
    ASSERT_TRUE(store.new_format_from_preset("Lathe", preset(), 1, ""));
    EXPECT_EQ(settings.machine_list(), (std::vector<std::string>{"Mill 2", "Lathe"}));
}

}  // namespace
}  // namespace perfora
