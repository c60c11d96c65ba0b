/*
 * Drives the main window through simulated taps, clicks and keys, then checks the outcome in three
 * places: the widgets, the files in a temporary folder and the open port. Each test begins with
 * start(), which hands back the window, and the fixture's helpers find list rows by file name.
 * Where an action raises a message box, a BoxAnswerer is set up beforehand, because the answer has
 * to come while the action is still running; afterwards it holds the text, icon and buttons it
 * saw. Many tests check the refused path as well, where the text, the file or the window must stay
 * as it was.
 */
#include "ui/main_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTapAndHoldGesture>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include "qt/qt_event_loop.h"
#include "support/temp_dir.h"
#include "ui/file_list_view.h"
#include "ui/main_window_fixture.h"
#include "ui/message_box.h"
#include "ui/nc_editor.h"
#include "ui/settings_window.h"

namespace perfora {
namespace {

using testing::BoxAnswerer;
using testing::MainWindowTest;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST_F(MainWindowTest, startsOnTheLastMachineWithItsFolderListed) {
    MainWindow& f = start();
    EXPECT_EQ(f.machine_dropdown()->count(), 1);
    EXPECT_EQ(f.machine_dropdown()->currentText(), "Mill");
    // The format's port opens on the window's own port (a fake here, never a real device).
    EXPECT_EQ(f.status_label()->text(), "COM4 Ready");
    EXPECT_EQ(port->line_settings().port_number, 4);
    EXPECT_TRUE(port->is_open());
    // Ready in green: the line is open and nothing runs.
    EXPECT_TRUE(f.status_label()->styleSheet().contains("#7ee08a"));
    EXPECT_EQ(f.xon_led()->property("image").toString(), "ledoff-c-48");
    EXPECT_EQ(f.windowTitle().toStdString(), "Perfora Mobile " + progs());
    auto* model = f.files_list_view()->model();
    // One row leads up a level and the other three are files. The count is asserted because the
    // rows are read by index below.
    ASSERT_EQ(model->rowCount(), 4);
    EXPECT_EQ(model->index(0, 0).data().toString(), "Up Level..");
    EXPECT_EQ(model->index(1, 0).data().toString(), "NOTES.TXT");
}

// Reset stands at the bar's bottom right and the rows wrap upwards, so that it keeps its place
// on the window however many rows the bar takes.
TEST_F(MainWindowTest, buttonBarFlowsFromTheRightAndWrapsOnANarrowWindow) {
    // The first two widths hold the whole bar in one row, 768 being the narrower of them; at 600
    // it needs a second.
    for (const auto& [width, wrapped] :
         {std::pair{1280, false}, std::pair{768, false}, std::pair{600, true}}) {
        SCOPED_TRACE(width);
        MainWindow& f = start(width, 480);
        QPushButton* reset = f.button("ResetButton");
        QPushButton* clear = f.button("ClearButton");
        // QRect::right() is x + width - 1, so the 1 is added back to get the true edge, which lies
        // 10 pixels inside the bar.
        EXPECT_EQ(reset->geometry().right() + 1, f.button_bar()->width() - 10);
        // A second row adds 58 pixels: Reset moves from 10 to 68 and the bar grows from 72 to 130.
        // The distance from the bar's lower edge to Reset is therefore the same both times: 130 -
        // 115 and 72 - 57 both give 15.
        EXPECT_EQ(reset->y(), wrapped ? 68 : 10);
        EXPECT_EQ(f.button_bar()->height(), wrapped ? 130 : 72);
        EXPECT_EQ(f.button_bar()->height() - reset->geometry().bottom(), 15);
        // Clear moves to the row above while Reset keeps the bottom one, so it is higher exactly
        // when the bar wraps.
        EXPECT_EQ(clear->y() < reset->y(), wrapped);
        // No two buttons overlap.
        for (const char* a : {"ResetButton", "SendButton", "ReceiveButton", "SaveButton"}) {
            for (const char* b : {"SendButton", "ReceiveButton", "SaveButton", "ClearButton"}) {
                if (std::string(a) != b) {
                    EXPECT_FALSE(f.button(a)->geometry().intersects(f.button(b)->geometry()))
                        << a << " " << b;
                }
            }
        }
        // The settings window waits just beyond the right edge, its left side starting where the
        // main window ends.
        EXPECT_EQ(f.settings_window()->x(), f.width());
    }
}

TEST_F(MainWindowTest, doubleTapLoadsTheProgramIntoTheEditor) {
    MainWindow& f = start();
    double_tap("O1.NC");
    EXPECT_EQ(f.editor().line_count(), 4);
    // Lines are counted from 1, and this program has its number on the second line.
    EXPECT_EQ(f.editor().line(2), "O1");
    EXPECT_EQ(f.findChild<QLabel*>("ShortFilenameDisplay")->text(), "O1.NC");
}

TEST_F(MainWindowTest, unsavedTextIsAskedAboutBeforeAnotherProgramIsLoaded) {
    MainWindow& f = start();
    double_tap("O1.NC");
    f.editor().set_focus();
    QTest::keyClick(&f.editor(), Qt::Key_End);  // any key counts as a change
    ASSERT_TRUE(f.terminal().files().is_text_modified());

    {
        // The inner scope limits this answerer to one box, so that the next block can give a
        // different answer to the same question.
        BoxAnswerer cancel(QMessageBox::Cancel);
        double_tap("O2.NC");
        EXPECT_EQ(cancel.text, "Text Not Saved. Do You Want to Save it?\n");
        EXPECT_EQ(f.editor().line(2), "O1");
    }
    {
        BoxAnswerer no(QMessageBox::No);
        double_tap("O2.NC");
        EXPECT_TRUE(no.answered);
        EXPECT_EQ(f.editor().line(1), "O2");
        EXPECT_FALSE(f.terminal().files().is_text_modified());
    }
}

TEST_F(MainWindowTest, saveAsThroughTheOverlayAddsTheDefaultExtension) {
    MainWindow& f = start();
    f.editor().append_lines({"G0X1", "M30"});
    QTest::mouseClick(f.button("SaveButton"), Qt::LeftButton);
    ASSERT_TRUE(f.save_layout()->isVisible());
    // The text is locked while the save overlay is open and is released again once the file is
    // written.
    EXPECT_TRUE(f.editor().isReadOnly());
    f.save_filename_edit()->clear();
    QTest::keyClicks(f.save_filename_edit(), "PROG");
    QTest::mouseClick(f.findChild<QPushButton*>("SaveFileButton"), Qt::LeftButton);
    EXPECT_FALSE(f.save_layout()->isVisible());
    // The typed name had no extension, and each line is written with CR LF, the last one included.
    EXPECT_EQ(read_file(dir.file("progs/PROG.NC")), "G0X1\r\nM30\r\n");
    EXPECT_EQ(f.status_label()->text(), "File Saved");
    EXPECT_GE(row_of("PROG.NC"), 0);
    EXPECT_FALSE(f.editor().isReadOnly());
}

TEST_F(MainWindowTest, overwriteAsksAndNoKeepsTheOldFile) {
    MainWindow& f = start();
    f.editor().append_lines({"NEW"});
    QTest::mouseClick(f.button("SaveButton"), Qt::LeftButton);
    // With the save overlay open, a single tap on a file fills in the name field.
    tap("O2.NC");  // picks the name
    EXPECT_EQ(f.save_filename_edit()->text(), "O2.NC");
    {
        BoxAnswerer no(QMessageBox::No);
        QTest::mouseClick(f.findChild<QPushButton*>("SaveFileButton"), Qt::LeftButton);
        EXPECT_EQ(no.text.toStdString(), "File Exists. Overwrite?\n" + progs() + "O2.NC");
        EXPECT_EQ(no.buttons.size(), 2);
    }
    // After No the overlay stays open with the name still in it, so the second click below asks
    // again without any retyping.
    EXPECT_TRUE(f.save_layout()->isVisible());
    EXPECT_EQ(read_file(dir.file("progs/O2.NC")), "O2\r\nM30\r\n");
    {
        BoxAnswerer yes(QMessageBox::Yes);
        QTest::mouseClick(f.findChild<QPushButton*>("SaveFileButton"), Qt::LeftButton);
    }
    EXPECT_EQ(read_file(dir.file("progs/O2.NC")), "NEW\r\n");
}

TEST_F(MainWindowTest, longTapOpensDeleteAndDeleteRemovesTheFile) {
    MainWindow& f = start();
    // The timeout is static in Qt, so it holds for the whole process and not just for this window.
    QTapAndHoldGesture::setTimeout(50);
    auto* viewport = f.files_list_view()->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, centre_of("O2.NC"));
    // The hold is recognised by a timer, so events must run while the button is still down. The
    // loop waits up to about 100 x 5 = 500 ms, ten times the hold time, and stops as soon as the
    // overlay shows.
    for (int i = 0; i < 100 && !f.delete_layout()->isVisible(); ++i)
        QTest::qWait(5);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, centre_of("O2.NC"));
    ASSERT_TRUE(f.delete_layout()->isVisible());
    EXPECT_EQ(f.delete_filename_label()->text().toStdString(), path_for_label(progs() + "O2.NC"));
    QTest::mouseClick(f.findChild<QPushButton*>("DeleteFileButton"), Qt::LeftButton);
    EXPECT_FALSE(std::filesystem::exists(dir.file("progs/O2.NC")));
    EXPECT_FALSE(f.delete_layout()->isVisible());
    // row_of gives -1 for a name that is not listed, so the list has been refreshed as well as the
    // disk.
    EXPECT_EQ(row_of("O2.NC"), -1);
}

