// The restart window on programs too long to read on the window's thread: the tool changes,
// and the set-up far down, are read on a thread of their own while the window shows how far
// it has come, with a Cancel and a Back that stop it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "terminal/restart_plan.h"
#include "text/large_program.h"
#include "text/text_buffer.h"
#include "ui/main_window_fixture.h"
#include "ui/restart_scan.h"
#include "ui/restart_window.h"

namespace perfora {
namespace {

using ::testing::MatchesRegex;

// Runs the restart window on a program of 120001 lines, so that its reading goes to a thread and
// its progress, its cancelling and its late results can be watched. The fixture writes the
// settings, starts the window, then writes and loads the program; LargeProgramMB decides whether
// it is held as a large program or in the editor. Results of a reading come in through the event
// loop, so whatever a test does between open_list() and the next run of events happens while the
// reading is still on. The last test drives the scan alone, without a window.
constexpr int kLines = 120000;
// Tool changes near the start, in the middle and far down, each with its comment below it.
constexpr int kChanges[] = {4, 60001, 119000};

// start_with() must come first in a test: it builds the window and fills in path, which the other
// helpers and the tests rely on.
class RestartReadingTest : public testing::MainWindowTest {
  protected:
    // progs/BIG.NC, about 3 MB: above LargeProgramMB=1, within the editor's default.
    std::string write_program() {
        std::string text = "%\r\nO9000 (BIG)\r\nG21 G90 G54\r\n";
        int tool = 0;
        for (int n = 4; n <= kLines; ++n) {
            if (std::find(std::begin(kChanges), std::end(kChanges), n) != std::end(kChanges)) {
                text += "T" + std::to_string(++tool) + " M06\r\n";
                text += "(TOOL " + std::to_string(tool) + ")\r\n";
                ++n;
            } else {
                text += "N" + std::to_string(n) + " G01 X" + std::to_string(n % 97) +
                        ".5 Y-2. F300\r\n";
            }
        }
        text += "M30\r\n";
        testing::write_file(dir.file("progs/BIG.NC"), text);
        return dir.file("progs/BIG.NC").string();
    }

    // The argument goes in as raw lines of the [Tapehouse] section; an empty one leaves the
    // default limit, and the program stays in the editor. The settings are written before start()
    // so that the window comes up with them.
    void start_with(const std::string& tapehouse) {
        testing::write_file(dir.file("dnc.ini"), "[Tapehouse]\nLastMachine=Mill\n" + tapehouse +
                                                     "\n[Mill]\nCommPort=4\n");
        start();
        path = write_program();
        f().terminal().files().load_program(path);
    }

    RestartWindow& restart() { return *f().restart_window(); }
    QString reading() { return restart().reading_label()->text(); }

    // The ASSERTs here end this helper and not the test that calls it. Numbers are right-aligned
    // to seven places, and each tool's comment is taken from the line below it.
    void expect_the_list() {
        ASSERT_TRUE(restart().list()->isVisible());
        ASSERT_EQ(restart().list()->count(), 3);
        EXPECT_EQ(restart().list()->item(0)->text(), "      4  T1 M06 (TOOL 1)");
        EXPECT_EQ(restart().list()->item(1)->text(), "  60001  T2 M06 (TOOL 2)");
        EXPECT_EQ(restart().list()->item(2)->text(), " 119000  T3 M06 (TOOL 3)");
    }

    // The click goes to the viewport, whose coordinates visualItemRect uses.
    void tap_row(int row) {
        QListWidget* list = restart().list();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    }

