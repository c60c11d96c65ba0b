/*
 * Drives the on-screen keyboard first beside a plain window with text fields and an editor, then
 * inside the real main window. In the first half a test sets a target number, clicks the
 * keyboard's buttons and reads text, caret, focus and signals of the widget that got the key. In
 * the second half a tap on a field chooses target and layout, and keys go in through
 * key_pressed(). Nearly all tests replace the real screen by a fixed one, so that positions and
 * heights can be compared as plain numbers.
 */
#include "ui/keyboard_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "terminal/screen_keyboard.h"
#include "ui/main_window_fixture.h"
#include "ui/nc_editor.h"
#include "ui/settings_window.h"
#include "ui/shortcuts_editor.h"

namespace perfora {
namespace {

// These are at once the modes show_keyboard() takes and the layout numbers key() takes to tell two
// keys with the same code apart.
constexpr int kLetters = 2;
constexpr int kNumbers = 3;

// A main window with two text fields and an editor, and the keyboard wired to them as the
// main window wires it.
class KeyboardWindowTest : public ::testing::Test {
  protected:
    // Builds the window before wiring the keyboard. The combo box has to be editable before its
    // field is registered, because lineEdit() of a fixed list is null. The check on exposure is an
    // EXPECT, as a fatal gtest assertion cannot be used in a constructor. The screen override
    // comes last and holds for each test that does not replace it.
    KeyboardWindowTest() {
        auto* layout = new QVBoxLayout(&window);
        filter = new QLineEdit(&window);
        save_name = new QLineEdit(&window);
        com_port = new QComboBox(&window);
        com_port->setEditable(true);
        editor = new QPlainTextEdit(&window);
        layout->addWidget(filter);
        layout->addWidget(save_name);
        layout->addWidget(com_port);
        layout->addWidget(editor);
        window.resize(1280, 800);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));

        keyboard.register_field(1, filter);
        keyboard.register_field(258, save_name);
        keyboard.register_field(7, com_port->lineEdit());
        keyboard.set_editor(editor);
        keyboard.set_main_window(&window);
        keyboard.set_screen_override(KeyboardWindow::Screen{1920, 1080, 1920, 1040, 1.0});
    }

    // Finds a layout by object name, whether shown or hidden; null when no child has that name.
    QWidget* layout(const char* name) { return keyboard.findChild<QWidget*>(name); }

    // Presses keys as a finger does, through the buttons.
    void tap(std::initializer_list<int> codes, int on = kLetters) {
        // The layout must be given because codes such as 8, 13 and 510 exist on both. click()
        // works on a hidden button as well, so tests can tap without showing the keyboard first.
        // The assertion leaves tap() alone and not the calling test: after a missing key the
        // remaining codes are not pressed, but the test goes on.
        for (int code : codes) {
            QPushButton* k = keyboard.key(code, on);
            ASSERT_NE(k, nullptr) << code;
            k->click();
        }
    }

    QWidget window;
    // The window is the parent of these widgets and deletes them, so the pointers own nothing.
    QLineEdit* filter = nullptr;
    QLineEdit* save_name = nullptr;
    QComboBox* com_port = nullptr;
    QPlainTextEdit* editor = nullptr;
    // Must stay declared after the window. Members are destroyed in reverse order, so the keyboard
    // goes first and detaches itself from its parent; the other way round the window would delete
    // a child that was never allocated with new.
    KeyboardWindow keyboard{&window};
};

