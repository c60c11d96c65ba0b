#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPropertyAnimation>
#include <QPushButton>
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
#include "ui/settings_window.h"
#include "ui/shortcuts_editor.h"

namespace perfora {
namespace {

using testing::BoxAnswerer;
using testing::read_file;
using testing::write_file;

class SettingsPanelTest : public testing::MainFormTest {
  protected:
    void wait_for_animation() {
        for (int i = 0; i < 200 && f().settings_animation()->state() == QAbstractAnimation::Running;
             ++i) {
            QTest::qWait(10);
        }
        ASSERT_NE(f().settings_animation()->state(), QAbstractAnimation::Running);
    }
    static void double_tap_item(QAbstractItemView* view, QModelIndex index) {
        const QPoint at = view->visualRect(index).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    }
    static void double_tap_item(QListWidget* list, int row) {
        double_tap_item(list, list->model()->index(row, 0));
    }
    static void tap_row(QTableWidget* grid, int row) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(row, 0)).center());
    }
    void slide_in() {
        QTest::mouseClick(f().settings_button(), Qt::LeftButton);
        wait_for_animation();
        ASSERT_TRUE(f().settings_in_view());
    }
    void slide_out() {
        QTest::mouseClick(f().settings_window()->end_settings_button(), Qt::LeftButton);
        wait_for_animation();
        ASSERT_FALSE(f().settings_in_view());
    }
    MainWindow& f() { return *form; }
    std::string ini() const { return read_file(dir.file("dnc.ini")); }
    std::string ini_value(const std::string& section, const std::string& key) const {
        IniFile file(dir.file("dnc.ini"));
        return file.read_string(section, key, "<none>");
    }
};

TEST_F(SettingsPanelTest, slidingInAndOutWithoutAChangeWritesNothing) {
    start();
    const std::string before = ini();
    slide_in();
    EXPECT_EQ(f().settings_window()->x(), f().width() - SettingsWindow::kWidth - 10);
    EXPECT_EQ(f().settings_window()->settings_label()->text(), "Settings: Mill");
    slide_out();
    EXPECT_EQ(f().settings_window()->x(), f().width());
    EXPECT_EQ(ini(), before);
}

TEST_F(SettingsPanelTest, aChangeIsWrittenIntoItsFormatOnSlideOut) {
    start();
    slide_in();
    f().settings_window()->default_extension()->setText(".TAP");
    QTest::keyClick(f().settings_window()->default_extension(), Qt::Key_End);
    QTest::mouseClick(f().settings_window()->check("StripBlankLinesCheckBox"), Qt::LeftButton);
    // Nothing reaches the file while the panel is still open.
    EXPECT_EQ(ini_value("Mill", "DefaultExt"), ".NC");
    slide_out();
    EXPECT_EQ(ini_value("Mill", "DefaultExt"), ".TAP");
    EXPECT_EQ(ini_value("Mill", "StripBlankLines"), "1");
}

TEST_F(SettingsPanelTest, theGearDoesNothingWhileATransferRuns) {
    start();
    f().system().disable_buttons();
    QTest::mouseClick(f().settings_button(), Qt::LeftButton);
    wait_for_animation();
    EXPECT_FALSE(f().settings_in_view());
    EXPECT_EQ(f().settings_window()->x(), f().width());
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

    EXPECT_EQ(ini_value("Mill", "DefaultExt"), ".MPF");
    EXPECT_EQ(ini_value("Lathe", "DefaultExt"), ".MPF");
    EXPECT_EQ(f().machine_dropdown()->currentText(), "Lathe");
    EXPECT_EQ(f().system().store().current_machine_name(), "Lathe");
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
    double_tap_item(list, 0);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(f().machine_dropdown()->currentText(), "Lathe");
    EXPECT_EQ(f().system().settings().default_extension(), ".LTH");
}

