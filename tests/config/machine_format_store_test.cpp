/*
 * Exercises how per-machine settings travel between dnc.ini, the settings panel and the live
 * settings, using a real file in a temporary folder. A load goes from the file to the panel and
 * the live values, correcting what it finds. A save goes from the panel to the live values and the
 * file, and corrects again. Port and folder actions end in a recording host, whose call list shows
 * what was done and in which order. Tests that create or delete formats first list and switch,
 * because the machine list and the dropdown must be filled for those steps to work on.
 */
#include "config/machine_format_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "support/recording_format_host.h"
#include "support/temp_dir.h"

namespace perfora {
namespace {

using testing::read_file;
using testing::RecordingFormatHost;
using testing::TempDir;
using testing::write_file;

// GoogleTest builds a new fixture for each test, so folder, panel and live values start afresh
// there. Inside a test that loops over a table they carry over from row to row, except for what
// the row sets again.
class MachineFormatStoreTest : public ::testing::Test {
  protected:
    MachineFormatStoreTest()
        : ini(dir.file("dnc.ini")), store(ini, dir.folder(), settings, live, host) {
        // Plays the part of the application: a change to a control marks the settings as changed.
        // The tests on pending changes and on the flag being clear after a load rest on this.
        settings.subscribe_changes([this](SettingsControl) { settings.settings_changed = true; });
    }

    // Writes to the file directly, not through ini. The same IniFile can still be used afterwards,
    // because it reads the file again once that has changed.
    void write_ini(const std::string& content) { write_file(dir.file("dnc.ini"), content); }
    std::string ini_text() const { return read_file(dir.file("dnc.ini")); }

    // The format as the load leaves it, by key.
    std::map<std::string, std::string> loaded(const std::string& name) {
        // Names the format in the dropdown before loading it, so that current_machine_name agrees
        // with what is loaded.
        store.set_machine_dropdown(name);
        store.load_machine_format(name);
        std::map<std::string, std::string> values;
        // The values come from the panel and the live settings, not from the file, so a test sees
        // what the load made of a line: CommDataBits=9 comes back as 7.
        for (auto& [key, value] : loaded_format_values(settings, live))
            values[key] = value;
        return values;
    }