    std::string path;
};

TEST_F(RestartReadingTest, aLargeProgramIsReadOnAThreadWhileTheWindowShowsHowFarItHasCome) {
    start_with("LargeProgramMB=1");
    ASSERT_NE(f().terminal().files().large_program(), nullptr);

    restart().open_list();
    // Nothing the thread finds comes in before the window's events run again.
    EXPECT_TRUE(restart().reading_shown());
    EXPECT_THAT(reading().toStdString(),
                MatchesRegex("(Counting lines|Finding tool changes): [0-9]+ %"));
    EXPECT_TRUE(restart().reading_cancel_button()->isVisible());
    // Runs the event loop while it waits, which is what lets the thread's result in.
    QTRY_VERIFY(!restart().scan().running());
    expect_the_list();

    // The set-up far down is read there too, and is the planner's from the file.
    tap_row(2);
    EXPECT_TRUE(restart().reading_shown());
    EXPECT_THAT(reading().toStdString(),
                MatchesRegex("(Counting lines|Reading up to line 119000): [0-9]+ %"));
    QTRY_VERIFY(restart().box_shown());
    TextBuffer file;
    file.load_file(path);
    // The expected block is worked out apart from the window: the planner is called here directly,
    // with a line count and a function that gives line n of the same file. The block in the window
    // must match it line for line.
    const RestartPlan plan =
        plan_restart({file.line_count(), [&file](int n) { return file.line(n); }}, 119000);
    std::string block;
    for (const auto& l : plan.block())
        block += l + "\n";
    EXPECT_EQ(restart().block_edit()->toPlainText().toStdString(), block);
    EXPECT_EQ(restart().restart_line_label()->text(), "Then from line 119000:\nT3 M06");
    EXPECT_TRUE(restart().send_button()->isVisible());
}

TEST_F(RestartReadingTest, cancelAndBackStopTheReadingAndWhatItFoundNeverComes) {
    start_with("LargeProgramMB=1");
    restart().open_list();
    QTest::mouseClick(restart().reading_cancel_button(), Qt::LeftButton);
    EXPECT_FALSE(restart().isVisible());
    EXPECT_FALSE(restart().scan().running());
    // Events run long enough for a result already on its way to arrive. It must neither open the
    // window again nor fill the list.
    QTest::qWait(300);
    EXPECT_FALSE(restart().isVisible());
    EXPECT_EQ(restart().list()->count(), 0);

    restart().open_list();
    QTRY_VERIFY(!restart().scan().running());
    expect_the_list();
    // Unlike Cancel, which closes the window, Back from a set-up's reading returns to the list
    // that was already found.
    tap_row(2);
    auto* back = restart().findChild<QPushButton*>("RestartReadingBackButton");
    ASSERT_TRUE(back->isVisible());
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_FALSE(restart().scan().running());
    QTest::qWait(300);
    EXPECT_FALSE(restart().box_shown());
    expect_the_list();
}

TEST_F(RestartReadingTest, aFileWrittenSinceItWasOpenedIsSaidInsteadOfItsToolChanges) {
    start_with("LargeProgramMB=1");
    // The file is changed after the program has been taken in whole, so that it is the restart's
    // reading that meets the change, not the loading.
    f().terminal().files().wait_for_whole_program();
    // The stream is a temporary: it is closed at the end of the statement, so the new line is in
    // the file before the list is opened.
    std::ofstream(path, std::ios::app) << "T9 M06\r\n";
    restart().open_list();
    QTRY_COMPARE(reading(),
                 QString("The program's file was written since it was opened: load it again"));
    EXPECT_TRUE(restart().reading_shown());
    EXPECT_FALSE(restart().list()->isVisible());
    QTest::mouseClick(restart().reading_cancel_button(), Qt::LeftButton);
    EXPECT_FALSE(restart().isVisible());
}

TEST_F(RestartReadingTest, aLongProgramInTheEditorIsReadFromACopyThatAnEditMakesStale) {
    start_with("");
    ASSERT_EQ(f().terminal().files().large_program(), nullptr);
    // The precondition of the test: a program at or under this limit would be read at once, with
    // no reading to make stale.
    ASSERT_GT(f().terminal().files().line_count(), RestartWindow::kLinesReadAtOnce);

    restart().open_list();
    EXPECT_TRUE(restart().reading_shown());
    QTRY_VERIFY(!restart().scan().running());
    expect_the_list();

    restart().close_all();
    restart().open_list();
    // Edited before events run again, so the reading cannot have delivered yet. The message is up
    // as soon as the edit returns, and the wait below shows that no late result replaces it.
    f().terminal().files().add_editor_line("M30");
    const QString stale =
        "The program changed while it was read: open Restart at Tool Change again";
    EXPECT_EQ(reading(), stale);
    EXPECT_FALSE(restart().scan().running());
    QTest::qWait(300);
    EXPECT_EQ(reading(), stale);
    EXPECT_TRUE(restart().reading_shown());
}

// The job runs on the scan's thread and returns a function, the outcome, which is run on the
// starter's thread. The job refers to this test's locals, so the test waits for job_ended before
// it goes on.
TEST(RestartScan, aCancelledJobIsToldToStopAndItsOutcomeNeverComes) {
    RestartScan scan;
    std::atomic<bool> job_ended{false};
    bool outcome_came = false;
    scan.start([&](RestartScan::Control& control) -> std::function<void()> {
        control.stage = 2;
        // Set after the stage, so once the test reads 0.37 it can check the stage without a wait.
        control.progress = 0.37;
        while (!control.stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        job_ended = true;
        return [&outcome_came] { outcome_came = true; };
    });
    EXPECT_TRUE(scan.running());
    QTRY_COMPARE(scan.progress(), 0.37);
    EXPECT_EQ(scan.stage(), 2);

    scan.cancel();
    // False at once, while the job may still be on its way out; its real end is waited for
    // separately.
    EXPECT_FALSE(scan.running());
    QTRY_VERIFY(job_ended.load());
    QTest::qWait(50);
    EXPECT_FALSE(outcome_came);

    // The next job starts from nothing, and its outcome comes on this thread.
    int got = 0;
    scan.start([&got](RestartScan::Control& control) -> std::function<void()> {
        const double at_start = control.progress;
        // The starting progress is read inside the job and kept by value for the outcome. 7 means
        // it was 0, -1 that it was left over from the cancelled job (0.37), and 0 that no outcome
        // has come yet.
        return [&got, at_start] { got = at_start == 0.0 ? 7 : -1; };
    });
    QTRY_COMPARE(got, 7);
    EXPECT_FALSE(scan.running());
}

}  // namespace
}  // namespace perfora
