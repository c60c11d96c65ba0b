// The main window's operations on the editor text, the browser and files, on the whole core.
#include <gtest/gtest.h>

#include "serial/serial_link.h"
#include "support/terminal_fixture.h"

namespace perfora {
namespace {

using testing::read_file;
using testing::write_file;

// Tests call the handlers that taps, keys and buttons end in, then check the fixture's `editor`
// and `surface`, the terminal's own state and the files under `dir`. Rows are found by their text,
// so no test depends on the browser's order.
class OperationsTest : public testing::TerminalFixture {
  protected:
    // A format whose default folder is the fixture's programs folder.
    Terminal& start_with_programs(const std::string& extension = ".NC") {
        // create_directory() returns false without an error when the folder is already there, so a
        // test may call this function again in a loop.
        std::filesystem::create_directory(dir.file("progs"));
        write_file(dir.file("progs/O1.NC"), "%\r\nO1\r\nG0X1\r\n%\r\n");
        write_file(dir.file("progs/O2.NC"), "O2\r\n");
        std::filesystem::create_directory(dir.file("progs/sub"));
        // LastMachine names the [Mill] section below it, which holds the folder and the extension.
        // The file has to be on disk before start(), so that the terminal comes up with them.
        write_file(dir.file("dnc.ini"), "[Tapehouse]\nLastMachine=Mill\n[Mill]\nDefaultDir=" +
                                            dir.file("progs").string() +
                                            "\nDefaultExt=" + extension + "\n");
        return start();
    }
    // Ends in a slash, as current_folder() does, so a file's full path is progs() plus its name.
    std::string progs() const { return dir.file("progs").string() + "/"; }
    // Gives the row of the first item with this text in the list as it stands now, or -1 when
    // there is none.
    int index_of(const std::string& text) {
        const auto& items = terminal->browser().items();
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].text == text) return static_cast<int>(i);
        }
        return -1;
    }
    // file_double_tapped() takes no row: it acts on the one the tap before it picked, so the two
    // calls must come in this order.
    void double_tap(const std::string& text) {
        terminal->folders().file_tapped(index_of(text));
        terminal->folders().file_double_tapped();
    }
};

// A caret is a line counted from 1 and a column counted from 0. With Select Start on, the click
// also moves the caret to the start of its line, here from {2, 1} to {2, 0}.
TEST_F(OperationsTest, editorTapSetsTheStartLineUnlessLocked) {
    Terminal& s = start();
    editor.set_text("A\r\nB\r\nC");
    editor.set_caret({3, 1});
    s.files().editor_clicked();
    EXPECT_EQ(s.transfer().current_line, 3);
    EXPECT_EQ(editor.caret(), (TextPosition{3, 1}));  // Select Start off: caret stays

    s.settings().set_select_start(true);
    editor.set_caret({2, 1});
    s.files().editor_clicked();
    EXPECT_EQ(editor.caret(), (TextPosition{2, 0}));

    s.files().set_editor_editable(false);
    EXPECT_TRUE(editor.is_read_only());
    editor.set_caret({1, 0});
    s.files().editor_clicked();
    EXPECT_EQ(s.transfer().current_line, 2);
}

TEST_F(OperationsTest, anyKeyReleaseMarksTheTextModified) {
    Terminal& s = start();
    EXPECT_FALSE(s.files().is_text_modified());
    s.files().editor_key_released();
    EXPECT_TRUE(s.files().is_text_modified());
}

TEST_F(OperationsTest, clearKeepsAShortTextOnTheClipboardOnly) {
    Terminal& s = start();
    // The two counts lie on either side of the limit: 1999 lines go to the clipboard, 2000 do not.
    for (const int lines : {1999, 2000}) {
        SCOPED_TRACE(lines);
        surface.clipboard_writes = 0;
        std::vector<std::string> text(static_cast<std::size_t>(lines), "G1X1");
        // Appending gives the right count because the editor is empty here: at first from the
        // start, then from the clear_button() of the round before.
        editor.append_lines(text);
        s.files().set_current_file(dir.file("O1.NC").string());
        s.files().set_text_modified(true);
        s.files().clear_button();
        EXPECT_EQ(surface.clipboard_writes, lines < 2000 ? 1 : 0);
        EXPECT_EQ(editor.line_count(), 0);
        EXPECT_FALSE(s.files().is_text_modified());
        EXPECT_EQ(s.files().current_file(), "");
        EXPECT_EQ(surface.short_filename, "");
    }
    // Still the 1999-line text: the round with 2000 lines did not touch the clipboard. Four
    // characters, CR LF and four more make the ten compared.
    EXPECT_EQ(surface.clipboard.substr(0, 10), "G1X1\r\nG1X1");
}