TEST_F(KeyboardWindowTest, startsHiddenAsAFramelessToolWindowOnTop) {
    EXPECT_TRUE(keyboard.isWindow());
    EXPECT_FALSE(keyboard.isVisible());
    EXPECT_TRUE(keyboard.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(keyboard.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(keyboard.windowType(), Qt::Tool);
    EXPECT_EQ(keyboard.size(), QSize(865, 436));
    ASSERT_NE(layout("KeyboardLayout"), nullptr);
    ASSERT_NE(layout("NumbersLayout"), nullptr);
    // isHidden() asks about the layout's own state. isVisible() would be false here anyway, since
    // the window around it is not shown.
    EXPECT_TRUE(layout("KeyboardLayout")->isHidden());
    EXPECT_TRUE(layout("NumbersLayout")->isHidden());
    EXPECT_EQ(layout("KeyboardLayout")->size(), QSize(815, 213));
    EXPECT_EQ(layout("NumbersLayout")->size(), QSize(765, 213));
    EXPECT_EQ(keyboard.keyboard_mode(), 0);
    EXPECT_EQ(keyboard.keyboard_height(), 0);
    EXPECT_EQ(keyboard.target(), 1);
    EXPECT_TRUE(keyboard.upper_case());
}

TEST_F(KeyboardWindowTest, keysCarryTheirLabelsAndSitAtTheirDesignPlaces) {
    // Code and layout together name a key: 13 reads "Return" on the letters and "Ret" on the
    // numbers, at another size. The doubled ampersand is Qt's way to show one "&" on a button, and
    // text() gives it back doubled.
    const struct {
        int code, layout;
        const char* text;
        QRect geometry;
    } cases[] = {
        {'Q', kLetters, "Q", {14, 10, 57, 55}},       {8, kLetters, "<bs", {694, 10, 107, 55}},
        {13, kLetters, "Return", {694, 74, 107, 55}}, {400, kLetters, "&&123", {12, 138, 59, 55}},
        {' ', kLetters, "space", {626, 138, 57, 55}}, {520, kLetters, "", {764, 146, 40, 40}},
        {'+', kNumbers, "+", {14, 10, 57, 55}},       {13, kNumbers, "Ret", {694, 72, 59, 65}},
        {500, kNumbers, "&&abc", {12, 138, 61, 55}},  {'0', kNumbers, "0", {626, 138, 57, 55}},
        {300, kNumbers, "done", {697, 146, 55, 55}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QPushButton* k = keyboard.key(c.code, c.layout);
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->text(), c.text);
        EXPECT_EQ(k->geometry(), c.geometry);
        // Without this a tap would take the focus from the field being typed into.
        EXPECT_EQ(k->focusPolicy(), Qt::NoFocus);
    }
    EXPECT_EQ(keyboard.key('<', kNumbers)->font().pixelSize(), 20);
    EXPECT_EQ(keyboard.key('Q', kLetters)->font().pixelSize(), 16);
    // A key asked for on the layout that lacks it, or on a layout number that does not exist,
    // gives null and not the key of the other layout.
    EXPECT_EQ(keyboard.key(300, kLetters), nullptr);
    EXPECT_EQ(keyboard.key('Q', kNumbers), nullptr);
    EXPECT_EQ(keyboard.key('Q', 0), nullptr);
    for (int layout : {kLetters, kNumbers}) {
        // The arrows 510 and 515 repeat while held; Backspace does not, so a finger left on it
        // cannot empty a field.
        EXPECT_TRUE(keyboard.key(510, layout)->autoRepeat());
        EXPECT_TRUE(keyboard.key(515, layout)->autoRepeat());
        EXPECT_FALSE(keyboard.key(8, layout)->autoRepeat());
    }
}

TEST_F(KeyboardWindowTest, showsCentredOnTheTaskBarAndScalesToTheScreen) {
    // The left edge is half the full screen width less half the keyboard's: 960 - 407.5 = 552.5,
    // cut to 552. The bottom edge rests on the task bar: 828 + 212 = 1040. With the bar at the
    // side the centre is still that of the full 1920, and the keyboard stands 60 higher than the
    // bottom, as much as the bar takes off the width. At 800 wide the height follows the width:
    // 800 * 213 / 815 = 209. At 200 % the sizes are halved first and give the full HD result.
    const struct {
        const char* name;
        KeyboardWindow::Screen screen;
        QRect geometry;
    } cases[] = {
        {"full HD, bar at the bottom", {1920, 1080, 1920, 1040, 1}, {552, 828, 815, 212}},
        {"full HD, bar at the side", {1920, 1080, 1860, 1080, 1}, {552, 808, 815, 212}},
        {"800 wide", {800, 600, 800, 560, 1}, {0, 351, 800, 209}},
        {"back on full HD", {1920, 1080, 1920, 1040, 1}, {552, 828, 815, 212}},
        {"4K at 200 %", {3840, 2160, 3840, 2080, 2}, {552, 828, 815, 212}},
    };
    // The cases share one keyboard and their order matters: full HD after the narrow screen shows
    // that scaling starts from the design size and not from the size last shown.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        keyboard.set_screen_override(c.screen);
        keyboard.show_keyboard(kLetters);
        EXPECT_TRUE(keyboard.isVisible());
        EXPECT_EQ(keyboard.geometry(), c.geometry);
        EXPECT_EQ(keyboard.keyboard_height(), c.geometry.height());
        EXPECT_EQ(layout("KeyboardLayout")->geometry(), QRect(QPoint(0, 0), c.geometry.size()));
        EXPECT_EQ(layout("NumbersLayout")->geometry(), QRect(QPoint(0, 0), c.geometry.size()));
    }
    // On the narrow screen the keys shrink with the layout.
    keyboard.set_screen_override(KeyboardWindow::Screen{800, 600, 800, 560, 1});
    keyboard.show_keyboard(kLetters);
    // The scale is 800 / 815, about 0.98, and results are rounded to the nearest pixel: 694
    // becomes 681, 107 becomes 105 and 55 becomes 54, while the 10 at the top stays 10.
    EXPECT_EQ(keyboard.key(8, kLetters)->geometry(), QRect(681, 10, 105, 54));
    EXPECT_EQ(keyboard.key('Q', kLetters)->font().pixelSize(), 16);
}

TEST_F(KeyboardWindowTest, measuresTheMainWindowsScreenUnlessTold) {
    // Without an override the keyboard measures the screen the main window is on.
    keyboard.set_screen_override(std::nullopt);
    const QScreen* screen = window.screen();
    ASSERT_NE(screen, nullptr);
    // The sums below hold for an unscaled screen without reserved edges, so the test stops here on
    // any other.
    ASSERT_EQ(screen->devicePixelRatio(), 1.0);
    ASSERT_EQ(screen->geometry(), screen->availableGeometry());  // no task bar here
    const QRect full = screen->geometry();
    keyboard.show_keyboard(kNumbers);
    // The full design width is kept from a screen 870 wide upwards (870 - 5 = 865); anything
    // narrower is filled from edge to edge.
    const int width = full.width() - 5 >= 865 ? 815 : full.width();
    EXPECT_EQ(keyboard.width(), width);
    EXPECT_EQ(keyboard.x(), full.x() + static_cast<int>(full.width() / 2.0 - width / 2.0));
    EXPECT_EQ(keyboard.y() + keyboard.height(), full.y() + full.height());
    EXPECT_EQ(keyboard.keyboard_height(), keyboard.height());
}

TEST_F(KeyboardWindowTest, showsOneLayoutAtATime) {
    keyboard.show_keyboard(kLetters);
    EXPECT_EQ(keyboard.keyboard_mode(), 2);
    EXPECT_TRUE(layout("KeyboardLayout")->isVisible());
    EXPECT_FALSE(layout("NumbersLayout")->isVisible());

    // Key 400 leads from letters to numbers and key 500 back, through the same mode that
    // show_keyboard() sets.
    tap({400});
    EXPECT_EQ(keyboard.keyboard_mode(), 3);
    EXPECT_FALSE(layout("KeyboardLayout")->isVisible());
    EXPECT_TRUE(layout("NumbersLayout")->isVisible());
    EXPECT_EQ(keyboard.keyboard_height(), 212);

    // Modes other than 0, 2 and 3 change nothing.
    keyboard.show_keyboard(1);
    keyboard.show_keyboard(7);
    EXPECT_EQ(keyboard.keyboard_mode(), 3);
    EXPECT_TRUE(keyboard.isVisible());

    tap({500}, kNumbers);
    EXPECT_EQ(keyboard.keyboard_mode(), 2);
    EXPECT_TRUE(layout("KeyboardLayout")->isVisible());

    keyboard.show_keyboard(0);
    EXPECT_FALSE(keyboard.isVisible());
    EXPECT_TRUE(layout("KeyboardLayout")->isHidden());
    EXPECT_TRUE(layout("NumbersLayout")->isHidden());
    EXPECT_EQ(keyboard.keyboard_mode(), 0);
    EXPECT_EQ(keyboard.keyboard_height(), 0);
}

TEST_F(KeyboardWindowTest, autoKeyboardOffNeverShowsAndHidesAShownKeyboard) {
    bool ticked = true;
    // The setting is handed over as a function and asked again at each show, so changing the
    // variable below takes effect without another call.
    keyboard.set_auto_keyboard([&ticked] { return ticked; });
    keyboard.show_keyboard(kNumbers);
    ASSERT_TRUE(keyboard.isVisible());

    ticked = false;
    for (int mode : {kLetters, kNumbers, 0}) {
        keyboard.show_keyboard(mode);
        EXPECT_FALSE(keyboard.isVisible());
        EXPECT_EQ(keyboard.keyboard_mode(), 0);
    }
    // The layout key is bound by the setting too: switching to the numbers must not bring the
    // keyboard up by a side door.
    tap({400});
    EXPECT_FALSE(keyboard.isVisible());

    ticked = true;
    keyboard.show_keyboard(kLetters);
    EXPECT_TRUE(keyboard.isVisible());
}

// Shows that a call without a main window is dropped whole: mode and size stay as they were, and
// the same call works once a window is set.
TEST(KeyboardWindowAlone, withoutAMainWindowNothingShows) {
    KeyboardWindow keyboard;
    keyboard.set_screen_override(KeyboardWindow::Screen{1920, 1080, 1920, 1040, 1.0});
    keyboard.show_keyboard(2);
    EXPECT_FALSE(keyboard.isVisible());
    EXPECT_EQ(keyboard.keyboard_mode(), 0);
    EXPECT_EQ(keyboard.size(), QSize(865, 436));

    QWidget window;
    keyboard.set_main_window(&window);
    keyboard.show_keyboard(2);
    EXPECT_TRUE(keyboard.isVisible());
}

TEST_F(KeyboardWindowTest, targetsOutsideTheListGoToTheFilterField) {
    // Target 2 is kept although the fixture registers no field for it: a number is accepted by the
    // list of known targets, not by what is wired up.
    for (int t : {2, 7, 256, 258}) {
        keyboard.set_target(t);
        EXPECT_EQ(keyboard.target(), t);
    }
    keyboard.set_target(99);
    EXPECT_EQ(keyboard.target(), 1);
    tap({'G'});
    EXPECT_EQ(filter->text(), "G");
}

TEST_F(KeyboardWindowTest, keysTypeIntoTheTargetFieldAsTypingDoes) {
    keyboard.set_target(258);
    save_name->setText("O100");
    save_name->setCursorPosition(1);
    // Qt sends textEdited for edits by the user and not for setText(), so these counts prove that
    // keys arrive as typing. The spies start after setText(), which would otherwise add one to
    // textChanged.
    QSignalSpy edited(save_name, &QLineEdit::textEdited);
    QSignalSpy changed(save_name, &QLineEdit::textChanged);

    // With the caret after "O", the four keys build "OP100", "OPR100", "OPR.100" and "OPR.1100";
    // the caret moves from 1 to 5.
    tap({'P', 'R'});
    tap({'.', '1'}, kNumbers);
    EXPECT_EQ(save_name->text(), "OPR.1100");
    EXPECT_EQ(save_name->cursorPosition(), 5);
    EXPECT_EQ(edited.count(), 4);
    EXPECT_EQ(changed.count(), 4);
    EXPECT_EQ(edited.last().at(0).toString(), "OPR.1100");
    EXPECT_TRUE(save_name->hasFocus());
    EXPECT_EQ(QApplication::activeWindow(), &window);
    EXPECT_TRUE(filter->text().isEmpty());

    tap({8, 8});
    EXPECT_EQ(save_name->text(), "OPR100");
    EXPECT_EQ(save_name->cursorPosition(), 3);
    EXPECT_EQ(edited.count(), 6);
}

// Shift changes the labels and what a field receives. The editor gets a capital even while the key
// reads "q".
TEST_F(KeyboardWindowTest, shiftOffTypesSmallLettersIntoAFieldAndCapitalsIntoTheEditor) {
    QPushButton* shift = keyboard.key(520, kLetters);
    EXPECT_EQ(shift->property("arrowRotation").toInt(), 90);
    const qint64 up_icon = shift->icon().cacheKey();

    tap({520});
    EXPECT_FALSE(keyboard.upper_case());
    EXPECT_EQ(keyboard.key('Q', kLetters)->text(), "q");
    EXPECT_EQ(keyboard.key('Z', kLetters)->text(), "z");
    // Keys with a word on them keep their label; the change of case is for the letters.
    EXPECT_EQ(keyboard.key(13, kLetters)->text(), "Return");
    EXPECT_EQ(shift->property("arrowRotation").toInt(), -90);
    EXPECT_NE(shift->icon().cacheKey(), up_icon);

    keyboard.set_target(1);
    tap({'Q'});
    EXPECT_EQ(filter->text(), "q");

    keyboard.set_target(256);
    tap({'Q'});
    EXPECT_EQ(editor->toPlainText(), "Q");

    tap({520});
    EXPECT_TRUE(keyboard.upper_case());
    EXPECT_EQ(keyboard.key('Q', kLetters)->text(), "Q");
    EXPECT_EQ(shift->property("arrowRotation").toInt(), 90);
    keyboard.set_target(1);
    tap({'Q'});
    EXPECT_EQ(filter->text(), "qQ");
}

TEST_F(KeyboardWindowTest, backspaceAndArrowsInAField) {
    keyboard.set_target(7);
    QLineEdit* field = com_port->lineEdit();
    field->setText("COM3");
    field->setCursorPosition(0);
    QSignalSpy edited(field, &QLineEdit::textEdited);

    // Backspace at the start has nothing to remove and must send no textEdited either.
    tap({8});
    EXPECT_EQ(field->text(), "COM3");
    EXPECT_EQ(field->cursorPosition(), 0);
    EXPECT_EQ(edited.count(), 0);

    // Five steps to the right in a text of four characters stop at 4, the end. Two back stand at
    // 2, where Backspace takes the "O".
    tap({515, 515, 515, 515, 515});
    EXPECT_EQ(field->cursorPosition(), 4);
    tap({510, 510});
    EXPECT_EQ(field->cursorPosition(), 2);
    tap({8});
    EXPECT_EQ(field->text(), "CM3");
    EXPECT_EQ(field->cursorPosition(), 1);
    EXPECT_EQ(edited.count(), 1);
    EXPECT_EQ(com_port->currentText(), "CM3");

    // A selection is not replaced: the key goes in at its start and the selection is gone.
    field->setText("G01X5");
    field->setSelection(3, 2);
    tap({'Y'});
    EXPECT_EQ(field->text(), "G01YX5");
    EXPECT_FALSE(field->hasSelectedText());
    EXPECT_EQ(field->cursorPosition(), 4);
    // An arrow clears a selection too, moving from its start.
    field->setSelection(1, 3);
    tap({515});
    EXPECT_FALSE(field->hasSelectedText());
    EXPECT_EQ(field->cursorPosition(), 2);
}

TEST_F(KeyboardWindowTest, charactersAreCountedAsCharacters) {
    keyboard.set_target(1);
    // "Ä" is one UTF-16 unit, the smiley two; the caret sits after the smiley.
    filter->setText(QString::fromUtf8("\xC3\x84\xF0\x9F\x98\x80Z"));
    filter->setCursorPosition(3);
    tap({'B'});
    // The literal is split because a hex escape takes in all hex digits that follow it: "B" would
    // be read as part of "\x80".
    EXPECT_EQ(filter->text(), QString::fromUtf8("\xC3\x84\xF0\x9F\x98\x80"
                                                "BZ"));
    EXPECT_EQ(filter->cursorPosition(), 4);
    // The first Backspace takes the "B", the second both units of the smiley, so the caret falls
    // from 3 to 1. Removing one unit would leave half a character in the text.
    tap({8, 8});
    EXPECT_EQ(filter->text(), QString::fromUtf8("\xC3\x84Z"));
    EXPECT_EQ(filter->cursorPosition(), 1);
}

TEST_F(KeyboardWindowTest, returnInAFieldClosesTheKeyboardAndKeepsTheText) {
    keyboard.set_target(258);
    save_name->setText("O1");
    keyboard.show_keyboard(kLetters);
    // Started after setText(), so a count of 0 means Return itself neither typed nor changed
    // anything.
    QSignalSpy edited(save_name, &QLineEdit::textEdited);
    tap({13});
    EXPECT_FALSE(keyboard.isVisible());
    EXPECT_EQ(keyboard.keyboard_mode(), 0);
    EXPECT_EQ(save_name->text(), "O1");
    EXPECT_EQ(edited.count(), 0);
}

TEST_F(KeyboardWindowTest, theEditorGetsKeystrokes) {
    keyboard.set_target(256);
    keyboard.show_keyboard(kLetters);
    tap({'G', 13, 'X'});
    tap({'1', '.', '5'}, kNumbers);
    EXPECT_EQ(editor->toPlainText(), "G\nX1.5");
    EXPECT_TRUE(keyboard.isVisible());  // Return in the editor is a new line, not the end

    // Two to the left stands between "1" and "."; Backspace takes the "1".
    tap({510, 510, 8});
    EXPECT_EQ(editor->toPlainText(), "G\nX.5");
    EXPECT_EQ(editor->textCursor().positionInBlock(), 1);
    tap({515, 'Z'});
    EXPECT_EQ(editor->toPlainText(), "G\nX.Z5");
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_EQ(QApplication::activeWindow(), &window);
}

// The callback runs when Done is pressed with the editor as target; with a field as target the
// keyboard closes and nothing else happens.
TEST_F(KeyboardWindowTest, doneClosesAndGivesTheEditorItsRoomBack) {
    int done_for_editor = 0;
    keyboard.on_done_for_editor = [&done_for_editor] { ++done_for_editor; };

    keyboard.set_target(1);
    keyboard.show_keyboard(kNumbers);
    tap({300}, kNumbers);
    EXPECT_FALSE(keyboard.isVisible());
    EXPECT_EQ(done_for_editor, 0);

    keyboard.set_target(256);
    keyboard.show_keyboard(kNumbers);
    tap({300}, kNumbers);
    EXPECT_FALSE(keyboard.isVisible());
    EXPECT_EQ(keyboard.keyboard_mode(), 0);
    EXPECT_EQ(done_for_editor, 1);
    EXPECT_TRUE(editor->toPlainText().isEmpty());
}

TEST_F(KeyboardWindowTest, anArrowHeldDownRepeats) {
    keyboard.set_target(1);
    filter->setText(QString(40, 'X'));
    filter->setCursorPosition(40);
    keyboard.show_keyboard(kLetters);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&keyboard));
    QPushButton* left = keyboard.key(510, kLetters);
    QTest::mousePress(left, Qt::LeftButton);
    // Waits for the first repeat and a few more. The check asks for at least three steps, more
    // than a single click makes, and leaves slack for slow timers.
    QTest::qWait(left->autoRepeatDelay() + 4 * left->autoRepeatInterval());
    QTest::mouseRelease(left, Qt::LeftButton);
    EXPECT_LT(filter->cursorPosition(), 40 - 2);
}

}  // namespace
}  // namespace perfora

