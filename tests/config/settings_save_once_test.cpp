// One save of the settings panel is one write of dnc.ini: the file holds the whole save or
// none of it.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "config/directory_shortcuts.h"
#include "config/ini_file.h"
#include "config/machine_format_store.h"
#include "mazatrol/file_size_limit.h"
#include "support/recording_format_host.h"
#include "support/replace_counter.h"
#include "support/temp_dir.h"

namespace perfora {
namespace {

using testing::read_file;
using testing::RecordingFormatHost;
using testing::ReplaceCounter;
using testing::TempDir;
using testing::write_file;

// The starting file of every test, compared byte for byte after a failed save. OutputFilter is a
// key that a format save does not write.
const std::string kShopFile =
    "[Tapehouse]\nLastMachine=Mill\nAutoKeyboard=1\n\n[Dirs]\nDir0=Mill,/nc/mill\n"
    "Dir1=Lathe,/nc/lathe\n\n[Mill]\nCommPort=2\nCommBaudRate=9600\nOutputFilter=out.lua\n\n"
    "[Lathe]\nCommPort=3\n";

// Joins the format store and the directory shortcuts on one IniFile, since both save into the same
// dnc.ini.
class SettingsSaveOnceTest : public ::testing::Test {
  protected:
    SettingsSaveOnceTest()
        : ini(dir.file("dnc.ini")),
          store(ini, dir.folder(), settings, live, host),
          shortcuts(ini, {[](const std::string&) {}}) {
        // new_format relies on this flag to see pending changes. The switch below loads Mill and
        // clears it again.
        settings.subscribe_changes([this](SettingsControl) { settings.settings_changed = true; });
        write_file(dir.file("dnc.ini"), kShopFile);
        store.list_machine_formats();
        store.switch_machine_format("Mill");
        shortcuts.load_shortcuts("");
    }

    // Adds the row in memory only; the file changes when save_shortcuts is called. A failed
    // assertion here ends this helper, not the test that called it.
    void add_shortcut(const std::string& description, const std::string& path) {
        shortcuts.description_field = description;
        shortcuts.path_field = path;
        ASSERT_TRUE(shortcuts.add_row());
    }

    std::string content() const { return read_file(dir.file("dnc.ini")); }