TEST_F(OperationsTest, addEditorLinePutsTheCaretOnTheNewLastLine) {
    Terminal& s = start();
    s.files().add_editor_line("%");
    s.files().add_editor_line("O1000");
    EXPECT_EQ(editor.line_count(), 2);
    EXPECT_EQ(s.files().caret_line(), 2);
    EXPECT_EQ(s.files().editor_line(2), "O1000");
    EXPECT_EQ(s.files().editor_line(3), "");
}

TEST_F(OperationsTest, enableButtonsReleasesTheEditorAndThePendingSend) {
    Terminal& s = start();
    editor.set_text("A\r\nB");
    editor.set_caret({2, 0});
    // A send waiting for a port that did not open.
    port.close();
    // With the port closed and unable to open, send() cannot start and leaves send_start_pending
    // set, which is the state enable_buttons() has to clear below.
    port.open_fails = true;
    s.transfers().send();
    ASSERT_TRUE(s.transfer().send_start_pending);
    // As the engine tells its display.
    TransferDisplay& display = s;
    display.disable_buttons();
    s.files().set_editor_editable(false);
    s.engine().end_of_file_timer().start();
    EXPECT_FALSE(surface.buttons_enabled);

    display.enable_buttons();
    EXPECT_TRUE(surface.buttons_enabled);
    EXPECT_FALSE(s.files().editor_locked());
    EXPECT_FALSE(s.transfer().send_start_pending);
    EXPECT_FALSE(s.engine().end_of_file_timer().is_active());
    EXPECT_EQ(s.files().caret_line(), 1);
}

TEST_F(OperationsTest, doubleTapLoadsAProgramAndNamesIt) {
    Terminal& s = start_with_programs();
    double_tap("O1.NC");
    // The CR LF after the closing % ends the fourth line and does not open a fifth.
    EXPECT_EQ(editor.line_count(), 4);
    EXPECT_EQ(editor.line(2), "O1");
    EXPECT_EQ(s.files().current_file(), progs() + "O1.NC");
    EXPECT_EQ(surface.short_filename, "O1.NC");
    EXPECT_FALSE(s.files().is_text_modified());

    double_tap("sub");
    EXPECT_EQ(s.folders().current_folder(), progs() + "sub/");
    double_tap("Up Level..");
    EXPECT_EQ(s.folders().current_folder(), progs());
    EXPECT_EQ(surface.caption, "Perfora Mobile " + progs());
}

TEST_F(OperationsTest, aProgramThatIsNotTextIsLoadedWithAWarning) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string detail;  // empty: no warning
    };
    const Case cases[] = {
        {"text with tabs and every line end", "%\r\nO1\tG0\nX1\rM30\r\n%\r\n", ""},
        {"NUL and handshake codes",
         std::string("%\r\nO1\r\nG0\0X1\x11\r\nM30\x13\r\n", 21),
         "3 control characters, the first on line 3. It can still be sent."},
        {"one control character on the first line", "\x04%\r\n", "1 control character, the first on line 1. It can still be sent."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Terminal& s = start_with_programs();
        write_file(dir.file("progs/O9.NC"), c.bytes);
        // O9.NC was written after start(), so the folder is listed again before double_tap() looks
        // for its row.
        s.folders().list_folder(progs());
        surface.boxes.clear();
        double_tap("O9.NC");
        EXPECT_EQ(s.files().current_file(), progs() + "O9.NC");  // loaded all the same
        if (c.detail.empty()) {
            EXPECT_TRUE(surface.boxes.empty());
        } else {
            ASSERT_EQ(surface.boxes.size(), 1u);
            EXPECT_EQ(surface.boxes[0].message, "Not a Text Program");
            EXPECT_EQ(surface.boxes[0].detail, c.detail);
            EXPECT_EQ(surface.boxes[0].kind, kBoxWarningOk);
        }
    }
}

