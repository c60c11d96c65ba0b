// Help shows the operator's guide inside the window, from the data folder.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <filesystem>

#include "qt/qt_event_loop.h"
#include "support/machine_harness.h"
#include "support/temp_dir.h"
#include "ui/help_view.h"
#include "ui/main_window.h"
#include "ui/window_on_a_machine.h"
#include "main_window_fixture.h"

namespace perfora {
namespace {

using testing::TempDir;
using testing::write_file;

// Writes a small guide into the data folder and opens it with F1. The text checked is the test's
// own, so it can only have come from that file.
TEST(HelpView, helpShowsTheGuideInTheWindowAndBackClosesIt) {
    TempDir dir;
    write_file(dir.file("dnc.ini"), "[Tapehouse]\nLastMachine=Mill\n[Mill]\nWaitForSignal=0\n");
    // The folder has to be there before the guide is written into it, and the guide before F1 asks
    // for it.
    std::filesystem::create_directories(dir.path() / "share" / "perfora");
    write_file(dir.path() / "share" / "perfora" / "PerforaMobile.htm",
               "<html><body><h1>Guide</h1><p>Reset stops the feed.</p></body></html>");
    const ProductEnvironment env = testing::environment_in(dir);
    QtEventLoop loop;
    MainWindow window(env, loop);
    ASSERT_TRUE(testing::show_on_last_format(window));
    // F1, as the menu's Help does.
    QTest::keyClick(&window, Qt::Key_F1);
    // The view is looked up by its object name among the window's children, so renaming it in the
    // program breaks this test.
    auto* help = window.findChild<HelpView*>("HelpView");
    ASSERT_NE(help, nullptr);
    ASSERT_TRUE(help->isVisible());
    // Plain text leaves out the tags, so this finds the sentence as the reader sees it, not the
    // page's source.
    EXPECT_TRUE(help->browser()->toPlainText().contains("Reset stops the feed."));
    auto* back = help->findChild<QPushButton*>("HelpBackButton");
    ASSERT_NE(back, nullptr);
    EXPECT_GE(back->height(), 48);
    // Reset stays in reach below it.
    QWidget* reset = window.button("ResetButton");
    const QRect reset_rect(reset->mapToGlobal(QPoint(0, 0)), reset->size());
    EXPECT_FALSE(help->frameGeometry().intersects(reset_rect));
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_FALSE(help->isVisible());
}

}  // namespace
}  // namespace perfora

namespace perfora {
namespace {

// With AutoKeyboard=0 a tap on the edit button must bring a message in place of the keyboard, so
// the operator learns why nothing opens.
TEST(KeyboardButton, saysWhyItDoesNothingWhileTheKeyboardIsOff) {
    TempDir dir;
    write_file(dir.file("dnc.ini"), "[Tapehouse]\nLastMachine=Mill\nAutoKeyboard=0\n[Mill]\n");
    const ProductEnvironment env = testing::environment_in(dir);
    QtEventLoop loop;
    MainWindow window(env, loop);
    window.terminal().apply_last_format();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Makes sure the setting was read from the file; otherwise the tap would test the wrong case.
    ASSERT_FALSE(window.terminal().settings().auto_keyboard());
    // Has to be in place before the tap, because the box comes up during the click and its answer
    // is checked right after it.
    testing::BoxAnswerer ok(QMessageBox::Ok);
    QTest::mouseClick(window.edit_button(), Qt::LeftButton);
    EXPECT_TRUE(ok.answered);
    EXPECT_TRUE(ok.text.startsWith("On-Screen Keyboard Off")) << ok.text.toStdString();
}

}  // namespace
}  // namespace perfora