namespace perfora {
namespace {

using testing::read_file;

// The keyboard as the main window drives it, on a 1920 × 1080 screen with a 40 high task bar.
class WindowKeyboardTest : public testing::MainWindowTest {
  protected:
    // Call this before the first tap: it starts the window and fixes the screen, on which the
    // keyboard is 212 high.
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
    // The layout is chosen when the keyboard comes up from hidden, so it has to be put away before
    // the same field can bring up the numbers.
    keyboard->hide_keyboard();
    press(f().settings_window()->punch_wait());
    EXPECT_EQ(keyboard->keyboard_mode(), kKeyboardNumbers);

    // Keys go to the tapped field and from there into the settings model.
    f().settings_window()->punch_wait()->clear();
    keyboard->key_pressed('7');
    EXPECT_EQ(f().terminal().settings().punch_wait_text(), "7");
}

TEST_F(WindowKeyboardTest, aCtrlReleaseOnTheShortcutListOnlyPutsTheKeyboardAway) {
    start_with_keyboard();
    press(f().filter_edit());
    ASSERT_EQ(keyboard->keyboard_mode(), kKeyboardLetters);
    QWidget* list = f().shortcut_list_view()->viewport();
    // A plain release serves as the counter-check: the keyboard stays, so it is the Ctrl key that
    // puts it away. The events go to the viewport, where a Qt list receives its mouse input.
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
    // The button says why it brings nothing up.
    testing::BoxAnswerer ok(QMessageBox::Ok);
    QTest::mouseClick(f().edit_button(), Qt::LeftButton);
    EXPECT_TRUE(ok.answered);
    EXPECT_EQ(keyboard->keyboard_mode(), kKeyboardHidden);
    // The bar gets no extra room when no keyboard comes up.
    EXPECT_EQ(f().button_bar()->height(), 72);
}

TEST_F(WindowKeyboardTest, aSettingsFieldIsScrolledAboveTheKeyboard) {
    start_with_keyboard();
    slide_in();
    SettingsWindow* panel = f().settings_window();
    QLineEdit* field = panel->after_string();
    press(field);
    // With a height of 0 the comparison below would prove nothing about the keyboard.
    ASSERT_GT(keyboard->keyboard_height(), 0);
    const int top_in_window = panel->content_y(field) - panel->scroll_offset() + 115;
    EXPECT_GT(panel->scroll_offset(), 0);
    // Twice the field's height has to fit above the keyboard's upper edge: the field itself and as
    // much again below it.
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
    // Both spellings are looked for, with the default extension and without, so a save under
    // either name would show.
    EXPECT_FALSE(std::filesystem::exists(dir.file("progs/NEW.NC")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("progs/NEW")));
}

TEST_F(WindowKeyboardTest, theEditorsKeyboardTakesTheButtonBarsPlace) {
    start_with_keyboard();
    // Measured before the keyboard opens, as all later heights are compared with it.
    const int bar = f().button_bar()->height();
    QTest::mouseClick(f().edit_button(), Qt::LeftButton);
    EXPECT_EQ(keyboard->target(), kTargetEditor);
    const int keyboard_height = keyboard->keyboard_height();
    EXPECT_EQ(keyboard_height, 212);  // 815 / (815 / 213) in single precision, truncated
    // The bar takes the keyboard's height on top of its own row of buttons: the design made
    // it just as high as the keyboard, which put Reset under the keyboard on a screen the
    // window fills.
    EXPECT_EQ(f().button_bar()->height(), bar + keyboard_height);
    EXPECT_EQ(f().button("ResetButton")->y(), 10);
    // Done gives the room back at once, unlike Esc further down.
    keyboard->key_pressed(kKeyDone);
    EXPECT_EQ(f().button_bar()->height(), bar);

    // Esc closes it but leaves the bar until the window is resized.
    QTest::mouseClick(f().edit_button(), Qt::LeftButton);
    QTest::keyClick(&f().editor(), Qt::Key_Escape);
    EXPECT_EQ(keyboard->keyboard_mode(), kKeyboardHidden);
    EXPECT_EQ(f().button_bar()->height(), bar + keyboard_height);
    f().resize(1200, 800);
    // Lets the event loop deliver the resize before the bar is measured.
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