TEST_F(OperationsTest, doubleTapOnModifiedTextAsksFirst) {
    struct Case {
        int answer;
        const char* first_line;
        bool save_opened;
    };
    // Cancel keeps the text and its name. No drops the edits and loads O2.NC. Yes opens Save As
    // for the edited text and does not load the tapped program.
    const Case cases[] = {
        {kAnswerCancel, "EDITED", false},
        {kAnswerNo, "O2", false},
        {kAnswerYes, "EDITED", true},
    };
    Terminal& s = start_with_programs();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // Closes the Save As box that a Yes leaves open; with it still open the next double tap
        // would load nothing.
        s.files().hide_overlays();
        editor.set_text("EDITED");
        s.files().set_current_file(progs() + "O1.NC");
        s.files().set_text_modified(true);
        surface.answers = {c.answer};
        surface.boxes.clear();
        double_tap("O2.NC");
        ASSERT_EQ(surface.boxes.size(), 1u);
        EXPECT_EQ(surface.boxes[0].message, "Text Not Saved. Do You Want to Save it?");
        EXPECT_EQ(editor.line(1), c.first_line);
        EXPECT_EQ(s.overlays().save_visible, c.save_opened);
        EXPECT_EQ(s.files().current_file(), progs() + (c.answer == kAnswerNo ? "O2.NC" : "O1.NC"));
    }
}

TEST_F(OperationsTest, programIsNotReplacedWhileTheEditorIsLocked) {
    Terminal& s = start_with_programs();
    editor.set_text("SENDING");
    s.files().set_editor_editable(false);
    double_tap("O1.NC");
    EXPECT_EQ(editor.line(1), "SENDING");
}

