/*
 * Starts a terminal on a test data folder and checks what it reads from dnc.ini, what it shows and
 * what it leaves on disk at close. The tests write their files first, because start() reads the
 * settings, applies the last format and clears old temporary files in one go. After that they act
 * through the terminal's parts and read the results back from the recording surface, the live port
 * settings or the folder itself. Time moves only when a test advances the loop, so the delayed
 * first listing can be checked to the millisecond.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "terminal/terminal.h"
#include "text/text_buffer.h"
#include "serial/serial_link.h"
#include "support/special_files.h"
#include "support/terminal_fixture.h"
#include "text/text_file.h"

namespace perfora {
namespace {

using testing::read_file;
using testing::write_file;

class StartupTest : public testing::TerminalFixture {
  protected:
    // Start-up up to the first show: the serial link, the main window, the last format applied.
    Terminal& start() { return TerminalFixture::start(false); }
    // Built on each call from the fixture's folder, so a test can write, remove and reread the
    // same file that the terminal uses.
    std::filesystem::path ini_path() const { return dir.file("dnc.ini"); }
};

TEST_F(StartupTest, missingOrEmptyIniStartsWithDefaultAndRecordsItOnClose) {
    for (const bool empty_file : {false, true}) {
        SCOPED_TRACE(empty_file ? "empty dnc.ini" : "no dnc.ini");
        // The first round's close writes LastMachine=Default, so without this removal the second
        // round would not begin from its own state.
        std::filesystem::remove(ini_path());
        if (empty_file) write_file(ini_path(), "");
        Terminal& s = start();
        EXPECT_EQ(s.settings().machine_list(), std::vector<std::string>{"Default"});
        EXPECT_EQ(s.formats().store().current_machine_name(), "Default");
        EXPECT_EQ(s.live().comm_port, 1);
        EXPECT_EQ(s.live().baud_rate, 4800);
        EXPECT_EQ(s.settings().default_extension(), ".*");
        // Falling back to the defaults must not count as an edit of the settings.
        EXPECT_FALSE(s.settings().settings_changed);
        ASSERT_TRUE(s.may_close());
        s.shut_down();
        // The whole file is compared: close records the machine's name but writes no [Default]
        // section, since nothing in the format was changed.
        EXPECT_EQ(read_file(ini_path()), "[Tapehouse]\nLastMachine=Default\n");
    }
}

// The recorded name "lathe" differs in case from the section [Lathe], yet its keys apply: port 3
// and 9600 baud instead of the defaults 1 and 4800. The folder also gains a closing slash, from
// /srv/nc/lathe to /srv/nc/lathe/.
TEST_F(StartupTest, handEditedIniSwitchesToTheLastMachine) {
    write_file(ini_path(),
               "[Tapehouse]\nLastMachine=lathe\n\n[Mill]\nCommPort=2\n\n[Lathe]\nCommPort=3\n"
               "CommBaudRate=9600\nDefaultDir=/srv/nc/lathe\nFileType=2\n");
    Terminal& s = start();
    EXPECT_EQ(s.settings().machine_list(), (std::vector<std::string>{"Mill", "Lathe"}));
    EXPECT_EQ(s.formats().store().current_machine_name(), "lathe");  // the name as recorded
    EXPECT_EQ(s.live().comm_port, 3);
    EXPECT_EQ(s.live().baud_rate, 9600);
    EXPECT_EQ(s.folders().current_folder(), "/srv/nc/lathe/");
    EXPECT_TRUE(s.settings().mazatrol_visible());
    EXPECT_EQ(s.settings().settings_caption(), "Settings: lathe");
    EXPECT_EQ(surface.subprogram_label, "");
}

TEST_F(StartupTest, lastMachineWithoutASectionIsCurrentWithDefaultsButNotListed) {
    write_file(ini_path(), "[Tapehouse]\nLastMachine=Ghost\n[Mill]\nCommPort=2\n");
    Terminal& s = start();
    EXPECT_EQ(s.formats().store().current_machine_name(), "Ghost");
    EXPECT_EQ(s.settings().machine_list(), std::vector<std::string>{"Mill"});
    // Port 1 is the default. A 2 here would mean that the settings of Mill, the only listed
    // machine, had been applied under the name Ghost.
    EXPECT_EQ(s.live().comm_port, 1);
    s.shut_down();
    // Closing keeps the recorded name even though no section backs it; it is not replaced by Mill
    // or Default.
    EXPECT_EQ(s.ini().read_string("Tapehouse", "LastMachine", ""), "Ghost");
}

TEST_F(StartupTest, firstShowListsTheFolderOnceAfterTenMilliseconds) {
    write_file(ini_path(), "[Tapehouse]\nLastMachine=Mill\n[Mill]\nDefaultDir=/srv/nc\n");
    Terminal& s = start();
    EXPECT_EQ(surface.caption,
              "Perfora Mobile");  // folders before the first show are recorded only
    s.window_shown();
    EXPECT_TRUE(s.browser().window_shown());
    // The button bar is sized once at the show itself and once more when the timer has fired,
    // which is why the count goes from 1 to 2 below.
    EXPECT_EQ(surface.button_bar_sized, 1);
    // Stops one millisecond short of the delay, so the next single step proves that the listing
    // comes at 10 ms and not before.
    loop.advance(9);
    EXPECT_EQ(surface.caption, "Perfora Mobile");
    loop.advance(1);
    EXPECT_EQ(surface.caption, "Perfora Mobile /srv/nc/");
    EXPECT_EQ(surface.button_bar_sized, 2);
    EXPECT_FALSE(s.first_dir_timer().is_active());
    // Ten more delays pass without another sizing: the timer fires once and does not repeat.
    loop.advance(100);
    EXPECT_EQ(surface.button_bar_sized, 2);
}

TEST_F(StartupTest, startUpRemovesStaleTemporaryFilesOfOursFromTheDataFolder) {
    write_file(ini_path(), "[Tapehouse]\nLastMachine=Mill\n");
    // Five seconds past the limit, so that the time the test itself takes cannot move a file to
    // the other side of it.
    const std::chrono::seconds stale = kStaleTemporaryFileAge + std::chrono::seconds(5);
    const std::chrono::seconds fresh = std::chrono::seconds(0);
    struct Case {
        const char* name;
        std::chrono::seconds age;
        bool kept;
    };
    // A file goes only when both its name carries the perfora-tmp mark and its age is past the
    // limit. The third case fails on age alone and the fourth on the name alone.
    const Case cases[] = {
        {".dnc.ini.perfora-tmp-k1LLed", stale, false},
        {".prog.nc.perfora-tmp-9aZ0bc", stale, false},
        {".dnc.ini.perfora-tmp-w0rk1n", fresh, true},  // a save of the other copy, going on
        {".dnc.ini.x7Yz12", stale, true},                // not ours
    };
    for (const auto& c : cases) {
        write_file(dir.file(c.name), "[Tapehouse]\n");
        // The age is set after the write, because writing gives the file a new modification time.
        testing::set_modified_ago(dir.file(c.name), c.age);
    }
    start();
    for (const auto& c : cases) {
        EXPECT_EQ(std::filesystem::exists(dir.file(c.name)), c.kept) << c.name;
    }
}

TEST_F(StartupTest, closeQueryAsksAboutUnsavedText) {
    struct Case {
        bool modified;
        int answer;
        bool closes;
        int saves;
    };
    // Yes does not close the window at once: it opens the save panel and the close is refused, so
    // that the text can be saved first. Cancel refuses without a panel, and No closes and drops
    // the text.
    const Case cases[] = {
        {false, kAnswerYes, true, 0},  // nothing unsaved: no question
        {true, kAnswerCancel, false, 0},
        {true, kAnswerYes, false, 1},
        {true, kAnswerNo, true, 0},
    };
    Terminal& s = start();
    editor.set_text("O1000\r\nG0X1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // The cases share one terminal. The panel opened by the Yes case would otherwise still be
        // visible in the No case, which expects none.
        s.files().hide_overlays();
        surface.boxes.clear();
        // Assigned, not appended: the first case asks nothing, so its answer must not be left over
        // for the next.
        surface.answers = {c.answer};
        editor.set_text_modified(c.modified);
        EXPECT_EQ(s.may_close(), c.closes);
        EXPECT_EQ(s.overlays().save_visible, c.saves == 1);  // Yes starts the save
        ASSERT_EQ(surface.boxes.size(), c.modified ? 1u : 0u);
        if (c.modified) {
            EXPECT_EQ(surface.boxes[0].message, "Text Not Saved. Do You Want to Save it?");
            EXPECT_EQ(surface.boxes[0].detail, "");
            EXPECT_EQ(surface.boxes[0].kind, 2);
        }
    }
}

// The status says what it means for the line, on Mazatrol formats (marked by their prefix)
// as on text formats: the operator reads the colour first.
TEST_F(StartupTest, aStatusIsShownByWhatItMeansForTheLine) {
    write_file(ini_path(), "[Maz]\nFileType=2\n[Text]\nFileType=0\n");
    Terminal& s = start();
    // No LastMachine is recorded in this file, so the test has to switch to the format itself.
    s.formats().store().switch_machine_format("Maz");
    s.status_line().show("Sent 3 of 9 Blocks");
    EXPECT_EQ(surface.statuses.back().text, "Mazatrol- Sent 3 of 9 Blocks");
    EXPECT_EQ(surface.statuses.back().meaning, StatusMeaning::kWorking);
    s.status_line().show("Serial Port Lost: Comm 1");
    EXPECT_EQ(surface.statuses.back().meaning, StatusMeaning::kAlarm);
    // The prefix stays even with an empty status.
    s.status_line().show("");
    EXPECT_EQ(surface.statuses.back().text, "Mazatrol- ");
    s.formats().store().switch_machine_format("Text");
    const struct {
        const char* text;
        StatusMeaning meaning;
    } cases[] = {
        {"COM1 Ready", StatusMeaning::kReady},
        {"Finished Sending", StatusMeaning::kReady},
        {"Finished Receiving", StatusMeaning::kReady},
        {"Sending Data", StatusMeaning::kWorking},
        {"Waiting For Remote Start", StatusMeaning::kWorking},
        {"Receiving Data", StatusMeaning::kWorking},
        {"Send Cancelled", StatusMeaning::kStopped},
        {"Receive Cancelled", StatusMeaning::kStopped},
        {"Serial Port Lost: Comm 1 at line 11", StatusMeaning::kAlarm},
        {"Cannot Initialize: Comm 1", StatusMeaning::kAlarm},
        {"Error writing to:  Comm 1", StatusMeaning::kAlarm},
        {"File Cut Short at line 8: P.NC", StatusMeaning::kAlarm},
        {"Output Filter Not Loaded: Nothing Sent", StatusMeaning::kAlarm},
        {"File Saved", StatusMeaning::kNote},
        {"Cannot Find Excel", StatusMeaning::kNote},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        s.status_line().show(c.text);
        EXPECT_EQ(surface.statuses.back().text, c.text);
        EXPECT_EQ(surface.statuses.back().meaning, c.meaning);
    }
    s.status_line().show_held("Held by Machine 3 s");
    EXPECT_EQ(surface.statuses.back().meaning, StatusMeaning::kHeld);
}

TEST_F(StartupTest, windowMenuCarriesAboutHtmlHelpAndTheJournalAndDispatchesByKeyCode) {
    Terminal& s = start();
    const auto& entries = s.system_menu().entries();
    EXPECT_TRUE(s.system_menu().has_separator());
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].command, 1025);
    EXPECT_EQ(entries[0].label, "About...");
    EXPECT_EQ(entries[1].command, 1032);
    EXPECT_EQ(entries[1].label, "Help\tF1");
    EXPECT_EQ(entries[2].command, 1033);
    EXPECT_EQ(entries[2].label, "Journal");

    // The menu's key codes are the command plus 9999, so About, command 1025, arrives as 11024.
    EXPECT_TRUE(s.key_down(1025 + 9999));
    EXPECT_EQ(surface.about_shown, 1);
    EXPECT_EQ(surface.journal_shown, 0);
    EXPECT_TRUE(s.key_down(1033 + 9999));
    EXPECT_EQ(surface.journal_shown, 1);
    // No guide beside this program and none in the data folder: Help says so.
    EXPECT_TRUE(s.key_down(1032 + 9999));
    EXPECT_TRUE(surface.opened.empty());
    ASSERT_FALSE(surface.boxes.empty());
    EXPECT_EQ(surface.boxes.back().message, "Help Not Found");
    EXPECT_EQ(surface.boxes.back().detail,
              dir.folder() + "PerforaMobile.htm is missing: copy PerforaMobile.htm there, or "
                             "install the package again.");
    // The guide beside the program, as a build or the package lays it out, goes into the
    // data folder and opens from there.
    std::filesystem::create_directories(dir.path() / "share" / "perfora");
    // The first Help press found no guide; from here on the same key finds one, without a new
    // start.
    write_file(dir.path() / "share" / "perfora" / "PerforaMobile.htm", "<html>guide</html>");
    EXPECT_TRUE(s.key_down(1032 + 9999));
    EXPECT_EQ(surface.opened, std::vector<std::string>{dir.folder() + "PerforaMobile.htm"});
    EXPECT_EQ(read_file(dir.file("PerforaMobile.htm")), "<html>guide</html>");
    // Entries not added, and the other menu numbers, are swallowed without an action.
    EXPECT_TRUE(s.key_down(1026 + 9999));
    // Commands 1025 to 1034 bound the menu's range: 1026 and 1034 are taken though no entry has
    // them, while 1024 and 1035, one step outside, are refused below.
    EXPECT_TRUE(s.key_down(1034 + 9999));
    EXPECT_EQ(surface.opened.size(), 1u);
    // Codes outside the menu's range go to the normal key handling.
    EXPECT_FALSE(s.key_down(1035 + 9999));
    EXPECT_FALSE(s.key_down(1024 + 9999));
    EXPECT_EQ(surface.about_shown, 1);
    EXPECT_EQ(surface.journal_shown, 1);
}

TEST_F(StartupTest, editorMenuEntriesOpenTheFindBarAtTheirField) {
    Terminal& s = start();
    const auto& editor = s.system_menu().editor_entries();
    ASSERT_EQ(editor.size(), 2u);
    EXPECT_EQ(editor[0].label, "Go to Line\tCtrl+G");
    EXPECT_EQ(editor[1].label, "Find\tCtrl+F");
    using Field = OperatorSurface::FindBarField;
    for (const auto& entry : editor)
        EXPECT_TRUE(s.key_down(entry.command + SystemMenu::kKeyCodeOffset));
    // The order follows the entries: Go to Line opens the bar at the line field, then Find opens
    // it at the text field.
    EXPECT_EQ(surface.find_bar_opened, (std::vector<Field>{Field::kLine, Field::kText}));
    // Nothing else in the window menu opens it.
    EXPECT_TRUE(s.key_down(1025 + SystemMenu::kKeyCodeOffset));
    EXPECT_FALSE(s.key_down(1042 + SystemMenu::kKeyCodeOffset));
    EXPECT_EQ(surface.find_bar_opened.size(), 2u);
}

}  // namespace
}  // namespace perfora