TEST_F(SettingsPanelTest, shortcutsRoundTripThroughTheIniAndLeadToTheirFolder) {
    std::filesystem::create_directory(dir.file("other"));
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
    EXPECT_EQ(editor->grid()->item(0, 1)->text().toStdString(),
              " lathe," + dir.file("other").string());
    QListWidget* list = f().shortcut_list_view();
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "Cell 2");

    // Choosing a shortcut lists its folder; one whose folder is gone lists nothing.
    const auto choose = [&](int row) {
        QTest::mouseClick(f().shortcut_dropdown(), Qt::LeftButton);
        ASSERT_TRUE(list->isVisible());
        double_tap_item(list, row);
        EXPECT_FALSE(list->isVisible());
        EXPECT_EQ(f().shortcut_dropdown()->currentText(), list->item(row)->text());
    };
    choose(0);
    QTest::qWait(20);
    EXPECT_EQ(f().files_list_view()->model()->rowCount(), 1);
    choose(1);
    model_rows_at_least(2);
    EXPECT_EQ(f().system().browser().current_folder(), progs());
    EXPECT_GE(row_of("O1.NC"), 0);
}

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

TEST_F(SettingsPanelTest, aboutBoxNamesTheVersionAndSlidesIn) {
    AboutBox box("2.3.4.5");
    EXPECT_EQ(box.version_label()->text(), "Ver.  2.3.4.5");
    for (int shown = 0; shown < 2; ++shown) {
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        EXPECT_EQ(box.slide()->state(), QAbstractAnimation::Running);
        box.slide()->setCurrentTime(box.slide()->duration());
        EXPECT_EQ(box.layer()->y(), 0);
        box.hide();
    }
    std::string opened;
    box.open_document = [&](const std::string& target) { opened = target; };
    box.open_support_mail();
    EXPECT_EQ(opened.rfind("mailto:", 0), 0u) << opened;
}

// The keyboard as the main window drives it, on a 1920 × 1080 screen with a 40 high task bar.
class WindowKeyboardTest : public SettingsPanelTest {
  protected:
    MainWindow& start_with_keyboard() {
        start();
        keyboard->set_screen_override(KeyboardWindow::Screen{1920, 1080, 1920, 1040, 1.0});
        return f();
    }
    static void press(QWidget* field) { QTest::mouseClick(field, Qt::LeftButton); }
};

TEST_F(WindowKeyboardTest, aTapChoosesTheLayoutByTheField) {
    start_with_keyboard();
    press(f().filter_edit());
    EXPECT_EQ(keyboard->keyboard_mode(), kKeyboardLetters);
    EXPECT_EQ(keyboard->target(), kTargetFilterEdit);
    EXPECT_TRUE(keyboard->isVisible());
    // A keyboard already up keeps its layout for the next field.
    press(f().settings_window()->punch_wait());
    EXPECT_EQ(keyboard->keyboard_mode(), kKeyboardLetters);
    EXPECT_EQ(keyboard->target(), kTargetPunchWait);
    keyboard->hide_keyboard();
    press(f().settings_window()->punch_wait());
    EXPECT_EQ(keyboard->keyboard_mode(), kKeyboardNumbers);

    // Keys go to the tapped field and from there into the settings model.
    f().settings_window()->punch_wait()->clear();
    keyboard->key_pressed('7');
    EXPECT_EQ(f().system().settings().punch_wait_text(), "7");
}