TEST_F(OperationsTest, saveAsAddsTheDefaultExtensionAndSaves) {
    struct Case {
        const char* extension;
        const char* typed;
        const char* saved;
    };
    // A name without an extension gets the default one, a name that has one keeps it, and the
    // default .* adds nothing.
    const Case cases[] = {
        {".NC", "PROG", "PROG.NC"}, {".NC", "PROG.TXT", "PROG.TXT"}, {".*", "PLAIN", "PLAIN"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Terminal& s = start_with_programs(c.extension);
        // The text has no line end after M30; the saved file has one, as the comparison below
        // shows.
        editor.set_text("G0X1\r\nM30");
        s.files().set_text_modified(true);
        s.files().save();
        ASSERT_TRUE(s.overlays().save_visible);
        EXPECT_EQ(s.overlays().save_title, "Save As:");
        EXPECT_EQ(s.overlays().folder_label, path_for_label(progs()));
        EXPECT_TRUE(editor.is_read_only());
        s.files().set_save_filename(c.typed);
        s.files().confirm_save_as();
        EXPECT_FALSE(s.overlays().save_visible);
        EXPECT_FALSE(editor.is_read_only());
        EXPECT_EQ(read_file(dir.file(std::string("progs/") + c.saved)), "G0X1\r\nM30\r\n");
        EXPECT_EQ(s.files().current_file(), progs() + c.saved);
        EXPECT_FALSE(s.files().is_text_modified());
        EXPECT_EQ(s.status_line().text(), "File Saved");
        // Saved into the folder on show: the new file is listed at once.
        EXPECT_GE(index_of(c.saved), 0);
    }
}

TEST_F(OperationsTest, saveOverAnExistingFileAsksWithItsPath) {
    Terminal& s = start_with_programs();
    editor.set_text("NEW");
    s.files().save();
    s.files().set_save_filename("O2");

    // No leaves the file alone and the box open, which now shows the completed name O2.NC. The
    // second confirm starts from that name and adds no further .NC.
    surface.answers = {kAnswerNo};
    s.files().confirm_save_as();
    ASSERT_EQ(surface.boxes.size(), 1u);
    EXPECT_EQ(surface.boxes[0].message, "File Exists. Overwrite?");
    EXPECT_EQ(surface.boxes[0].detail, progs() + "O2.NC");
    // Overwriting destroys a file: No is the default.
    EXPECT_EQ(surface.boxes[0].kind, kBoxYesNoSafe);
    EXPECT_TRUE(s.overlays().save_visible);
    EXPECT_EQ(s.overlays().save_filename, "O2.NC");
    EXPECT_EQ(read_file(dir.file("progs/O2.NC")), "O2\r\n");

    surface.answers = {kAnswerYes};
    s.files().confirm_save_as();
    EXPECT_FALSE(s.overlays().save_visible);
    EXPECT_EQ(read_file(dir.file("progs/O2.NC")), "NEW\r\n");
}

// Two separate reasons to refuse: first the editor is empty, then it holds text but the live
// format is Mazatrol.
TEST_F(OperationsTest, saveDoesNothingForAnEmptyTextOrAMazatrolFormat) {
    Terminal& s = start_with_programs();
    s.files().save();
    EXPECT_FALSE(s.overlays().save_visible);
    editor.set_text("X");
    s.live().file_type = FileType::kMazatrol;
    s.files().save();
    EXPECT_FALSE(s.overlays().save_visible);
}

TEST_F(OperationsTest, tappingAFileWhileSaveAsIsOpenPicksItsName) {
    Terminal& s = start_with_programs();
    editor.set_text("NEW");
    s.files().save();
    // With the box open a tap fills in the name to save under. It also moves current_file() to the
    // tapped file, although the text did not come from there.
    s.folders().file_tapped(index_of("O1.NC"));
    EXPECT_EQ(s.overlays().save_filename, "O1.NC");
    EXPECT_EQ(s.files().current_file(), progs() + "O1.NC");
    EXPECT_EQ(surface.short_filename, "");  // the header still names the text's own file
    s.folders().file_double_tapped();       // no load while the box is open
    EXPECT_EQ(editor.line(1), "NEW");
}

TEST_F(OperationsTest, failedSaveKeepsTheBoxTheTextAndItsState) {
    Terminal& s = start_with_programs();
    editor.set_text("KEEP");
    s.files().set_text_modified(true);
    s.files().set_current_file(progs() + "O1.NC");
    s.files().save();
    // Seen from progs this leads to a folder that was not created, so the write fails. The box,
    // the modified mark and the current file must stay as they were, so that another name can be
    // tried.
    s.files().set_save_filename("../missing/PROG");
    EXPECT_THROW(s.files().confirm_save_as(), FileError);
    EXPECT_TRUE(s.overlays().save_visible);
    EXPECT_TRUE(s.files().is_text_modified());
    EXPECT_EQ(s.files().current_file(), progs() + "O1.NC");
}

TEST_F(OperationsTest, cancelClosesSaveAsAndClearsAFileSavedStatus) {
    Terminal& s = start_with_programs();
    editor.set_text("X");
    s.status_line().show("File Saved");
    s.files().save();
    s.files().cancel_save_as();
    EXPECT_FALSE(s.overlays().save_visible);
    EXPECT_EQ(s.status_line().text(), "");
    EXPECT_GE(surface.keyboard_closed, 1);
}

TEST_F(OperationsTest, longTapOpensDeleteAndDeleteRemovesTheFile) {
    Terminal& s = start_with_programs();
    s.folders().file_long_tapped(index_of("O2.NC"));
    ASSERT_TRUE(s.overlays().delete_visible);
    EXPECT_EQ(s.overlays().delete_filename_label, path_for_label(progs() + "O2.NC"));
    EXPECT_TRUE(editor.is_read_only());

    s.files().confirm_delete();
    EXPECT_FALSE(std::filesystem::exists(dir.file("progs/O2.NC")));
    EXPECT_FALSE(s.overlays().delete_visible);
    EXPECT_FALSE(editor.is_read_only());
    EXPECT_EQ(index_of("O2.NC"), -1);
}

TEST_F(OperationsTest, deletingTheCurrentFileTakesItsNameOutOfTheHeader) {
    Terminal& s = start_with_programs();
    s.files().set_current_file(progs() + "O1.NC");
    // Another file goes: the header keeps the current one.
    s.folders().file_long_tapped(index_of("O2.NC"));
    s.files().confirm_delete();
    EXPECT_EQ(s.files().current_file(), progs() + "O1.NC");
    EXPECT_EQ(surface.short_filename, "O1.NC");
    // The current file goes: no file is named any more.
    s.folders().file_long_tapped(index_of("O1.NC"));
    s.files().confirm_delete();
    EXPECT_EQ(s.files().current_file(), "");
    EXPECT_EQ(surface.short_filename, "");
}

TEST_F(OperationsTest, deleteWithoutAFileSaysSoAndAMissingFileRaises) {
    Terminal& s = start_with_programs();
    // A long tap on a folder leaves the path empty.
    s.folders().file_long_tapped(index_of("sub"));
    ASSERT_TRUE(s.overlays().delete_visible);
    EXPECT_EQ(s.overlays().delete_filename_label, "");
    EXPECT_EQ(s.folders().current_folder(), progs());  // a long tap does not open the folder
    s.files().confirm_delete();
    EXPECT_EQ(surface.messages, std::vector<std::string>{"No File Selected"});
    EXPECT_TRUE(s.overlays().delete_visible);

    s.folders().file_long_tapped(index_of("O1.NC"));
    // Removed behind the terminal's back: the row and the path in the box still name the file, so
    // confirm_delete() finds out when it tries to delete. It throws, and the box stays open.
    std::filesystem::remove(dir.file("progs/O1.NC"));
    EXPECT_THROW(s.files().confirm_delete(), FileError);
    EXPECT_TRUE(s.overlays().delete_visible);
}

TEST_F(OperationsTest, ctrlClickOnAFileOpensDelete) {
    Terminal& s = start_with_programs();
    // The release carries no row, so a tap has to pick the file first. Of the two flags just the
    // second differs between the calls below.
    s.folders().file_tapped(index_of("O1.NC"));
    s.folders().file_list_released(true, false);
    EXPECT_FALSE(s.overlays().delete_visible);
    s.folders().file_list_released(true, true);
    EXPECT_TRUE(s.overlays().delete_visible);
}

TEST_F(OperationsTest, overlaysAreShownOneAtATime) {
    Terminal& s = start_with_programs();
    editor.set_text("X");
    s.folders().file_long_tapped(index_of("O1.NC"));
    s.files().save();
    EXPECT_TRUE(s.overlays().save_visible);
    EXPECT_FALSE(s.overlays().delete_visible);
    s.files().hide_overlays();
    EXPECT_FALSE(s.overlays().save_visible);
    EXPECT_FALSE(editor.is_read_only());
}

TEST_F(OperationsTest, closingAnOverlayDuringATransferKeepsTheEditorLocked) {
    Terminal& s = start_with_programs();
    // Buttons off and editor locked stand for a running transfer. The delete box locks the editor
    // too, so closing it must not undo the lock that was there before.
    static_cast<TransferDisplay&>(s).disable_buttons();
    s.files().set_editor_editable(false);
    s.folders().file_long_tapped(index_of("O1.NC"));
    s.files().cancel_delete();
    EXPECT_TRUE(editor.is_read_only());
    EXPECT_TRUE(s.files().editor_locked());
}

TEST_F(OperationsTest, filterListsAgainAsItIsTyped) {
    Terminal& s = start_with_programs();
    // The typed filter also hides the folder `sub`, whose name has no 2.
    s.folders().filter_changed("2");
    EXPECT_EQ(s.browser().items().size(), 2u);  // up level, O2.NC
    s.folders().clear_filter();
    EXPECT_EQ(s.browser().filter_text(), "");
    EXPECT_EQ(s.browser().items().size(), 4u);
    // No file here ends in .TXT, which leaves the up row and `sub`: the extension filter passes
    // folders, unlike the typed one.
    s.settings().set_default_extension(".TXT");
    s.settings().set_filter_files(true);  // the change handler lists again at once
    EXPECT_EQ(s.browser().items().size(), 2u);
}

}  // namespace
}  // namespace perfora
