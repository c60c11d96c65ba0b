// The view of a program too big for the editor: it reads only the lines on the screen, follows
// the index as it counts and the caret the core moves, puts the caret where a finger taps, goes
// to a line, and finds on a thread of its own that the operator can stop.
#include "ui/large_program_view.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QScrollEvent>
#include <QScrollPrepareEvent>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "terminal/screen_keyboard.h"
#include "ui/fake_large_program.h"
#include "ui/find_bar.h"
#include "ui/keyboard_window.h"
#include "ui/large_program_lines.h"
#include "ui/main_window_fixture.h"
#include "ui/surface_checks.h"
#include "ui/nc_editor.h"

namespace perfora {
namespace {

using testing::FakeLargeProgram;
using testing::MainWindowTest;

// A generated program: line n is "N<n*10> G01 X<n> Y-<n> F200." (a comment now and then).
std::vector<std::string> generated(int count) {
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(count));
    for (int n = 1; n <= count; ++n) {
        std::string line = "N" + std::to_string(n * 10) + " G01 X" + std::to_string(n) + " Y-" +
                           std::to_string(n) + " F200.";
        if (n % 7 == 0) line += " (PASS " + std::to_string(n) + ")";
        lines.push_back(std::move(line));
    }
    return lines;
}

class LargeProgramViewTest : public ::testing::Test {
  protected:
    void show(FakeLargeProgram& program, int width = 1011, int height = 560) {
        view.resize(width, height);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.set_program(&program);
        QCoreApplication::processEvents();
    }
    LargeProgramLines& lines() { return *view.lines(); }
    QPoint row_centre(int row) {
        return {lines().viewport()->width() / 2,
                row * lines().row_height() + lines().row_height() / 2};
    }
    void wait_for_find() { QTRY_VERIFY_WITH_TIMEOUT(!view.search().running(), 5000); }
    void find(const QString& needle, bool any_text = false) {
        view.find_edit()->setText(needle);
        view.mode_button()->setChecked(any_text);
        QTest::mouseClick(view.next_button(), Qt::LeftButton);
        wait_for_find();
    }