TEST_F(WindowKeyboardTest, aCtrlReleaseOnTheShortcutListOnlyPutsTheKeyboardAway) {
    start_with_keyboard();
    press(f().filter_edit());
    ASSERT_EQ(keyboard->keyboard_mode(), kKeyboardLetters);
    QWidget* list = f().shortcut_list_view()->viewport();
    QTest::mouseRelease(list, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(keyboard->keyboard_mode(), kKeyboardLetters);
    QTest::mouseRelease(list, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
    EXPECT_EQ(keyboard->keyboard_mode(), kKeyboardHidden);
}

TEST_F(WindowKeyboardTest, autoKeyboardOffKeepsItAway) {
    start_with_keyboard();
    f().settings_window()->check("AutoKeyboard")->setChecked(false);
    press(f().filter_edit());
    EXPECT_EQ(keyboard->keyboard_mode(), kKeyboardHidden);
    QTest::mouseClick(f().edit_button(), Qt::LeftButton);
    EXPECT_EQ(keyboard->keyboard_mode(), kKeyboardHidden);
    EXPECT_EQ(f().button_bar()->height(), 60);
}

TEST_F(WindowKeyboardTest, aSettingsFieldIsScrolledAboveTheKeyboard) {
    start_with_keyboard();
    slide_in();
    SettingsWindow* panel = f().settings_window();
    QLineEdit* field = panel->after_string();
    press(field);
    ASSERT_GT(keyboard->keyboard_height(), 0);
    const int top_in_window = panel->content_y(field) - panel->scroll_offset() + 115;
    EXPECT_GT(panel->scroll_offset(), 0);
    EXPECT_LE(top_in_window + 2 * field->height(), f().height() - keyboard->keyboard_height());
    // A field that is in sight already stays where it is.
    keyboard->hide_keyboard();
    panel->set_scroll_offset(0);
    press(panel->com_port()->lineEdit());
    EXPECT_EQ(keyboard->target(), kTargetComPortCombobox);
    EXPECT_EQ(panel->scroll_offset(), 0);
}

TEST_F(WindowKeyboardTest, returnInTheSaveAsFieldClosesTheKeyboardWithoutSaving) {
    start_with_keyboard();
    double_tap("O1.NC");
    QTest::mouseClick(f().button("SaveButton"), Qt::LeftButton);
    ASSERT_TRUE(f().save_layout()->isVisible());
    EXPECT_EQ(keyboard->keyboard_mode(), kKeyboardLetters);
    EXPECT_EQ(keyboard->target(), kTargetSaveFilenameEdit);
    f().save_filename_edit()->clear();
    for (int code : {int('N'), int('E'), int('W'), kKeyReturn})
        keyboard->key_pressed(code);
    EXPECT_EQ(keyboard->keyboard_mode(), kKeyboardHidden);
    EXPECT_TRUE(f().save_layout()->isVisible());
    EXPECT_EQ(f().save_filename_edit()->text(), "NEW");
    EXPECT_FALSE(std::filesystem::exists(dir.file("progs/NEW.NC")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("progs/NEW")));
}

TEST_F(WindowKeyboardTest, theEditorsKeyboardTakesTheButtonBarsPlace) {
    start_with_keyboard();
    const int bar = f().button_bar()->height();
    QTest::mouseClick(f().edit_button(), Qt::LeftButton);
    EXPECT_EQ(keyboard->target(), kTargetEditor);
    const int keyboard_height = keyboard->keyboard_height();
    EXPECT_EQ(keyboard_height, 212);  // 815 / (815 / 213) in single precision, truncated
    EXPECT_EQ(f().button_bar()->height(), keyboard_height);
    keyboard->key_pressed(kKeyDone);
    EXPECT_EQ(f().button_bar()->height(), bar);

    // Esc closes it but leaves the bar until the window is resized.
    QTest::mouseClick(f().edit_button(), Qt::LeftButton);
    QTest::keyClick(&f().editor(), Qt::Key_Escape);
    EXPECT_EQ(keyboard->keyboard_mode(), kKeyboardHidden);
    EXPECT_EQ(f().button_bar()->height(), keyboard_height);
    f().resize(1200, 800);
    QTest::qWait(20);
    EXPECT_EQ(f().button_bar()->height(), bar);

    // The gear takes the keyboard away and gives the bar back.
    QTest::mouseClick(f().edit_button(), Qt::LeftButton);
    QTest::mouseClick(f().settings_button(), Qt::LeftButton);
    EXPECT_EQ(keyboard->keyboard_mode(), kKeyboardHidden);
    EXPECT_EQ(f().button_bar()->height(), bar);
}

}  // namespace
}  // namespace perfora