    // The order of these members matters. They are constructed from top to bottom and destroyed in
    // reverse: ini needs the folder for its path, and store is built from all the others, so it
    // has to come last.
    TempDir dir;
    IniFile ini;
    SettingsModel settings;
    LiveSettings live;
    RecordingFormatHost host;
    MachineFormatStore store;
};

// Tapehouse and Dirs are matched in any letter case, but one section is dropped for each. If
// nothing is left, the list holds the single name Default.
TEST_F(MachineFormatStoreTest, listMachineFormats_leavesOutTheApplicationSections) {
    struct Case {
        const char* what;
        // A null pointer means that there is no file at all, while an empty string makes an empty
        // one.
        const char* file;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"no file", nullptr, {"Default"}},
        {"empty file", "", {"Default"}},
        {"only the application sections",
         "[Tapehouse]\nLastMachine=Mill\n[Dirs]\nDir0=a,/nc\n",
         {"Default"}},
        {"other letter case", "[TAPEHOUSE]\n[Haas VF2]\n[dirs]\n[Okuma]\n", {"Haas VF2", "Okuma"}},
        {"only the first of each is removed",
         "[Tapehouse]\n[Mill]\n[tapehouse]\n",
         {"Mill", "tapehouse"}},
        {"file order",
         "[Lathe]\n[Tapehouse]\n[Mill]\n[Dirs]\n[Router]\n",
         {"Lathe", "Mill", "Router"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Takes away the file of the row before, or the row without a file would read old content.
        // Removing a file that does not exist is no error here.
        std::filesystem::remove(dir.file("dnc.ini"));
        if (c.file) write_ini(c.file);
        store.list_machine_formats();
        EXPECT_EQ(settings.machine_list(), c.expected);
    }
}

TEST_F(MachineFormatStoreTest, sizeMachineList_takesTheWidestNameWithinBounds) {
    // Ten units for each character make the widths easy to work out: 20 letters measure 200, times
    // 1.2 gives 240. The result is held between 205.5 and 402.
    store.set_text_measure([](const std::string& text) { return 10.0 * text.size(); });
    struct Case {
        std::vector<std::string> names;
        double expected;
    };
    const Case cases[] = {
        {{"A"}, 205.5},                           // 12 raised to the minimum
        {{"Mill", std::string(20, 'x')}, 240.0},  // 200 x 1.2
        {{std::string(40, 'x')}, 402.0},          // 480 lowered to the maximum
    };
    for (const auto& c : cases) {
        settings.set_machine_list(c.names);
        store.size_machine_list();
        EXPECT_DOUBLE_EQ(settings.machine_list_width(), c.expected);
    }
    // The 402 expected below is left over from the last row of the table, so that row has to stay
    // last.
    settings.set_machine_list({});
    store.size_machine_list();
    EXPECT_DOUBLE_EQ(settings.machine_list_width(), 402.0);  // an empty list keeps its width
}

TEST_F(MachineFormatStoreTest, currentMachineName_comesFromTheDropdown) {
    EXPECT_EQ(store.current_machine_name(), "Default");  // empty dropdown
    store.set_machine_dropdown("Okuma");
    EXPECT_EQ(store.current_machine_name(), "Okuma");
    // A dropdown that has items but no selection gives an empty name, unlike a dropdown without
    // items, which gives Default.
    settings.set_machine_dropdown({"Okuma"}, -1);
    EXPECT_EQ(store.current_machine_name(), "");
}

TEST_F(MachineFormatStoreTest, load_ofAMissingSectionGivesEveryDefault) {
    write_ini("[Tapehouse]\nLastMachine=Nowhere\n");
    // The whole map is compared, so a key too many fails as well as a wrong value. XonXoffInDevice
    // is absent because it is listed only when it is on.
    const std::map<std::string, std::string> expected = {
        {"DefaultDir", "/"},         {"CommPort", "1"},        {"CommBaudRate", "4800"},
        {"CommHandshake", "0"},      {"PunchWait", "0"},       {"CommParity", "E"},
        {"CommDataBits", "7"},       {"CommStopBits", "2"},    {"WaitForSignal", "1"},
        {"SelectStart", "0"},        {"DefaultExt", ".*"},     {"FilterFiles", "0"},
        {"UseSubprograms", "0"},     {"UseLOOP", "0"},         {"AfterReceiveTimer", "0"},
        {"AutoReceiveSeconds", "2"}, {"StripBlankLines", "0"}, {"AfterString", ""},
        {"FileType", "0"},           {"InputFilter", ""},      {"OutputFilter", ""},
        {"SendEvent", ""},           {"ReceiveEvent", ""},     {"AutoKeyboard", "1"},
    };
    EXPECT_EQ(loaded("Nowhere"), expected);
    // The same defaults seen through the controls, whose sense is easy to mix up: a false
    // stop_bits1 stands for two stop bits, a false data_bits8 for seven data bits.
    EXPECT_EQ(settings.baud_rate_text(), "4800");
    EXPECT_TRUE(settings.even_parity());
    EXPECT_FALSE(settings.data_bits8());
    EXPECT_FALSE(settings.stop_bits1());
    EXPECT_FALSE(settings.handshake_cts());
}

TEST_F(MachineFormatStoreTest, load_correctsAndNormalisesValues) {
    struct Case {
        const char* line;
        const char* key;
        std::string expected;
    };
    // A number outside its bounds falls back to the default, not to the nearest limit:
    // AutoReceiveSeconds gives 2 for both 9 and 1, and keeps 5. Bare script names of the two
    // events get the folder put in front, while an absolute path and the filter name stay as
    // written.
    const Case cases[] = {
        {"CommDataBits=9", "CommDataBits", "7"},
        {"CommDataBits=8", "CommDataBits", "8"},
        {"CommStopBits=0", "CommStopBits", "2"},
        {"CommStopBits=1", "CommStopBits", "1"},
        {"AutoReceiveSeconds=9", "AutoReceiveSeconds", "2"},
        {"AutoReceiveSeconds=1", "AutoReceiveSeconds", "2"},
        {"AutoReceiveSeconds=5", "AutoReceiveSeconds", "5"},
        {"CommParity=ODD", "CommParity", "O"},
        {"CommParity=None", "CommParity", "N"},
        {"CommBaudRate=14400", "CommBaudRate", "14400"},  // taken as it stands
        {"CommHandshake=1", "CommHandshake", "1"},
        {"PunchWait=250", "PunchWait", "250"},  // only a save clamps
        {"FileType=3", "FileType", "3"},
        {"DefaultExt=nc", "DefaultExt", ".nc"},
        {"DefaultExt=", "DefaultExt", ".*"},
        {"DefaultExt=*.tap", "DefaultExt", "*.tap"},
        {"DefaultDir=/srv/nc", "DefaultDir", "/srv/nc/"},
        {"DefaultDir=/srv/nc/", "DefaultDir", "/srv/nc/"},
        {"UseSubprograms=1", "UseSubprograms", "0"},
        {"UseLOOP=1", "UseLOOP", "0"},
        {"WaitForSignal=0", "WaitForSignal", "0"},
        {"SendEvent=start.lua", "SendEvent", dir.folder() + "start.lua"},
        {"SendEvent=/opt/scripts/start.lua", "SendEvent", "/opt/scripts/start.lua"},
        {"ReceiveEvent=in.lua", "ReceiveEvent", dir.folder() + "in.lua"},
        {"OutputFilter=renumber.lua", "OutputFilter", "renumber.lua"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The section holds just the one line, so the row cannot be affected by another key in the
        // file.
        write_ini(std::string("[Mill]\n") + c.line + "\n");
        EXPECT_EQ(loaded("Mill").at(c.key), c.expected);
    }
}

TEST_F(MachineFormatStoreTest, load_setsTheControls) {
    // The values differ from the defaults, so a control that the load forgets shows up.
    // AutoKeyboard stands under Tapehouse, since it is shared by the machines and not part of a
    // format.
    write_ini(
        "[Tapehouse]\nAutoKeyboard=0\n[Mill]\nCommPort=3\nCommBaudRate=9600\nCommHandshake=4\n"
        "PunchWait=10\nCommParity=ODD\nCommDataBits=8\nCommStopBits=1\nSelectStart=1\n"
        "FilterFiles=1\nAfterReceiveTimer=1\nStripBlankLines=1\nAfterString=M30<13><10>\n"
        "FileType=2\n");
    loaded("Mill");
    EXPECT_EQ(settings.com_port_text(), "3");
    EXPECT_EQ(settings.baud_rate_text(), "9600");
    EXPECT_TRUE(settings.handshake_cts());
    EXPECT_EQ(settings.punch_wait_text(), "10");
    EXPECT_FALSE(settings.even_parity());  // odd shows as No Parity
    EXPECT_TRUE(settings.data_bits8());
    EXPECT_TRUE(settings.stop_bits1());
    EXPECT_TRUE(settings.select_start());
    EXPECT_TRUE(settings.filter_files());
    EXPECT_TRUE(settings.after_receive_timer());
    EXPECT_TRUE(settings.strip_blank_lines());
    EXPECT_EQ(settings.after_string(), "M30<13><10>");
    EXPECT_TRUE(settings.mazatrol());
    EXPECT_TRUE(settings.mazatrol_visible());
    EXPECT_FALSE(settings.auto_keyboard());
    EXPECT_EQ(settings.settings_caption(), "Settings: Mill");
    // Every control above changed during the load; the load still leaves the flag clear.
    EXPECT_FALSE(settings.settings_changed);
}

// The load takes 14400 as the live rate, but the panel's list has no such entry and its index
// becomes -1. The save goes by that index, and with nothing selected it writes 4800.
TEST_F(MachineFormatStoreTest, load_withAnUnlistedBaudRateSelectsNoneAndSaves4800) {
    write_ini("[Mill]\nCommBaudRate=14400\n");
    loaded("Mill");
    EXPECT_EQ(settings.baud_rate_index(), -1);
    store.save_machine_format("Mill");
    EXPECT_EQ(ini.read_integer("Mill", "CommBaudRate", 0), 4800);
}

// A key that is there but empty differs from a missing one, which would give E. The order of the
// two loads matters, because the O seen at the end was set by the first.
TEST_F(MachineFormatStoreTest, load_withEmptyParityKeepsThePreviousParity) {
    write_ini("[Odd]\nCommParity=O\n[Blank]\nCommParity=\n");
    loaded("Odd");
    loaded("Blank");
    EXPECT_EQ(live.parity, 'O');
    EXPECT_FALSE(settings.even_parity());
}

TEST_F(MachineFormatStoreTest, load_opensAClosedPortAndReportsIt) {
    write_ini("[Mill]\nCommPort=3\nDefaultDir=/nc\n");
    loaded("Mill");
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"update_subprogram_label", "reopen_port", "report_port_state"}));
    EXPECT_EQ(host.folder, "/nc/");