TEST_F(MainWindowTest, ctrlClickOpensDeleteForTheFile) {
    MainWindow& f = start();
    tap("O1.NC", Qt::ControlModifier);
    ASSERT_TRUE(f.delete_layout()->isVisible());
    QTest::mouseClick(f.findChild<QPushButton*>("CancelDeleteButton"), Qt::LeftButton);
    EXPECT_FALSE(f.delete_layout()->isVisible());
    EXPECT_TRUE(std::filesystem::exists(dir.file("progs/O1.NC")));
}

TEST_F(MainWindowTest, filterFieldNarrowsTheListAsItIsTyped) {
    MainWindow& f = start();
    QTest::keyClicks(f.filter_edit(), "2");
    // Of the files only O2.NC contains a 2; the second row left is the one that leads up a level,
    // which the filter does not hide.
    EXPECT_EQ(f.files_list_view()->model()->rowCount(), 2);
    QTest::mouseClick(f.findChild<QPushButton*>("ClearFilterButton"), Qt::LeftButton);
    EXPECT_EQ(f.filter_edit()->text(), "");
    EXPECT_EQ(f.files_list_view()->model()->rowCount(), 4);
}

TEST_F(MainWindowTest, clearKeepsAShortTextOnTheClipboard) {
    MainWindow& f = start();
    // These are the two sides of the limit: 1999 lines still go to the clipboard, 2000 do not.
    for (const int lines : {1999, 2000}) {
        SCOPED_TRACE(lines);
        // A known text replaces what the previous round left, which would otherwise pass for a
        // fresh copy.
        QApplication::clipboard()->setText("before");
        std::vector<std::string> text(static_cast<std::size_t>(lines), "G1X1");
        f.editor().append_lines(text);
        QTest::mouseClick(f.button("ClearButton"), Qt::LeftButton);
        EXPECT_EQ(f.editor().line_count(), 0);
        const QString clipboard = QApplication::clipboard()->text();
        EXPECT_EQ(clipboard.startsWith("G1X1\r\nG1X1"), lines < 2000);
    }
}

