#include "ui/find_bar.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <string>
#include <vector>

#include "terminal/screen_keyboard.h"
#include "nc/nc_find.h"
#include "ui/main_window_fixture.h"
#include "ui/nc_editor.h"

namespace perfora {
namespace {

using testing::write_file;

class FindBarTest : public testing::MainWindowTest {
  protected:
    // A program of `lines` lines; the ones in `special` hold their own text.
    MainWindow& start_with_program(int lines, const std::vector<std::pair<int, std::string>>& special) {
        std::string text;
        for (int n = 1; n <= lines; ++n) {
            std::string line = "N" + std::to_string(n) + " G01 X" + std::to_string(n % 97) + ". Y2.";
            for (const auto& [at, own] : special) {
                if (at == n) line = own;
            }
            text += line + "\r\n";
        }
        program_text = text;
        write_file(dir.file("progs/BIG.NC"), text);
        MainWindow& w = start();
        w.editor().load_file(dir.file("progs/BIG.NC").string());
        return w;
    }
    FindBar& bar() { return *f().find_bar(); }
    int caret_line() { return f().editor().caret().line; }
    std::string message() { return bar().message_label()->text().toStdString(); }
    // The line the caret's line is shown at, counted from the top of the editor's view.
    bool caret_line_in_sight() {
        const int line = caret_line() - 1;
        const int first = f().editor().firstVisibleLine();
        const int on_screen =
            static_cast<int>(f().editor().SendScintilla(NcEditor::SCI_LINESONSCREEN));
        const bool in_sight = line >= first + bar().covered_lines() && line < first + on_screen;
        if (!in_sight)
            ADD_FAILURE() << "line " << line << " first " << first << " covered "
                          << bar().covered_lines() << " on screen " << on_screen;
        return in_sight;
    }
    std::string program_text;
};

TEST_F(FindBarTest, ctrlGGoesToALineAndShowsItBelowTheBar) {
    MainWindow& w = start_with_program(5000, {});
    ASSERT_FALSE(bar().isVisible());
    w.editor().setFocus();
    QTest::keyClick(&w.editor(), Qt::Key_G, Qt::ControlModifier);
    ASSERT_TRUE(bar().isVisible());
    EXPECT_TRUE(bar().line_edit()->hasFocus());
    // Over the editor, as wide as it, and every button large enough for a finger.
    EXPECT_EQ(bar().width(), w.editor().width());
    EXPECT_EQ(bar().mapTo(&w, QPoint(0, 0)), w.editor().mapTo(&w, QPoint(0, 0)));
    for (QPushButton* b : {bar().go_button(), bar().next_button(), bar().previous_button(),
                           bar().word_button(), bar().any_button(), bar().close_button()}) {
        SCOPED_TRACE(b->objectName().toStdString());
        EXPECT_GE(b->height(), 44);
        EXPECT_GE(b->width(), 44);
        EXPECT_TRUE(bar().rect().contains(b->geometry()));
    }

    for (const int line : {4000, 2, 5000, 1}) {
        SCOPED_TRACE(line);
        bar().line_edit()->setText(QString::number(line));
        QTest::keyClick(bar().line_edit(), Qt::Key_Return);
        EXPECT_EQ(caret_line(), line);
        // A send from the caret starts there, as after a tap on the line.
        EXPECT_EQ(w.terminal().transfer().current_line, line);
        EXPECT_EQ(w.editor().caret().column, 0);
        EXPECT_TRUE(caret_line_in_sight());
        EXPECT_EQ(message(), "Line " + std::to_string(line) + " of 5000");
    }

    // What cannot be a line leaves the caret where it is and says why.
    bar().line_edit()->setText("300");
    QTest::mouseClick(bar().go_button(), Qt::LeftButton);
    struct Bad {
        const char* typed;
        const char* said;
    };
    const Bad bad[] = {
        {"", "Type a line number from 1 to 5000"},
        {"0", "Type a line number from 1 to 5000"},
        {"5001", "The program has 5000 lines"},
        {"999999999", "The program has 5000 lines"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.typed);
        bar().line_edit()->setText(b.typed);
        QTest::mouseClick(bar().go_button(), Qt::LeftButton);
        EXPECT_EQ(caret_line(), 300);
        EXPECT_EQ(message(), b.said);
    }
    // Only digits go into the field.
    bar().line_edit()->clear();
    QTest::keyClicks(bar().line_edit(), "1x2-3");
    EXPECT_EQ(bar().line_edit()->text(), "123");

    QTest::mouseClick(bar().close_button(), Qt::LeftButton);
    EXPECT_FALSE(bar().isVisible());
    // Esc on a keyboard closes it too.
    QTest::keyClick(&w.editor(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(bar().isVisible());
    QTest::keyClick(bar().text_edit(), Qt::Key_Escape);
    EXPECT_FALSE(bar().isVisible());
}

TEST_F(FindBarTest, everyControlHasItsOwnFingerSizedPlaceFromTabletToPanelWidth) {
    start_with_program(10, {});
    // The editor's widths on the small tablet, a 1024 screen and the 1280 panel.
    for (const int width : {480, 500, 755, 1011}) {
        SCOPED_TRACE(width);
        bar().lay_out_for_width(width);
        const std::vector<QWidget*> controls = {
            bar().line_edit(),   bar().go_button(),      bar().text_edit(),
            bar().word_button(), bar().any_button(),     bar().previous_button(),
            bar().next_button(), bar().close_button(),   bar().message_label()};
        for (std::size_t i = 0; i < controls.size(); ++i) {
            SCOPED_TRACE(controls[i]->objectName().toStdString());
            EXPECT_TRUE(bar().rect().contains(controls[i]->geometry()));
            if (controls[i] != bar().message_label()) EXPECT_GE(controls[i]->height(), 44);
            for (std::size_t j = i + 1; j < controls.size(); ++j)
                EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
                    << controls[j]->objectName().toStdString();
        }
        for (QPushButton* b : {bar().word_button(), bar().any_button()}) {
            SCOPED_TRACE(b->text().toStdString());
            EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text()) + 8);
        }
    }
}

TEST_F(FindBarTest, nextAndPreviousStepThroughNcWordsAndWrapAtTheEnds) {
    MainWindow& w = start_with_program(3000, {{10, "T5 M06 (12MM END MILL)"},
                                              {20, "T50 M06"},
                                              {1500, "N1500T5M6"},
                                              {2000, "MT5"},
                                              {2500, "t5 m6"},
                                              {2800, "(WHY? CHECK)"}});
    QTest::keyClick(&w.editor(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(bar().isVisible());
    EXPECT_TRUE(bar().text_edit()->hasFocus());
    QTest::keyClicks(bar().text_edit(), "t5");

    // The bar finds what the rule finds in the program's text, in order.
    std::vector<int> expected;
    for (std::size_t at = find_next(program_text, "t5", FindMode::kNcWord); at != std::string::npos;
         at = find_next(program_text, "t5", FindMode::kNcWord, at + 1))
        expected.push_back(1 + static_cast<int>(std::count(program_text.begin(),
                                                           program_text.begin() + at, '\n')));
    ASSERT_EQ(expected, (std::vector<int>{10, 1500, 2500}));

    for (const int line : expected) {
        QTest::mouseClick(bar().next_button(), Qt::LeftButton);
        EXPECT_EQ(caret_line(), line);
        EXPECT_EQ(w.editor().selected_text().size(), 2u);
        EXPECT_TRUE(caret_line_in_sight());
        EXPECT_EQ(message(), "Found in line " + std::to_string(line));
        EXPECT_EQ(w.terminal().transfer().current_line, line);
    }
    // The end: said, the match stays selected; the next press starts again at the top.
    QTest::mouseClick(bar().next_button(), Qt::LeftButton);
    EXPECT_EQ(message(), "Reached the end: Next starts at the top");
    EXPECT_EQ(caret_line(), 2500);
    QTest::mouseClick(bar().next_button(), Qt::LeftButton);
    EXPECT_EQ(caret_line(), 10);

    // Backwards from line 10 meets the top, then goes round to the last.
    QTest::mouseClick(bar().previous_button(), Qt::LeftButton);
    EXPECT_EQ(message(), "Reached the top: Previous starts at the end");
    EXPECT_EQ(caret_line(), 10);
    for (const int line : {2500, 1500, 10}) {
        QTest::mouseClick(bar().previous_button(), Qt::LeftButton);
        EXPECT_EQ(caret_line(), line);
    }

    // Any text finds the T5 inside T50 and MT5 too.
    QTest::mouseClick(bar().any_button(), Qt::LeftButton);
    EXPECT_TRUE(bar().any_button()->isChecked());
    EXPECT_FALSE(bar().word_button()->isChecked());
    for (const int line : {20, 1500, 2000}) {
        QTest::mouseClick(bar().next_button(), Qt::LeftButton);
        EXPECT_EQ(caret_line(), line);
    }

    // With Select Start the found line is where a send starts, and the match stays marked.
    w.terminal().settings().set_select_start(true);
    QTest::mouseClick(bar().next_button(), Qt::LeftButton);
    EXPECT_EQ(caret_line(), 2500);
    EXPECT_EQ(w.terminal().transfer().current_line, 2500);
    EXPECT_EQ(w.editor().selected_text(), "t5");
    w.terminal().settings().set_select_start(false);

    // A text found nowhere says so at once, without wrapping and without a box.
    bar().text_edit()->setText("T7");
    QTest::mouseClick(bar().next_button(), Qt::LeftButton);
    EXPECT_EQ(message(), "Not found: T7");
    EXPECT_EQ(caret_line(), 2500);
    // The program is held in its 8-bit code page, which has no Omega: a question mark (the
    // stand-in for what the code page cannot hold) is no match for it.
    ASSERT_FALSE(w.editor().SendScintilla(NcEditor::SCI_GETCODEPAGE) == NcEditor::SC_CP_UTF8);
    bar().text_edit()->setText(QString::fromUtf8("?"));
    QTest::mouseClick(bar().next_button(), Qt::LeftButton);
    EXPECT_EQ(caret_line(), 2800);
    bar().text_edit()->setText(QString::fromUtf8("\u03a9"));
    QTest::mouseClick(bar().next_button(), Qt::LeftButton);
    EXPECT_EQ(message(), "Not found: \u03a9");
    EXPECT_EQ(caret_line(), 2800);
    bar().text_edit()->clear();
    QTest::mouseClick(bar().next_button(), Qt::LeftButton);
    EXPECT_EQ(message(), "Type a text to find");
}

TEST_F(FindBarTest, aLineTooLongToShowIsSearchedWholeAndItsMarkerIsNoText) {
    std::string long_line;
    while (long_line.size() <= NcEditor::kMaxShownLineBytes + 100)
        long_line += "X1.Y2.Z3.";
    // Shown cut, its T9 is in the part not shown; a T9 in the shown part would be cut short.
    const std::string shown_start(NcEditor::kMaxShownLineBytes - 2, 'G');
    MainWindow& w = start_with_program(
        6, {{2, long_line + "T9M6"}, {4, "T9 M06"}, {5, shown_start + "T90"}});
    ASSERT_NE(w.editor().text().find(long_line + "T9M6"), std::string::npos);
    QTest::keyClick(&w.editor(), Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(bar().text_edit(), "T9");

    QTest::mouseClick(bar().next_button(), Qt::LeftButton);
    EXPECT_EQ(caret_line(), 2);
    EXPECT_EQ(message(), "Found in line 2, in the part not shown");
    QTest::mouseClick(bar().next_button(), Qt::LeftButton);
    EXPECT_EQ(caret_line(), 4);
    EXPECT_EQ(message(), "Found in line 4");
    // Line 5 shows "T9" and then its marker; the whole line holds T90, no T9 word.
    QTest::mouseClick(bar().next_button(), Qt::LeftButton);
    EXPECT_EQ(message(), "Reached the end: Next starts at the top");
    QTest::mouseClick(bar().previous_button(), Qt::LeftButton);
    EXPECT_EQ(caret_line(), 2);

    // The marker's own words are not the program's.
    QTest::mouseClick(bar().any_button(), Qt::LeftButton);
    bar().text_edit()->setText("line cut");
    QTest::mouseClick(bar().next_button(), Qt::LeftButton);
    EXPECT_EQ(message(), "Not found: line cut");
}

TEST_F(FindBarTest, menuOpensTheBarWithTheScreenKeyboardForItsField) {
    MainWindow& w = start_with_program(100, {{60, "T12 M6"}});
    const QList<QAction*> actions = w.menu_button()->menu()->actions();
    struct Entry {
        const char* label;
        QLineEdit* field;
        int keyboard_mode;
        int target;
    };
    const Entry entries[] = {
        {"Go to Line\tCtrl+G", bar().line_edit(), kKeyboardNumbers, kTargetGoToLineEdit},
        {"Find\tCtrl+F", bar().text_edit(), kKeyboardLetters, kTargetFindEdit},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.label);
        bar().close_bar();
        w.keyboard()->hide_keyboard();
        QAction* action = nullptr;
        for (QAction* a : actions) {
            if (a->text() == e.label) action = a;
        }
        ASSERT_NE(action, nullptr);
        action->trigger();
        EXPECT_TRUE(bar().isVisible());
        EXPECT_TRUE(e.field->hasFocus());
        EXPECT_EQ(w.keyboard()->keyboard_mode(), e.keyboard_mode);
        EXPECT_EQ(w.keyboard()->target(), e.target);
        // The bar stands above the keyboard while it is up.
        const int keyboard_top = w.height() - w.keyboard()->keyboard_height();
        EXPECT_LE(bar().mapTo(&w, QPoint(0, bar().height())).y(), keyboard_top);
    }
    // The screen's keys type into the find field; its Return closes the keyboard.
    bar().text_edit()->clear();
    for (const int code : {'T', '1', '2'})
        w.keyboard()->key_pressed(code);
    EXPECT_EQ(bar().text_edit()->text(), "T12");
    QTest::mouseClick(bar().next_button(), Qt::LeftButton);
    EXPECT_EQ(caret_line(), 60);
    // A tap on the line field brings the numbers for it.
    QTest::mouseClick(bar().line_edit(), Qt::LeftButton);
    EXPECT_EQ(w.keyboard()->target(), kTargetGoToLineEdit);
    EXPECT_EQ(w.keyboard()->keyboard_mode(), kKeyboardNumbers);
    w.keyboard()->key_pressed('7');
    EXPECT_EQ(bar().line_edit()->text().right(1), "7");
}

}  // namespace
}  // namespace perfora