    TempDir dir;
    IniFile ini;
    SettingsModel settings;
    LiveSettings live;
    RecordingFormatHost host;
    MachineFormatStore store;
    DirectoryShortcuts shortcuts;
};

TEST_F(SettingsSaveOnceTest, eachSaveNewAndDeleteWritesTheFileOnce) {
    struct Case {
        const char* what;
        std::function<void()> run;
        std::function<void()> check;
    };
    // Each case separates the action from its check, so that the writes are counted before the
    // results are read back.
    const Case cases[] = {
        {"format save",
         [&] {
             settings.set_com_port_text("7");
             settings.set_after_string("M30");
             store.save_machine_format("Mill");
         },
         [&] {
             EXPECT_EQ(ini.read_integer("Mill", "CommPort", 0), 7);
             EXPECT_EQ(ini.read_string("Mill", "AfterString", ""), "M30");
         }},
        {"shortcut save",
         [&] {
             add_shortcut("Router", "/nc/router");
             shortcuts.save_shortcuts("");
         },
         [&] {
             EXPECT_EQ(ini.key_names("Dirs"), (std::vector<std::string>{"Dir0", "Dir1", "Dir2"}));
         }},
        {"new format with changes pending in the panel",
         [&] {
             // Two formats are saved here, Mill with the pending port and then Router, yet both
             // must arrive in the file with a single write.
             settings.set_com_port_text("5");
             ASSERT_TRUE(settings.settings_changed);
             store.new_format("Router");
         },
         [&] {
             EXPECT_EQ(ini.read_integer("Mill", "CommPort", 0), 5);
             EXPECT_EQ(ini.read_integer("Router", "CommPort", 0), 5);
         }},
        {"delete format",
         [&] {
             // Switching only loads, so the one write counted belongs to the delete.
             store.switch_machine_format("Lathe");
             store.delete_format();
         },
         [&] { EXPECT_EQ(ini.read_integer("Lathe", "CommPort", 0), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // File, panel and shortcuts are put back before the counter is created; the writes of the
        // setup are therefore not counted.
        write_file(dir.file("dnc.ini"), kShopFile);
        store.list_machine_formats();
        store.switch_machine_format("Mill");
        shortcuts.load_shortcuts("");
        ReplaceCounter counter(dir.path(), "dnc.ini");
        c.run();
        EXPECT_EQ(counter.writes(), 1);
        c.check();
    }
}

TEST_F(SettingsSaveOnceTest, aSaveThatCannotBeWrittenLeavesTheFileAsItWas) {
    // The file may not grow: the one write of the save fails, as on a full disk.
    settings.set_after_string(std::string(200, 'x'));
    // The long path does for the shortcut save what the long text above does for the format saves:
    // it makes the new file exceed the limit.
    add_shortcut("Router", "/nc/" + std::string(200, 'r'));
    struct Case {
        const char* what;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"format save", [&] { store.save_machine_format("Mill"); }},
        {"shortcut save", [&] { shortcuts.save_shortcuts(""); }},
        {"new format", [&] { store.new_format("Router"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // Room for the original file and 20 bytes more, while each save would add at least
            // 200. The inner block ends the limit before the file is read again.
            testing::FileSizeLimit limit(kShopFile.size() + 20);
            try {
                c.run();
                // Reached only when the call returned without an error. It ends the test by
                // returning, so the handler below does not see it.
                FAIL() << "no error";
            } catch (const IniWriteError& e) {
                EXPECT_EQ(std::string(e.what()),
                          "Unable to write to " + dir.file("dnc.ini").string() +
                              ". File too large");
            }
        }
        // A save that wrote in place would have left a shortened file here.
        EXPECT_EQ(content(), kShopFile);
    }
}

TEST_F(SettingsSaveOnceTest, aTransactionLeavesTheFileAsTheSameWritesOneByOneWould) {
    // The steps depend on each other: names repeat in another letter case, Dirs is erased and then
    // built anew, and erasing Nowhere must have no effect. One value has outer blanks, which need
    // care when written.
    const std::function<void(IniFile&)> writes = [](IniFile& file) {
        file.write_string("Mill", "CommPort", "4");
        file.write_string("mill", "NewKey", "a b");
        file.erase_section("Dirs");
        file.write_string("Dirs", "Dir0", "Mill,/nc/mill");
        file.write_string("Dirs", "Dir1", " quoted ");
        file.write_string("Router", "CommPort", "9");
        file.write_string("ROUTER", "commport", "10");
        file.erase_section("Nowhere");
        file.write_bool("Tapehouse", "AutoKeyboard", false);
        file.write_integer("Lathe", "PunchWait", 12);
    };
    // The starts differ in byte order mark, line ends, comments, a repeated section, a last line
    // without its end, and a byte that is not valid UTF-8. A transaction must treat each of them
    // as single writes do.
    const std::string starts[] = {
        "",
        kShopFile,
        "\xEF\xBB\xBF[Mill]\r\nCommPort=1\r\n[Dirs]\r\nDir0=x,/y\r\n",
        "; shop\n[Mill]\nCommPort=1\n;end of mill\n\n[Dirs]\n[Mill]\nCommPort=7\n[Lathe]",
        "[Mill]\nDefaultDir=C:\\Fr\xE4sen\nCommPort=1",
    };
    for (const auto& start : starts) {
        SCOPED_TRACE(start);
        write_file(dir.file("one-by-one.ini"), start);
        IniFile one_by_one(dir.file("one-by-one.ini"));
        // Without a transaction each call goes to the file by itself, which gives the reference
        // text.
        writes(one_by_one);

        write_file(dir.file("dnc.ini"), start);
        ReplaceCounter counter(dir.path(), "dnc.ini");
        {
            IniTransaction batch(ini);
            writes(ini);
            // Nothing reaches dnc.ini before the commit, so the counter must find exactly one
            // write for all the calls.
            batch.commit();
        }
        EXPECT_EQ(counter.writes(), 1);
        EXPECT_EQ(content(), read_file(dir.file("one-by-one.ini")));
    }
    // No file, and nothing written: no file made either.
    std::filesystem::remove(dir.file("dnc.ini"));
    {
        IniTransaction batch(ini);
        // Erasing a section that is not there changes nothing, so the commit has nothing to write.
        ini.erase_section("Dirs");
        batch.commit();
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("dnc.ini")));
}

TEST_F(SettingsSaveOnceTest, readsInAnOpenTransactionSeeItsWritesAndTheFileSeesNothingYet) {
    IniTransaction batch(ini);
    ini.write_string("Router", "CommPort", "9");
    ini.erase_section("Lathe");
    // Reads through the same IniFile go to the pending text: Router is already there, at the end,
    // and Lathe is gone.
    EXPECT_EQ(ini.read_integer("Router", "CommPort", 0), 9);
    EXPECT_EQ(ini.section_names(), (std::vector<std::string>{"Tapehouse", "Dirs", "Mill",
                                                             "Router"}));
    EXPECT_EQ(ini.key_names("Router"), std::vector<std::string>{"CommPort"});
    EXPECT_EQ(content(), kShopFile);
    {
        // Opened inside, it joins: its commit writes nothing yet.
        IniTransaction inner(ini);
        ini.write_string("Router", "PunchWait", "3");
        inner.commit();
    }
    EXPECT_EQ(content(), kShopFile);
    // Only the outermost commit writes, and it includes PunchWait from the inner transaction.
    batch.commit();
    // A new IniFile reads from the disk, which proves that the values are in the file and not just
    // in the pending text of ini.
    EXPECT_EQ(IniFile(dir.file("dnc.ini")).read_integer("Router", "PunchWait", 0), 3);
    EXPECT_EQ(IniFile(dir.file("dnc.ini")).read_integer("Lathe", "CommPort", 0), 0);
}

TEST_F(SettingsSaveOnceTest, aTransactionEndedByAnErrorWritesNothingAndTheNextWriteIsItsOwn) {
    try {
        IniTransaction batch(ini);
        ini.write_string("Mill", "CommPort", "8");
        // Leaves the block without a commit, so the transaction is destroyed and its pending port
        // 8 is discarded.
        throw std::runtime_error("the panel could not be read");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(content(), kShopFile);
    // Back to the value in the file; the discarded 8 must no longer be visible to reads.
    EXPECT_EQ(ini.read_integer("Mill", "CommPort", 0), 2);
    ReplaceCounter counter(dir.path(), "dnc.ini");
    // Were the abandoned transaction still open, this write would be held back and the count would
    // stay at 0.
    ini.write_string("Mill", "PunchWait", "1");
    EXPECT_EQ(counter.writes(), 1);
    EXPECT_EQ(ini.read_integer("Mill", "PunchWait", 0), 1);
}

}  // namespace
}  // namespace perfora