TEST_F(MainWindowTest, failedSaveIsShownAndTheWindowCarriesOn) {
    MainWindow& f = start();
    f.editor().append_lines({"KEEP"});
    QTest::mouseClick(f.button("SaveButton"), Qt::LeftButton);
    // The folder goes only after the overlay is open, so that the failure comes from the write
    // itself.
    std::filesystem::remove_all(dir.file("progs"));  // the folder vanished (a pulled stick)
    f.save_filename_edit()->clear();
    QTest::keyClicks(f.save_filename_edit(), "PROG");
    BoxAnswerer ok(QMessageBox::Ok);
    QTest::mouseClick(f.findChild<QPushButton*>("SaveFileButton"), Qt::LeftButton);
    EXPECT_TRUE(ok.answered);
    EXPECT_EQ(ok.icon, QMessageBox::Critical);
    EXPECT_TRUE(ok.text.contains("PROG.NC"));
    // The overlay and the text both survive the failure, so the user can try another name or
    // folder.
    EXPECT_TRUE(f.save_layout()->isVisible());
    EXPECT_EQ(f.editor().line(1), "KEEP");
}

TEST_F(MainWindowTest, closingWithUnsavedTextAsksAndCancelKeepsItOpen) {
    MainWindow& f = start();
    // The flag is set directly and the editor stays empty: the question on closing depends on the
    // flag, not on there being text.
    f.terminal().files().set_text_modified(true);
    // The settings are cut down to a bare section, so that anything written on closing stands out.
    // A cancelled close must leave them untouched, while a completed one records the last machine.
    testing::write_file(dir.file("dnc.ini"), "[Mill]\n");
    {
        BoxAnswerer cancel(QMessageBox::Cancel);
        EXPECT_FALSE(f.close());
        EXPECT_EQ(cancel.buttons.size(), 3);
    }
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(read_file(dir.file("dnc.ini")), "[Mill]\n");
    {
        BoxAnswerer no(QMessageBox::No);
        EXPECT_TRUE(f.close());
    }
    EXPECT_NE(read_file(dir.file("dnc.ini")).find("LastMachine=Mill"), std::string::npos);
}