    LargeProgramView view;
};

TEST_F(LargeProgramViewTest, paintsTheLinesOnTheScreenAndReadsNoOther) {
    FakeLargeProgram program(generated(200000));
    show(program);
    for (const int top : {1, 123457, 200000}) {
        SCOPED_TRACE(top);
        lines().verticalScrollBar()->setValue(top - 1);
        program.forget_asked();
        lines().viewport()->repaint();
        const int first = lines().first_shown_line();
        const int last = std::min(200000, first + lines().rows() - 1);
        std::vector<int> expected;
        for (int n = first; n <= last; ++n)
            expected.push_back(n);
        EXPECT_EQ(program.asked(), expected);
        EXPECT_GE(lines().rows(), 10);
    }
    // The index counting on, and the view's look at it, read no line either.
    program.set_indexed(150000, 0.75);
    program.forget_asked();
    view.refresh();
    EXPECT_TRUE(program.asked().empty());
}

TEST_F(LargeProgramViewTest, aTapPutsTheCaretOnTheLineUnderTheFinger) {
    FakeLargeProgram program(generated(5000));
    show(program);
    lines().verticalScrollBar()->setValue(1000);
    QSignalSpy tapped(&view, &LargeProgramView::line_tapped);
    QTest::mouseClick(lines().viewport(), Qt::LeftButton, {}, row_centre(4));
    EXPECT_EQ(program.caret().line, 1005);
    ASSERT_EQ(tapped.count(), 1);
    EXPECT_EQ(tapped.at(0).at(0).toInt(), 1005);

    // A press that moved as a drag does is no tap, nor is a tap below the last line.
    QTest::mousePress(lines().viewport(), Qt::LeftButton, {}, row_centre(1));
    QTest::mouseRelease(lines().viewport(), Qt::LeftButton, {}, row_centre(1) + QPoint(0, 60));
    FakeLargeProgram short_program({"%", "O1", "M30"});
    view.set_program(&short_program);
    QTest::mouseClick(lines().viewport(), Qt::LeftButton, {}, row_centre(6));
    EXPECT_EQ(program.caret().line, 1005);
    EXPECT_EQ(short_program.caret().line, 1);
    EXPECT_EQ(tapped.count(), 1);
}

TEST_F(LargeProgramViewTest, aFingersPanMovesTheLinesByItsPixels) {
    FakeLargeProgram program(generated(100000));
    show(program);
    QWidget* viewport = lines().viewport();
    const qreal row = lines().row_height();
    QScrollPrepareEvent prepare(QPointF(10, 10));
    QCoreApplication::sendEvent(viewport, &prepare);
    ASSERT_TRUE(prepare.isAccepted());
    EXPECT_EQ(prepare.contentPosRange().height(), lines().verticalScrollBar()->maximum() * row);
    for (const int pixels : {0, 3000, 0, 99990 * 27}) {
        SCOPED_TRACE(pixels);
        QScrollEvent scroll(QPointF(0, pixels), QPointF(), QScrollEvent::ScrollUpdated);
        QCoreApplication::sendEvent(viewport, &scroll);
        const int expected = std::min(qRound(pixels / row), lines().verticalScrollBar()->maximum());
        EXPECT_EQ(lines().first_shown_line(), expected + 1);
    }
}

TEST_F(LargeProgramViewTest, goToLineScrollsThereAndPutsTheCaretOnIt) {
    FakeLargeProgram program(generated(200000));
    show(program);
    struct Case {
        const char* typed;
        int caret;
        const char* note;
    };
    const Case cases[] = {
        {"150000", 150000, ""},
        {"1", 1, ""},
        {"200000", 200000, ""},
        {"9999999999", 200000, "The program has 200,000 lines"},
        {"", 200000, "Enter a line number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        view.line_edit()->setText(c.typed);
        QTest::mouseClick(view.go_button(), Qt::LeftButton);
        EXPECT_EQ(program.caret().line, c.caret);
        EXPECT_GE(c.caret, lines().first_shown_line());
        EXPECT_LT(c.caret, lines().first_shown_line() + lines().rows());
        EXPECT_EQ(view.find_note()->text(), c.note);
    }
}

// The line Go or a find put the caret on is found from a metre: its mark stands out from the
// paper at 3:1 at least, where no text is drawn (the row's far right).
TEST_F(LargeProgramViewTest, theCaretsLineIsMarkedAtThreeToOneAgainstThePaper) {
    FakeLargeProgram program(generated(100));
    show(program);
    view.line_edit()->setText("5");
    QTest::mouseClick(view.go_button(), Qt::LeftButton);
    ASSERT_EQ(program.caret().line, 5);
    const QImage image = lines().viewport()->grab().toImage();
    const int row = program.caret().line - lines().first_shown_line();
    const int x = image.width() - 4;
    const auto strongest = [&](int top) {
        double best = 1;
        for (int y = top; y < top + lines().row_height() && y < image.height(); ++y)
            best = std::max(best, testing::contrast_ratio(image.pixelColor(x, y), Qt::white));
        return best;
    };
    EXPECT_GE(strongest(row * lines().row_height()), 3.0);
    EXPECT_LT(strongest((row + 2) * lines().row_height()), 1.1);  // another line: plain paper
}

TEST_F(LargeProgramViewTest, aLineNotCountedYetIsGoneToOnceTheIndexReachesIt) {
    FakeLargeProgram program(generated(100000), 64 << 20);
    program.set_indexed(20000, 0.2);
    show(program);
    view.line_edit()->setText("90000");
    QTest::keyClick(view.line_edit(), Qt::Key_Return);
    EXPECT_EQ(program.caret().line, 1);
    program.set_indexed(95000, 0.95);
    view.refresh();
    EXPECT_EQ(program.caret().line, 90000);
    EXPECT_LT(90000, lines().first_shown_line() + lines().rows());
}

TEST_F(LargeProgramViewTest, theHeaderSaysWhyItIsReadOnlyAndCountsWhileTheIndexRuns) {
    struct Case {
        int lines;
        std::int64_t bytes;
        const char* header;
    };
    const Case cases[] = {
        {41234567, 1LL << 30, "read-only: 41,234,567 lines, 1.0 GB \u2014 too big to edit here"},
        {999, 70LL << 20, "read-only: 999 lines, 70.0 MB \u2014 too big to edit here"},
        {1, 500, "read-only: 1 line, 500 bytes \u2014 too big to edit here"},
        {1234, 3LL << 39, "read-only: 1,234 lines, 1.5 TB \u2014 too big to edit here"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LargeProgramView::header_text(c.lines, c.bytes).toStdString(), c.header);

    FakeLargeProgram program(generated(3000), 96LL << 20);
    program.set_indexed(1200, 0.37);
    show(program);
    EXPECT_EQ(view.header_label()->text().toStdString(),
              "read-only: 1,200 lines, 96.0 MB \u2014 too big to edit here");
    EXPECT_TRUE(view.index_label()->isVisible());
    EXPECT_EQ(view.index_label()->text(), "Counting lines: 37 %");
    EXPECT_EQ(lines().verticalScrollBar()->maximum() + lines().verticalScrollBar()->pageStep(),
              1200);

    // A share the index cannot have is no number to print.
    program.set_indexed(1500, std::nan(""));
    view.refresh();
    EXPECT_EQ(view.index_label()->text(), "Counting lines: 0 %");
    program.set_indexed(3000, 1.0);
    QTRY_COMPARE(view.header_label()->text().toStdString(),
                 std::string("read-only: 3,000 lines, 96.0 MB \u2014 too big to edit here"));
    EXPECT_FALSE(view.index_label()->isVisible());
    EXPECT_EQ(lines().verticalScrollBar()->maximum() + lines().verticalScrollBar()->pageStep(),
              3000);
}

TEST_F(LargeProgramViewTest, theSendMarkerFollowsTheLineTheCoreSends) {
    FakeLargeProgram program(generated(100000));
    show(program);
    EXPECT_EQ(lines().send_marker_line(), 0);
    program.set_read_only(true);
    for (const int sent : {1, 2, 50000, 50001}) {
        program.set_caret({sent, 0});
        view.refresh();
        EXPECT_EQ(lines().send_marker_line(), sent);
        EXPECT_GE(sent, lines().first_shown_line());
        EXPECT_LT(sent, lines().first_shown_line() + lines().rows() - 1);
    }
    // A tap during the send moves no marker; the end of the send takes it away.
    QTest::mouseClick(lines().viewport(), Qt::LeftButton, {}, row_centre(0));
    view.refresh();
    EXPECT_EQ(lines().send_marker_line(), 50001);
    program.set_read_only(false);
    view.refresh();
    EXPECT_EQ(lines().send_marker_line(), 0);
}

// The match rule: an NC word is found only where it is not part of a longer word.
TEST_F(LargeProgramViewTest, findPutsTheCaretOnTheFirstLineWithTheWord) {
    struct Case {
        const char* needle;
        bool any_text;
        std::vector<std::string> lines;
        int found;  // 0: "Not found"
    };
    const Case cases[] = {
        {"t5", false, {"T50", "T5.5", "MT5", "N20T5M6"}, 4},
        {"t5", false, {"%", "T5 M06"}, 2},
        {"t5", false, {"T50", "T5.5", "MT5"}, 0},
        {"t5", true, {"G0", "MT50"}, 2},
        {"x1.", false, {"X1.5", "AX1.", "X1. Y2"}, 3},
        {"5", false, {"T50", "T5.1", "MT5"}, 3},
        {"(tool", false, {"T1", "N10(TOOL 5)"}, 2},
        {"G1", false, {"G01", "G10", "G1X5"}, 3},
        {"M30", false, {"m30"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.needle);
        FakeLargeProgram program(c.lines);
        show(program);
        find(c.needle, c.any_text);
        EXPECT_EQ(program.caret().line, c.found == 0 ? 1 : c.found);
        EXPECT_EQ(view.find_note()->text().toStdString(),
                  c.found == 0 ? std::string("Not found") : "Line " + std::to_string(c.found));
        view.set_program(nullptr);
    }
}

TEST_F(LargeProgramViewTest, nextAndPreviousGoOnFromTheLastFind) {
    FakeLargeProgram program({"T5", "G0", "T5 M6", "T50", "T5"});
    show(program);
    const struct {
        bool forward;
        int caret;
    } steps[] = {{true, 1}, {true, 3}, {true, 5}, {true, 5}, {false, 3}, {false, 1}};
    view.find_edit()->setText("T5");
    for (const auto& step : steps) {
        QTest::mouseClick(step.forward ? view.next_button() : view.previous_button(),
                          Qt::LeftButton);
        wait_for_find();
        EXPECT_EQ(program.caret().line, step.caret);
    }
    // A caret put by a tap is searched from its own line.
    QTest::mouseClick(lines().viewport(), Qt::LeftButton, {}, row_centre(2));
    QTest::mouseClick(view.next_button(), Qt::LeftButton);
    wait_for_find();
    EXPECT_EQ(program.caret().line, 3);
}

TEST_F(LargeProgramViewTest, aFindRunsBesideTheWindowAndStops) {
    std::vector<std::string> text = generated(100000);
    text.back() = "T77 M06";
    FakeLargeProgram program(text);
    show(program);
    program.hold_find = true;
    view.find_edit()->setText("T77");
    QTest::mouseClick(view.next_button(), Qt::LeftButton);
    QTRY_VERIFY(program.find_at > 0);
    // The window goes on: it paints and answers while the find waits.
    lines().viewport()->repaint();
    view.refresh();
    EXPECT_TRUE(view.stop_button()->isEnabled());
    EXPECT_FALSE(view.next_button()->isEnabled());
    EXPECT_TRUE(view.find_note()->text().startsWith("Searching: "));
    QTest::mouseClick(view.stop_button(), Qt::LeftButton);
    wait_for_find();
    EXPECT_EQ(view.find_note()->text(), "Stopped");
    EXPECT_EQ(program.caret().line, 1);
    EXPECT_FALSE(view.stop_button()->isEnabled());

    // Let go, the same find gets to the end.
    program.hold_find = false;
    QTest::mouseClick(view.next_button(), Qt::LeftButton);
    wait_for_find();
    EXPECT_EQ(program.caret().line, 100000);

    // Swapping the program ends a find at once and hears nothing more from it.
    program.hold_find = true;
    QTest::mouseClick(view.previous_button(), Qt::LeftButton);
    QTRY_VERIFY(program.find_at > 0);
    view.set_program(nullptr);
    EXPECT_EQ(program.find_at, 0);
    EXPECT_FALSE(view.search().running());
    QTest::qWait(20);
    EXPECT_EQ(program.caret().line, 100000);
    EXPECT_FALSE(view.next_button()->isEnabled());
}

TEST_F(LargeProgramViewTest, aShortViewGivesTheLinesTheRoomFirst) {
    FakeLargeProgram program(generated(1000));
    show(program, 500, 400);
    EXPECT_TRUE(view.find_edit()->isVisible());
    EXPECT_TRUE(view.header_label()->isVisible());
    // As short as the keyboard leaves the editor: the bar and then the header give way.
    for (const int height : {150, 80}) {
        SCOPED_TRACE(height);
        view.resize(500, height);
        QCoreApplication::processEvents();
        EXPECT_EQ(view.height(), height);
        EXPECT_FALSE(view.find_edit()->isVisible());
        EXPECT_LE(lines().geometry().bottom(), height);
        EXPECT_GE(lines().rows(), 2);
    }
    EXPECT_FALSE(view.header_label()->isVisible());
    view.resize(500, 400);
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.find_edit()->isVisible());
    EXPECT_TRUE(view.header_label()->isVisible());
}

// In the window: the view takes the editor's place and gives it back, the rest stays.
TEST_F(MainWindowTest, aLargeProgramTakesTheEditorsPlace) {
    for (const auto& [width, height] : {std::pair{1280, 800}, std::pair{768, 480}}) {
        SCOPED_TRACE(width);
        start(width, height);
        FakeLargeProgram program(generated(100000), 1LL << 30);
        f().show_large_program(&program);
        QCoreApplication::processEvents();
        LargeProgramView* view = f().large_program_view();
        // The window keeps the screen's size.
        EXPECT_EQ(f().size(), QSize(width, height));
        EXPECT_TRUE(view->isVisible());
        EXPECT_FALSE(f().editor().isVisible());
        EXPECT_TRUE(f().button_bar()->isVisible());
        EXPECT_TRUE(f().button("SendButton")->isVisible());
        // Every control of the view a finger can hit, inside the view, and lines to read.
        for (QWidget* control : std::vector<QWidget*>{
                 view->line_edit(), view->go_button(), view->find_edit(), view->mode_button(),
                 view->previous_button(), view->next_button(), view->stop_button()}) {
            SCOPED_TRACE(control->objectName().toStdString());
            EXPECT_GE(control->height(), 44);
            EXPECT_TRUE(
                view->rect().contains(QRect(control->mapTo(view, QPoint(0, 0)), control->size())));
            EXPECT_GE(control->width(), control->minimumSizeHint().width());
        }
        EXPECT_GE(view->lines()->rows(), 4);
        EXPECT_LE(view->lines()->geometry().bottom(), view->height());

        f().show_large_program(nullptr);
        QCoreApplication::processEvents();
        EXPECT_FALSE(view->isVisible());
        EXPECT_EQ(view->program(), nullptr);
        EXPECT_TRUE(f().editor().isVisible());
        EXPECT_TRUE(f().editor().isEnabled());
        form.reset();
    }
}

}  // namespace
}  // namespace perfora

namespace perfora {
namespace {

// Go to Line and Find, by key or from the menu, lead to the view's own fields while a large
// program is shown: the editor's bar would search a text nobody sees.
TEST_F(MainWindowTest, goToLineAndFindReachTheViewsFields) {
    start();
    keyboard->set_screen_override(KeyboardWindow::Screen{1920, 1080, 1920, 1040, 1.0});
    FakeLargeProgram program(generated(5000));
    f().show_large_program(&program);
    f().activateWindow();
    QApplication::setActiveWindow(&f());
    LargeProgramView* view = f().large_program_view();

    QTest::keyClick(&f(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_TRUE(view->line_edit()->hasFocus());
    EXPECT_FALSE(f().find_bar()->isVisible());

    f().open_find_bar(OperatorSurface::FindBarField::kText);
    EXPECT_TRUE(view->find_edit()->hasFocus());
    EXPECT_FALSE(f().find_bar()->isVisible());
    EXPECT_TRUE(keyboard->isVisible());
    EXPECT_EQ(keyboard->keyboard_mode(), kKeyboardLetters);
}

// A tap on a line of a large program is where Select Start starts: the send takes the lines
// from the file itself, from the tapped one on.
TEST_F(MainWindowTest, aTappedLineOfALargeProgramIsWhereTheSendStarts) {
    testing::write_file(dir.file("dnc.ini"),
               "[Tapehouse]\nLastMachine=Mill\nLargeProgramMB=1\n[Mill]\nCommPort=4\n"
               "SelectStart=1\nWaitForSignal=0\nCommHandshake=1\nDefaultExt=.NC\nDefaultDir=" +
                   dir.file("progs").string() + "\n");
    std::string text;
    for (int n = 1; n <= 60000; ++n) text += "N" + std::to_string(n) + " G01 X1.5 Y2\r\n";
    testing::write_file(dir.file("progs/BIG.NC"), text);
    start();
    f().terminal().files().load_program(dir.file("progs/BIG.NC").string());
    LargeProgramView* view = f().large_program_view();
    ASSERT_TRUE(view->isVisible());
    ASSERT_NE(view->program(), nullptr);
    view->program()->wait_for_index();
    view->program()->set_caret({59998, 0});
    emit view->lines()->line_tapped(59998);
    f().terminal().transfers().send();
    QTRY_VERIFY(f().terminal().transfers().buttons_enabled());
    EXPECT_EQ(port->wire, "N59998 G01 X1.5 Y2\r\nN59999 G01 X1.5 Y2\r\nN60000 G01 X1.5 Y2\r\n");
}

// On the tablet the fields are typed with the on-screen keyboard: digits for the line number,
// letters for the find, and its Return is Go or Next.
TEST_F(MainWindowTest, theViewsFieldsAreTypedWithTheOnScreenKeyboard) {
    start();
    keyboard->set_screen_override(KeyboardWindow::Screen{1920, 1080, 1920, 1040, 1.0});
    std::vector<std::string> text = generated(5000);
    text[3999] = "T77 M06";
    FakeLargeProgram program(text);
    f().show_large_program(&program);
    LargeProgramView* view = f().large_program_view();

    QTest::mouseClick(view->line_edit(), Qt::LeftButton);
    EXPECT_EQ(keyboard->keyboard_mode(), kKeyboardNumbers);
    for (const int code : {int('4'), int('2'), kKeyReturn})
        keyboard->key_pressed(code);
    EXPECT_EQ(view->line_edit()->text(), "42");
    EXPECT_EQ(program.caret().line, 42);

    keyboard->hide_keyboard();
    QTest::mouseClick(view->find_edit(), Qt::LeftButton);
    EXPECT_EQ(keyboard->keyboard_mode(), kKeyboardLetters);
    for (const int code : {int('T'), int('7'), int('7'), kKeyReturn})
        keyboard->key_pressed(code);
    QTRY_COMPARE(program.caret().line, 4000);
    EXPECT_EQ(view->line_edit()->text(), "42");

    // Back to the editor, the keyboard types into it again.
    keyboard->hide_keyboard();
    f().show_large_program(nullptr);
    QTest::mouseClick(f().edit_button(), Qt::LeftButton);
    keyboard->key_pressed('G');
    EXPECT_EQ(f().editor().line(1), "G");
}

}  // namespace
}  // namespace perfora