    // Forgets the calls of the first load, so that the list below belongs to the second alone.
    host.calls.clear();
    loaded("Mill");  // the port is open now: only its state is shown
    EXPECT_EQ(host.calls, (std::vector<std::string>{"update_subprogram_label", "report_port_state"}));
}

// The load returns before it touches anything: the host gets no call, and the port keeps its
// initial 1 although the file holds a 3.
TEST_F(MachineFormatStoreTest, load_ofAnEmptyNameDoesNothing) {
    write_ini("[Mill]\nCommPort=3\n");
    store.load_machine_format("");
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(live.comm_port, 1);
}

TEST_F(MachineFormatStoreTest, switchMachineFormat_namesLoadsAndShowsTheDefaultFolder) {
    write_ini("[Mill]\nDefaultDir=/nc/mill\n");
    store.switch_machine_format("Mill");
    EXPECT_EQ(settings.machine_dropdown_items(), std::vector<std::string>{"Mill"});
    EXPECT_EQ(settings.machine_dropdown_index(), 0);
    // Only the last call is checked, as the load has made its own calls before it. The closing
    // slash of the folder was added by that load.
    EXPECT_EQ(host.calls.back(), "show_folder_with_shortcut /nc/mill/");
}

// Both fields accept expressions, and a failed one counts as 0. A port that is out of range
// becomes 1, so 300 gives 1 and not 255, while the delay is clamped to 0..100, so 250 gives 100
// and -3 gives 0. An accepted port keeps its typed text, such as 2+1, but the delay field is
// rewritten with its result: 2*5 turns into 10.
TEST_F(MachineFormatStoreTest, save_correctsTypedNumbers) {
    struct Case {
        const char* port_text;
        const char* delay_text;
        int port;
        const char* port_shown;
        int delay;
    };
    const Case cases[] = {
        {"2+1", "2*5", 3, "2+1", 10},    {"0", "250", 1, "1", 100}, {"300", "-3", 1, "1", 0},
        {"2.5", "2.5", 2, "2.5", 2},  // halves go to the even neighbour
        {"3.5", "3.5", 4, "3.5", 4},     {"abc", "1/0", 1, "1", 0},  // no valid expression
        {"255", "100", 255, "255", 100},
    };
    write_ini("[Mill]\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port_text);
        settings.set_com_port_text(c.port_text);
        settings.set_punch_wait_text(c.delay_text);
        store.save_machine_format("Mill");
        EXPECT_EQ(ini.read_integer("Mill", "CommPort", -1), c.port);
        EXPECT_EQ(live.comm_port, c.port);
        EXPECT_EQ(settings.com_port_text(), c.port_shown);
        EXPECT_EQ(ini.read_integer("Mill", "PunchWait", -1), c.delay);
        EXPECT_EQ(live.punch_wait, c.delay);
        EXPECT_EQ(settings.punch_wait_text(), std::to_string(c.delay));
    }
}

// Starts without a file and sets the panel by hand, so the text compared below is the work of the
// save alone.
TEST_F(MachineFormatStoreTest, save_writesTheKeysInOrderAndNothingElse) {
    settings.set_com_port_text("2");
    settings.set_baud_rate_index(4);  // 9600
    settings.set_handshake_cts(true);
    settings.set_even_parity(false);
    settings.set_data_bits8(true);
    settings.set_stop_bits1(true);
    settings.set_wait_for_signal(false);
    settings.set_punch_wait_text("5");
    settings.set_default_read_directory("/nc/mill/");
    settings.set_default_extension("nc");
    settings.set_select_start(true);
    settings.set_filter_files(true);
    settings.set_mazatrol(true);
    settings.set_after_receive_timer(true);
    settings.set_strip_blank_lines(true);
    settings.set_after_string("M30<13><10>");
    settings.set_auto_keyboard(false);
    store.save_machine_format("Mill");
    // Comparing the full text pins the key order and catches any extra key. AutoKeyboard goes to
    // Tapehouse, which is why a second section appears.
    EXPECT_EQ(ini_text(),
              "[Mill]\nCommPort=2\nCommBaudRate=9600\nCommHandshake=4\nCommParity=N\n"
              "CommDataBits=8\nCommStopBits=1\nWaitForSignal=0\nPunchWait=5\n"
              "DefaultDir=/nc/mill/\nSelectStart=1\nUseSubprograms=0\nUseLOOP=0\n"
              "DefaultExt=.nc\nFilterFiles=1\nFileType=2\nAfterReceiveTimer=1\n"
              "StripBlankLines=1\nAfterString=M30<13><10>\n\n[Tapehouse]\nAutoKeyboard=0\n");
    EXPECT_EQ(settings.default_extension(), ".nc");
    // The save also brings the live settings in line with the panel, without a load in between.
    EXPECT_EQ(live.handshake, Handshake::kCts);
    EXPECT_EQ(live.parity, 'N');
    EXPECT_EQ(live.data_bits, 8);
    EXPECT_EQ(live.stop_bits, 1);
    EXPECT_EQ(live.file_type, FileType::kMazatrol);
    EXPECT_EQ(live.baud_rate, 9600);
}

// XonXoffInDevice is new: a file without it reads as the terminal doing XON/XOFF and is saved
// without it, so that nothing changes for those who never choose it; once there it is kept.
TEST_F(MachineFormatStoreTest, xonXoffInDevice_readsAsBeforeWithoutTheKeyAndIsWrittenOnceChosen) {
    struct Case {
        const char* what;
        const char* stored;  // the key's line, or nothing
        bool loaded;
        bool saved_as;
        const char* after;  // the key's line after the save, or nothing
    };
    // Whether the save writes the key depends on two things: it is written if it is switched on or
    // already in the file. The last row shows that the key is found in any letter case and keeps
    // its spelling, and that the value yes reads as off.
    const Case cases[] = {
        {"never chosen", "", false, false, ""},
        {"chosen in the panel", "", false, true, "XonXoffInDevice=1\n"},
        {"in the file", "XonXoffInDevice=1\n", true, true, "XonXoffInDevice=1\n"},
        {"turned off again", "XonXoffInDevice=1\n", true, false, "XonXoffInDevice=0\n"},
        {"hand-written in another case", "xonxoffindevice=yes\n", false, false,
         "xonxoffindevice=0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_ini(std::string("[Mill]\nCommBaudRate=9600\n") + c.stored);
        const auto values = loaded("Mill");
        EXPECT_EQ(live.xon_xoff_in_device, c.loaded);
        EXPECT_EQ(settings.xon_xoff_in_device(), c.loaded);
        EXPECT_EQ(values.count("XonXoffInDevice"), c.loaded ? 1u : 0u);
        // Stands for the user's choice in the panel between load and save.
        settings.set_xon_xoff_in_device(c.saved_as);
        store.save_machine_format("Mill");
        EXPECT_EQ(live.xon_xoff_in_device, c.saved_as);
        const std::string text = ini_text();
        // Makes sure that the save wrote the section at all; otherwise the checks for a missing
        // key would pass on a file that was never saved. The position itself is not used further.
        const std::size_t at = text.find("CommHandshake=0\n");
        ASSERT_NE(at, std::string::npos);
        const std::string after(c.after);
        if (after.empty()) {
            EXPECT_EQ(text.find("XonXoff"), std::string::npos) << text;
            EXPECT_EQ(text.find("xonxoff"), std::string::npos) << text;
        } else {
            EXPECT_NE(text.find(after), std::string::npos) << text;
        }
    }
}

// A save replaces single keys and leaves the rest of the section standing. SendEvent therefore
// stays s.lua in the file, although the load turns it into a full path for its own use.
TEST_F(MachineFormatStoreTest, save_leavesTheKeysItNeverWritesAlone) {
    write_ini(
        "[Mill]\nAutoReceiveSeconds=4\nInputFilter=in.lua\nOutputFilter=out.lua\n"
        "SendEvent=s.lua\nReceiveEvent=r.lua\nCommParity=ODD\n");
    loaded("Mill");
    store.save_machine_format("Mill");
    EXPECT_EQ(ini.read_integer("Mill", "AutoReceiveSeconds", 0), 4);
    EXPECT_EQ(ini.read_string("Mill", "InputFilter", ""), "in.lua");
    EXPECT_EQ(ini.read_string("Mill", "OutputFilter", ""), "out.lua");
    EXPECT_EQ(ini.read_string("Mill", "SendEvent", ""), "s.lua");
    EXPECT_EQ(ini.read_string("Mill", "ReceiveEvent", ""), "r.lua");
    // Odd parity showed as No Parity, so an untouched save writes N.
    EXPECT_EQ(ini.read_string("Mill", "CommParity", ""), "N");
}

TEST_F(MachineFormatStoreTest, save_reopensThePortThenResetsTheTransfer) {
    // With the port open, the save has to close it before opening it with the new values, and
    // resets the transfer last.
    host.port_open = true;
    settings.settings_changed = true;
    store.save_machine_format("Mill");
    EXPECT_EQ(host.calls, (std::vector<std::string>{"update_subprogram_label", "close_port",
                                                    "reopen_port", "reset_transfer"}));
    EXPECT_FALSE(settings.settings_changed);
}

TEST_F(MachineFormatStoreTest, newFormat_savesPendingChangesFirstThenCopiesThePanel) {
    write_ini("[Mill]\nCommPort=1\nAutoReceiveSeconds=4\nOutputFilter=out.lua\n");
    store.list_machine_formats();
    store.switch_machine_format("Mill");
    settings.set_com_port_text("7");
    // Guards the point of the test: without a pending change, new_format would have nothing to
    // save to Mill first.
    ASSERT_TRUE(settings.settings_changed);

    store.new_format("Mill 2");
    EXPECT_EQ(ini.read_integer("Mill", "CommPort", 0), 7);
    EXPECT_EQ(ini.read_integer("Mill 2", "CommPort", 0), 7);
    // Keys a save never writes are not copied.
    EXPECT_EQ(ini.read_string("Mill 2", "OutputFilter", "none"), "none");
    // Mill had 4, but the new section lacks the key, so the value is back at its default of 2.
    // This shows that the new format is really loaded after it is written.
    EXPECT_EQ(live.auto_receive_seconds, 2);
    EXPECT_EQ(settings.machine_list(), (std::vector<std::string>{"Mill", "Mill 2"}));
    EXPECT_EQ(store.current_machine_name(), "Mill 2");
}

// The panel holds Lathe's values when Mill is written over, so Mill gets port 2 and its PunchWait
// of 9 becomes 0. The list gains a second Mill while the file keeps one section; Tapehouse is
// there because the save writes AutoKeyboard.
TEST_F(MachineFormatStoreTest, newFormat_withAnExistingNameOverwritesAndListsItTwice) {
    write_ini("[Mill]\nCommPort=1\nPunchWait=9\n[Lathe]\nCommPort=2\n");
    store.list_machine_formats();
    store.switch_machine_format("Lathe");
    store.new_format("Mill");
    EXPECT_EQ(settings.machine_list(), (std::vector<std::string>{"Mill", "Lathe", "Mill"}));
    EXPECT_EQ(ini.read_integer("Mill", "CommPort", 0), 2);
    EXPECT_EQ(ini.read_integer("Mill", "PunchWait", -1), 0);
    EXPECT_EQ(ini.section_names(), (std::vector<std::string>{"Mill", "Lathe", "Tapehouse"}));
}

TEST_F(MachineFormatStoreTest, newFormat_withAnEmptyNameDoesNothing) {
    store.new_format("");
    // No file may be created either, which shows that no save took place.
    EXPECT_FALSE(std::filesystem::exists(dir.file("dnc.ini")));
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(MachineFormatStoreTest, deleteFormat_erasesItAndLoadsTheFirstRemaining) {
    write_ini("[Lathe]\nCommPort=5\n[Mill]\nCommPort=2\n[Router]\nCommPort=3\n");
    store.list_machine_formats();
    // The other letter case is deliberate: the section and the list entry are both called Mill and
    // must still be found and removed.
    store.switch_machine_format("MILL");
    // Switching formats must not save this 9. Lathe, which is loaded next, has to keep its own 5
    // in the panel and in the file.
    settings.set_com_port_text("9");  // pending, must not reach Lathe

    store.delete_format();
    EXPECT_EQ(ini.section_names(), (std::vector<std::string>{"Lathe", "Router"}));
    EXPECT_EQ(settings.machine_list(), (std::vector<std::string>{"Lathe", "Router"}));
    EXPECT_EQ(store.current_machine_name(), "Lathe");
    EXPECT_EQ(settings.com_port_text(), "5");
    EXPECT_FALSE(settings.settings_changed);
    EXPECT_EQ(ini.read_integer("Lathe", "CommPort", 0), 5);
}

// Tapehouse remains in the file but does not count as a format. Default has no section, so loading
// it puts the port back from 2 to the default 1.
TEST_F(MachineFormatStoreTest, deleteFormat_ofTheOnlyFormatFallsBackToDefault) {
    write_ini("[Tapehouse]\nLastMachine=Mill\n[Mill]\nCommPort=2\n");
    store.list_machine_formats();
    store.switch_machine_format("Mill");
    store.delete_format();
    EXPECT_EQ(settings.machine_list(), std::vector<std::string>{"Default"});
    EXPECT_EQ(store.current_machine_name(), "Default");
    EXPECT_EQ(live.comm_port, 1);
}

// A dot anywhere in the text leaves it as it is, so a.b gets none in front. Letter case is kept,
// and an empty text turns into the pattern that matches every extension.
TEST(NormaliseExtension, addsTheDotOrMatchesEverything) {
    EXPECT_EQ(normalise_extension("nc"), ".nc");
    EXPECT_EQ(normalise_extension("NC"), ".NC");
    EXPECT_EQ(normalise_extension(".tap"), ".tap");
    EXPECT_EQ(normalise_extension("a.b"), "a.b");
    EXPECT_EQ(normalise_extension(""), ".*");
}

}  // namespace
}  // namespace perfora