TEST_F(MainWindowTest, windowMenuOffersAboutHelpAndTheJournal) {
    MainWindow& f = start();
    int about = 0;
    int journal = 0;
    // Counters stand in for the real windows, so triggering an entry shows which hook it calls and
    // that the other stays silent.
    f.show_about = [&about] { ++about; };
    f.show_journal_view = [&journal] { ++journal; };
    const QList<QAction*> actions = f.menu_button()->menu()->actions();
    // Separators count as actions too: seven entries and three separators. The assertion guards
    // the fixed indexes used below.
    ASSERT_EQ(actions.size(), 10);
    EXPECT_TRUE(actions[0]->isSeparator());
    EXPECT_EQ(actions[1]->text(), "About...");
    // In a Qt menu the part after the tab is shown as the shortcut.
    EXPECT_EQ(actions[2]->text(), "Help\tF1");
    EXPECT_EQ(actions[3]->text(), "Journal");
    // Then the editor's own: going to a line and finding.
    EXPECT_TRUE(actions[4]->isSeparator());
    EXPECT_EQ(actions[5]->text(), "Go to Line\tCtrl+G");
    EXPECT_EQ(actions[6]->text(), "Find\tCtrl+F");
    // And the window's own.
    EXPECT_EQ(actions[7]->text(), "Restart at Tool Change");
    EXPECT_TRUE(actions[8]->isSeparator());
    EXPECT_EQ(actions[9]->text(), "Quit");
    actions[1]->trigger();
    EXPECT_EQ(about, 1);
    EXPECT_EQ(journal, 0);
    actions[3]->trigger();
    EXPECT_EQ(journal, 1);
    EXPECT_EQ(about, 1);
}

}  // namespace
}  // namespace perfora
