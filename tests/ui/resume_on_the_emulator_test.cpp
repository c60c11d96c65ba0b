// Reset in the middle of a send in the window, then Resume, with the machine emulator at the
// far end: the machine gets the rest of the program from the cut line, whole.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "main_window_fixture.h"
#include "qt/qt_event_loop.h"
#include "support/machine_harness.h"
#include "support/temp_dir.h"
#include "terminal/stop_record.h"
#include "ui/main_window.h"
#include "ui/resume_window.h"
#include "ui/window_on_a_machine.h"

namespace perfora {
namespace {

using testing::EmulatorProcess;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Cuts a send off with Reset and picks it up with Resume, against two emulators one after the
// other on the same link path. The first records what arrived before Reset, the second what Resume
// sent. The stop record on disk joins the halves: its cut line must agree with the bytes the first
// machine got, and the second must get the program from that line on.
constexpr int kLines = 60;

// Every line carries its own number, so a lost or repeated line shows in a comparison. A start
// past kLines gives an empty string, which the size sums below need when the cut is in the last
// line.
std::string program_from(int first_line) {
    std::string out;
    for (int n = first_line; n <= kLines; ++n)
        out += "N" + std::to_string(n * 10) + " G01 X" + std::to_string(n) + ".25 Y-4.\r\n";
    return out;
}

TEST(ResumeOnTheEmulator, resetMidSendThenResumeDeliversTheRestFromTheCutLine) {
    TempDir dir;
    const std::string link = dir.file("machine").string();
    write_file(dir.file("dnc.ini"), "[Tapehouse]\nLastMachine=Mill\nPort1=" + link +
                                        "\n[Mill]\nCommPort=1\nCommBaudRate=19200\n"
                                        "CommParity=N\nCommDataBits=8\nCommStopBits=1\n"
                                        "WaitForSignal=0\nPunchWait=4\n");
    write_file(dir.file("p.nc"), program_from(1));
    // Held by pointer beside a second emulator with its own record file, so the resumed bytes are
    // not mixed with the first ones.
    auto first = std::make_unique<EmulatorProcess>(std::vector<std::string>{
        "--link", link, "--baud", "19200", "--frame", "8N1", "--record", dir.file("got.bin")});
    ASSERT_TRUE(first->wait_ready());

    const ProductEnvironment env = testing::environment_in(dir);
    QtEventLoop loop;
    MainWindow window(env, loop);
    ASSERT_TRUE(testing::show_on_last_format(window));
    window.terminal().files().load_program(dir.file("p.nc").string());
    ASSERT_FALSE(window.button("ResumeButton")->isVisible());

    const auto recorded = [&] {
        std::error_code error;
        const auto size = std::filesystem::file_size(dir.file("got.bin"), error);
        // With no record yet the size counts as 0 and the timer keeps polling. The error_code form
        // keeps an exception out of the timer's callback.
        return error ? 0 : size;
    };
    // The send runs inside the press of Send and pumps events: the operator's Reset comes
    // from there once the machine has a few lines.
    QTimer operator_watches;
    operator_watches.setInterval(10);
    QObject::connect(&operator_watches, &QTimer::timeout, [&] {
        if (recorded() < 300) return;
        // Stopped before the press, so that Reset is pressed once even if events run inside it.
        operator_watches.stop();
        QTest::mouseClick(window.button("ResetButton"), Qt::LeftButton);
    });
    operator_watches.start();
    QTest::mouseClick(window.button("SendButton"), Qt::LeftButton);
    ASSERT_TRUE(testing::wait_for_status(window, "Send Cancelled", 20000));
    // Lets bytes that had already left reach the record before the emulator is stopped and the
    // record read.
    QTest::qWait(300);
    first->stop();

    const auto stop = read_stop_record(dir.folder(), "Mill");
    ASSERT_TRUE(stop.has_value());
    const std::string got = read_file(dir.file("got.bin"));
    EXPECT_EQ(program_from(1).substr(0, got.size()), got);
    EXPECT_GE(got.size(), program_from(1).size() - program_from(stop->cut_line).size());
    EXPECT_LT(got.size(), program_from(1).size() - program_from(stop->cut_line + 1).size());
    // The place stays on screen, and Resume in the bar, inside the window.
    const std::string stopped = stopped_at_text(*stop);
    EXPECT_TRUE(window.progress_label()->text().startsWith(QString::fromStdString(stopped)))
        << window.progress_label()->text().toStdString();
    QPushButton* resume = window.button("ResumeButton");
    ASSERT_TRUE(resume->isVisible());
    EXPECT_TRUE(resume->isEnabled());
    const QRect in_window(resume->mapTo(&window, QPoint(0, 0)), resume->size());
    EXPECT_TRUE(window.rect().contains(in_window));

    EmulatorProcess again({"--link", link, "--baud", "19200", "--frame", "8N1", "--record",
                           dir.file("rest.bin")});
    ASSERT_TRUE(again.wait_ready());
    QTest::mouseClick(resume, Qt::LeftButton);
    ResumeWindow* question = window.resume_window();
    ASSERT_TRUE(question->isVisible());
    EXPECT_EQ(question->question_label()->text().toStdString(), resume_question(*stop));
    EXPECT_EQ(question->picked_line(), stop->cut_line);
    QTest::mouseClick(question->confirm_button(), Qt::LeftButton);
    ASSERT_TRUE(testing::wait_for_status(window, "Finished Sending", 20000));
    QTest::qWait(300);
    again.stop();
    // The cut line goes again from its first character, though the first machine had part of it.
    EXPECT_EQ(read_file(dir.file("rest.bin")), program_from(stop->cut_line));
    EXPECT_FALSE(resume->isVisible());
}

}  // namespace
}  // namespace perfora
