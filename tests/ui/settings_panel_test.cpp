/*
 * Drives the whole main window with mouse and key events and checks what the sliding settings
 * panel shows, what it writes into dnc.ini and how the serial port and terminal follow. A test
 * that needs its own formats, ports or folders writes dnc.ini before start(), because the window
 * takes them from there. Edits are made on the open panel and reach the file when it slides out,
 * or earlier when an action such as receiving or adding a format forces the save. The window, the
 * fake port and the temporary folder come from the shared fixture.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include "config/ini_file.h"
#include "terminal/screen_keyboard.h"
#include "support/temp_dir.h"
#include "ui/about_box.h"
#include "ui/dropdown_box.h"
#include "ui/keyboard_window.h"
#include "ui/main_window_fixture.h"
#include "ui/nc_editor.h"
#include "ui/port_choice_delegate.h"
#include "ui/settings_window.h"
#include "ui/shortcuts_editor.h"
#include "ui/surface_checks.h"

namespace perfora {
namespace {

using testing::BoxAnswerer;
using testing::read_file;
using testing::write_file;

using SettingsPanelTest = testing::MainWindowTest;

// A ticked box shows a tick inside its border, readable against the box's fill; an unticked
// one is plain inside.
TEST_F(SettingsPanelTest, aTickedBoxShowsATick) {
    start();
    slide_in();
    QCheckBox* box = f().settings_window()->check("FilterFiles");
    // The contrast is measured on a grab of the whole window, so a box scrolled out of sight would
    // be judged by whatever pixels lie at its place.
    f().settings_window()->keep_in_view(box);
    QTest::qWait(20);
    QStyleOptionButton option;
    option.initFrom(box);
    // Taking 4 pixels off each side leaves the border out of the measurement: a 20 by 20 indicator
    // would be measured as its inner 12 by 12.
    const QRect indicator =
        box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).adjusted(4, 4, -4, -4);
    for (bool ticked : {true, false}) {
        SCOPED_TRACE(ticked);
        box->setChecked(ticked);
        QTest::qWait(10);
        // An area of one plain colour gives exactly 1 and black on white gives 21, so the lower
        // limit of 1.5 still allows a faint shade inside an unticked box.
        const double contrast = testing::rendered_contrast(box, indicator);
        if (ticked)
            EXPECT_GE(contrast, 4.5);
        else
            EXPECT_LT(contrast, 1.5);
    }
}

TEST_F(SettingsPanelTest, slidingInAndOutWithoutAChangeWritesNothing) {
    start();
    // The whole text is kept, so the comparison at the end also catches a save that merely
    // reorders or reformats the file.
    const std::string before = ini();
    slide_in();
    EXPECT_EQ(f().settings_window()->x(), f().width() - SettingsWindow::kWidth - 10);
    EXPECT_EQ(f().settings_window()->settings_label()->text(), "Settings: Mill");
    slide_out();
    // Closed, the panel's left edge sits exactly on the window's right edge, which puts it wholly
    // outside; open, it ends 10 pixels short of that edge.
    EXPECT_EQ(f().settings_window()->x(), f().width());
    EXPECT_EQ(ini(), before);
}

TEST_F(SettingsPanelTest, aChangeIsWrittenIntoItsFormatOnSlideOut) {
    start();
    slide_in();
    f().settings_window()->default_extension()->setText(".TAP");
    // setText() does not count as typing: Qt emits textEdited only for the user's own edits. The
    // End key adds a real key event and moves just the cursor, so the text stays as set.
    QTest::keyClick(f().settings_window()->default_extension(), Qt::Key_End);
    QTest::mouseClick(f().settings_window()->check("StripBlankLinesCheckBox"), Qt::LeftButton);
    // Nothing reaches the file while the panel is still open.
    EXPECT_EQ(ini_value("Mill", "DefaultExt"), ".NC");
    slide_out();
    EXPECT_EQ(ini_value("Mill", "DefaultExt"), ".TAP");
    // One click toggles the box, so the expected 1 rests on the format starting with this option
    // off.
    EXPECT_EQ(ini_value("Mill", "StripBlankLines"), "1");
}

TEST_F(SettingsPanelTest, theFastRatesAreChosenFromTheListAndComeBackFromTheIni) {
    for (const QString rate : {"38400", "57600", "115200"}) {
        SCOPED_TRACE(rate.toStdString());
        start();
        slide_in();
        QComboBox* box = f().settings_window()->baud_rate();
        const int row = box->findText(rate);
        // findText() returns -1 for a missing text, so a rate absent from the list stops the test
        // here, before the row is used as an index. The check also keeps the fast rates below
        // 19200 in the list.
        ASSERT_GT(row, box->findText("19200"));
        // Picked as an operator does: the list opens, a finger taps the row.
        box->showPopup();
        QAbstractItemView* list = box->view();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
        const QRect row_rect = list->visualRect(list->model()->index(row, 0));
        EXPECT_GE(row_rect.height(), 44);
        list->scrollTo(list->model()->index(row, 0));
        // The rectangle is asked for again instead of reusing row_rect, because scrollTo() may
        // have moved the row since that was measured.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(row, 0)).center());
        EXPECT_EQ(box->currentText(), rate);
        slide_out();
        EXPECT_EQ(ini_value("Mill", "CommBaudRate"), rate.toStdString());
        // The save reopened the port at the new rate.
        EXPECT_EQ(port->line_settings().baud_rate, rate.toInt());

        // And back: a new start reads the rate from the file into the panel and the port.
        form.reset();
        // The old window is destroyed first, so the rate can only come from the file. The next
        // round then begins with this rate saved: 57600 is chosen in a panel that opens at 38400.
        start();
        EXPECT_EQ(f().settings_window()->baud_rate()->currentText(), rate);
        EXPECT_EQ(port->line_settings().baud_rate, rate.toInt());
        form.reset();
    }
}

TEST_F(SettingsPanelTest, thePortChoiceShowsWhatEachNumberOpensAndStoresTheNumber) {
    write_file(dir.file("line"), "");
    // Listed only: nothing is ever sent to these addresses, the window's port is a fake.
    write_file(dir.file("dnc.ini"), "[Tapehouse]\nLastMachine=Mill\nPort2=" +
                                        dir.file("line").string() +
                                        "\nPort3=rfc2217://10.0.0.7:4001\n"
                                        "Port5=tcp://10.0.0.8:4002\n[Mill]\nCommPort=5\n");
    start();
    slide_in();
    QComboBox* box = f().settings_window()->com_port();
    QLabel* address = f().settings_window()->port_address();
    // The port numbers have gaps, so a row is not a port number: rows 0, 1 and 2 stand for ports
    // 2, 3 and 5, and CommPort=5 selects row 2.
    ASSERT_EQ(box->count(), 3);
    // The items hold the bare number and the delegate adds the address only when a row is drawn.
    // That is why currentText() is "5" and the file gets a number, never an address.
    const auto* rows = qobject_cast<PortChoiceDelegate*>(box->itemDelegate());
    ASSERT_NE(rows, nullptr);
    const QStringList expected = {"2   " + QString::fromStdString(dir.file("line").string()),
                                  "3   rfc2217://10.0.0.7:4001", "5   tcp://10.0.0.8:4002"};
    for (int row = 0; row < box->count(); ++row)
        EXPECT_EQ(rows->shown_text(box->model()->index(row, 0)), expected[row]);
    EXPECT_EQ(box->currentText(), "5");
    EXPECT_EQ(address->text(), "tcp://10.0.0.8:4002");

    box->showPopup();
    QAbstractItemView* list = box->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    // The list opens wide enough to show the address whole.
    EXPECT_GE(list->width(), list->fontMetrics().horizontalAdvance(expected[1]));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(box->model()->index(1, 0)).center());
    EXPECT_EQ(box->currentText(), "3");
    EXPECT_EQ(address->text(), "rfc2217://10.0.0.7:4001");
    EXPECT_TRUE(address->isVisible());

    // A typed number that no line names shows no address.
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), "7");
    EXPECT_EQ(address->text(), "");
    // Selecting everything makes the next key replace the 7. Without it the field would read 73,
    // which no Port line names.
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), "3");
    EXPECT_EQ(address->text(), "rfc2217://10.0.0.7:4001");

    slide_out();
    EXPECT_EQ(ini_value("Mill", "CommPort"), "3");
    EXPECT_EQ(f().status_label()->text(), "COM3 Ready");
}

TEST_F(SettingsPanelTest, theGearDoesNothingWhileATransferRuns) {
    start();
    static_cast<TransferDisplay&>(f().terminal()).disable_buttons();  // as a transfer starting does
    QTest::mouseClick(f().settings_button(), Qt::LeftButton);
    // The full slide time has to pass before the checks, or a panel that had only just begun to
    // move could still pass for closed.
    wait_for_animation();
    EXPECT_FALSE(f().settings_in_view());
    EXPECT_EQ(f().settings_window()->x(), f().width());
}

TEST_F(SettingsPanelTest, receiveWithThePanelOpenSavesTheChangeFirstAndKeepsTheReceive) {
    start();
    slide_in();
    f().settings_window()->default_extension()->setText(".MPF");
    QTest::keyClick(f().settings_window()->default_extension(), Qt::Key_End);
    // The panel is deliberately not slid out first: the click on the receive button has to save
    // the edit and close the panel by itself.
    QTest::mouseClick(f().button("ReceiveButton"), Qt::LeftButton);
    // The change is saved before the receive starts, and the panel is out of the way.
    EXPECT_EQ(ini_value("Mill", "DefaultExt"), ".MPF");
    EXPECT_FALSE(f().settings_in_view());
    EXPECT_EQ(f().status_label()->text(), "Waiting For Data");
    // The data comes only after the slide has ended, so anything that runs at its end has had its
    // chance to disturb the waiting receive.
    QTest::qWait(700);  // longer than the panel's slide
    port->receive("%\nO7\nG0X1\n%\n");
    port->pump();
    // Editor lines count from 1: the four received lines are "%", "O7", "G0X1" and "%", so line(2)
    // is "O7" and line(4) the closing "%". The assertion guards those reads.
    ASSERT_GE(f().editor().line_count(), 4);
    EXPECT_EQ(f().editor().line(2), "O7");
    EXPECT_EQ(f().editor().line(4), "%");
}

TEST_F(SettingsPanelTest, newFormatWithUnsavedChangesKeepsThemAndStartsFromThem) {
    start();
    slide_in();
    f().settings_window()->default_extension()->setText(".MPF");
    QTest::keyClick(f().settings_window()->default_extension(), Qt::Key_End);
    QTest::mouseClick(f().settings_window()->new_format_button(), Qt::LeftButton);
    ASSERT_TRUE(f().new_machine_layout()->isVisible());
    QTest::keyClicks(f().new_machine_name(), "Lathe");
    QTest::mouseClick(f().findChild<QPushButton*>("NewOKButton"), Qt::LeftButton);
    EXPECT_FALSE(f().new_machine_layout()->isVisible());

    // The edit goes into Mill first and Lathe then starts as a copy of it, so both sections hold
    // .MPF.
    EXPECT_EQ(ini_value("Mill", "DefaultExt"), ".MPF");
    EXPECT_EQ(ini_value("Lathe", "DefaultExt"), ".MPF");
    EXPECT_EQ(f().machine_dropdown()->currentText(), "Lathe");
    EXPECT_EQ(f().terminal().formats().store().current_machine_name(), "Lathe");
    EXPECT_EQ(f().settings_window()->settings_label()->text(), "Settings: Lathe");
}

TEST_F(SettingsPanelTest, deleteAsksThenShowsTheFirstRemainingFormat) {
    write_file(dir.file("dnc.ini"),
               "[Tapehouse]\nLastMachine=Mill\n[Lathe]\nCommPort=2\n"
               "DefaultExt=.LTH\n[Mill]\nCommPort=4\nDefaultExt=.NC\n");
    start();
    slide_in();
    // A pending change must not land in the format that is shown after the delete.
    f().settings_window()->default_extension()->setText(".XXX");
    QTest::keyClick(f().settings_window()->default_extension(), Qt::Key_End);
    {
        // The answerer must exist before the click, since the box is answered while the click is
        // still being handled. Its own block ends it before the next one, with the other answer,
        // is made.
        BoxAnswerer no(QMessageBox::No);
        QTest::mouseClick(f().settings_window()->delete_format_button(), Qt::LeftButton);
        EXPECT_EQ(no.text, "Delete Machine Format?\nMill");
        EXPECT_EQ(f().machine_dropdown()->currentText(), "Mill");
    }
    {
        BoxAnswerer yes(QMessageBox::Yes);
        QTest::mouseClick(f().settings_window()->delete_format_button(), Qt::LeftButton);
        EXPECT_TRUE(yes.answered);
    }
    EXPECT_EQ(f().machine_dropdown()->currentText(), "Lathe");
    EXPECT_EQ(f().settings_window()->default_extension()->text(), ".LTH");
    // Sliding out is when edits are saved, so this is where a leftover .XXX would overwrite
    // Lathe's .LTH.
    slide_out();
    EXPECT_EQ(ini_value("Mill", "DefaultExt"), "<none>");
    EXPECT_EQ(ini_value("Lathe", "DefaultExt"), ".LTH");
}

TEST_F(SettingsPanelTest, aFormatIsChosenFromThePopupList) {
    write_file(dir.file("dnc.ini"),
               "[Tapehouse]\nLastMachine=Mill\n[Lathe]\nCommPort=2\n"
               "DefaultExt=.LTH\n[Mill]\nCommPort=4\nDefaultExt=.NC\n");
    start();
    QTest::mouseClick(f().machine_dropdown(), Qt::LeftButton);
    QListWidget* list = f().machine_list_view();
    ASSERT_TRUE(list->isVisible());
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "Lathe");
    // Mill is the current format, so choosing row 0, Lathe, is a real change that the terminal's
    // settings must follow.
    double_tap_item(list, 0);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(f().machine_dropdown()->currentText(), "Lathe");
    EXPECT_EQ(f().terminal().settings().default_extension(), ".LTH");
}

TEST_F(SettingsPanelTest, shortcutsRoundTripThroughTheIniAndLeadToTheirFolder) {
    std::filesystem::create_directory(dir.file("other"));
    // The section is appended to the existing file, which keeps its formats. Dir3 and Dir7 leave
    // gaps on purpose: they load as rows 0 and 1, and saving numbers the rows anew from Dir0.
    write_file(dir.file("dnc.ini"), read_file(dir.file("dnc.ini")) + "[Dirs]\nDir3=Progs," +
                                        dir.file("progs").string() + "\nDir7=Spare,/nowhere\n");
    start();
    QTest::mouseClick(f().settings_button(), Qt::LeftButton);
    wait_for_animation();
    QTest::mouseClick(f().settings_window()->directories_button(), Qt::LeftButton);
    ShortcutsEditor* editor = f().shortcuts_layout();
    ASSERT_TRUE(editor->isVisible());
    ASSERT_EQ(editor->grid()->rowCount(), 2);

    editor->description_edit()->setText("Cell 2, lathe");
    QTest::keyClick(editor->description_edit(), Qt::Key_End);
    editor->path_edit()->setText(QString::fromStdString(dir.file("other").string()));
    QTest::keyClick(editor->path_edit(), Qt::Key_End);
    QTest::mouseClick(editor->button("AddButton"), Qt::LeftButton);
    ASSERT_EQ(editor->grid()->rowCount(), 3);
    // The spare goes; the new one moves to the top.
    tap_row(editor->grid(), 1);
    QTest::mouseClick(editor->button("RemoveButton"), Qt::LeftButton);
    // The rows were Progs, Spare and the new one. Removing row 1 moved the new one from row 2 to
    // row 1, so the same index now means another shortcut.
    tap_row(editor->grid(), 1);
    QTest::mouseClick(editor->up_button(), Qt::LeftButton);
    QTest::mouseClick(editor->button("SaveShortcutsButton"), Qt::LeftButton);

    const std::string text = ini();
    EXPECT_NE(text.find("Dir0=Cell 2, lathe," + dir.file("other").string()), std::string::npos)
        << text;
    EXPECT_NE(text.find("Dir1=Progs," + dir.file("progs").string()), std::string::npos);
    EXPECT_EQ(text.find("Dir3="), std::string::npos);
    EXPECT_EQ(text.find("Spare"), std::string::npos);

    // Read back, a description is cut at its comma and the rest joins the path.
    ASSERT_EQ(editor->grid()->rowCount(), 2);
    EXPECT_EQ(editor->grid()->item(0, 0)->text(), "Cell 2");
    // The blank after the comma is kept as part of the path, so this shortcut no longer names the
    // folder "other", although that folder exists.
    EXPECT_EQ(editor->grid()->item(0, 1)->text().toStdString(),
              " lathe," + dir.file("other").string());
    QListWidget* list = f().shortcut_list_view();
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "Cell 2");

    // Choosing a shortcut lists its folder; one whose folder is gone lists nothing.
    const auto choose = [&](int row) {
        // A failed ASSERT in here returns from the lambda only, and the test itself goes on.
        QTest::mouseClick(f().shortcut_dropdown(), Qt::LeftButton);
        ASSERT_TRUE(list->isVisible());
        double_tap_item(list, row);
        EXPECT_FALSE(list->isVisible());
        EXPECT_EQ(f().shortcut_dropdown()->currentText(), list->item(row)->text());
    };
    choose(0);
    QTest::qWait(20);
    // With nothing to list the model still holds one row, not zero.
    EXPECT_EQ(f().files_list_view()->model()->rowCount(), 1);
    choose(1);
    // Two rows are more than the previous choice left, so the old contents cannot satisfy this
    // wait.
    model_rows_at_least(2);
    EXPECT_EQ(f().terminal().browser().current_folder(), progs());
    EXPECT_GE(row_of("O1.NC"), 0);
}

// A description without a path brings up the message and adds no row. This start has no shortcuts,
// so the grid must still be empty afterwards.
TEST_F(SettingsPanelTest, addWithAnEmptyFieldIsRefused) {
    start();
    f().edit_shortcuts();
    ShortcutsEditor* editor = f().shortcuts_layout();
    editor->description_edit()->setText("Only a name");
    QTest::keyClick(editor->description_edit(), Qt::Key_End);
    BoxAnswerer ok(QMessageBox::Ok);
    QTest::mouseClick(editor->button("AddButton"), Qt::LeftButton);
    EXPECT_EQ(ok.text, "Need Description and Path\n");
    EXPECT_EQ(editor->grid()->rowCount(), 0);
}

}  // namespace
}  // namespace perfora
