// The window on real serial ports, with the machine emulator at the far end of each.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QToolButton>
#include <QTest>

#include "qt/qt_event_loop.h"
#include "support/machine_harness.h"
#include "support/temp_dir.h"
#include "ui/keyboard_window.h"
#include "ui/main_window.h"
#include "ui/window_on_a_machine.h"
#include "ui/nc_editor.h"
#include "ui/settings_window.h"

namespace perfora {
namespace {

using testing::EmulatorProcess;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Two emulators with different line settings each record what reaches them, so the two record
// files show which port the send used. Starting on Mill and switching to Lathe makes a send
// through the earlier port visible.
TEST(WindowOnTheEmulator, aProgramSentAfterAFormatSwitchReachesTheNewFormatsMachineOnly) {
    TempDir dir;
    const std::string mill = dir.file("mill").string();
    const std::string lathe = dir.file("lathe").string();
    EmulatorProcess mill_machine({"--link", mill, "--baud", "9600", "--frame", "7E1", "--record",
                                  dir.file("mill.bin").string()});
    EmulatorProcess lathe_machine({"--link", lathe, "--baud", "19200", "--frame", "8N1",
                                   "--record", dir.file("lathe.bin").string()});
    ASSERT_TRUE(mill_machine.wait_ready());
    ASSERT_TRUE(lathe_machine.wait_ready());
    write_file(dir.file("O1.NC"), "%\r\nO1\r\nG0X1\r\nM30\r\n%\r\n");
    // PortN holds the path behind CommPort=N: Mill's CommPort=1 leads to the first emulator's
    // link, Lathe's CommPort=2 to the second. LastMachine makes Mill the format the window starts
    // on.
    write_file(dir.file("dnc.ini"),
               "[Tapehouse]\nLastMachine=Mill\nPort1=" + mill + "\nPort2=" + lathe +
                   "\n[Mill]\nCommPort=1\nCommBaudRate=9600\nCommParity=E\nCommDataBits=7\n"
                   "CommStopBits=1\nWaitForSignal=0\n"
                   "[Lathe]\nCommPort=2\nCommBaudRate=19200\nCommParity=N\nCommDataBits=8\n"
                   "CommStopBits=1\nWaitForSignal=0\n");

    const ProductEnvironment env = testing::environment_in(dir);
    QtEventLoop loop;
    // Locals are destroyed in reverse order, so the window goes before the loop it was given and
    // before the emulators at the far end of its ports.
    MainWindow window(env, loop);
    window.terminal().apply_last_format();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The switch below proves something only if the window really began on COM1, hence an assert.
    ASSERT_EQ(window.status_label()->text(), "COM1 Ready");

    // The index counts from zero in the order of the ini's sections, so 1 is the second one.
    window.terminal().formats().choose_machine(1);  // the Lathe
    EXPECT_EQ(window.status_label()->text(), "COM2 Ready");
    window.terminal().files().set_current_file(dir.file("O1.NC").string());
    window.editor().load_file(dir.file("O1.NC").string());
    QTest::mouseClick(window.button("SendButton"), Qt::LeftButton);
    // The result is dropped because the check that follows prints the actual status text on a
    // timeout.
    testing::wait_for_status(window, "Finished Sending");
    EXPECT_EQ(window.status_label()->text(), "Finished Sending");
    // Leaves time for stray bytes to reach either machine. The 21 bytes take about 22 ms at 9600
    // baud with ten bits a character, so 300 ms is ample.
    QTest::qWait(300);
    mill_machine.stop();
    lathe_machine.stop();
    EXPECT_EQ(read_file(dir.file("lathe.bin")), "%\r\nO1\r\nG0X1\r\nM30\r\n%\r\n");
    EXPECT_EQ(read_file(dir.file("mill.bin")), "");
}

// Changes a setting in the open panel and then presses receive, checking both that the punched
// program arrives and that the change lands in dnc.ini.
TEST(WindowOnTheEmulator, aReceivePressedWithTheSettingsPanelOpenGetsTheWholeProgram) {
    TempDir dir;
    const std::string link = dir.file("machine").string();
    const std::string program = "%\r\nO7 (PANEL OPEN)\r\nG0X1\r\nM30\r\n%\r\n";
    write_file(dir.file("punch.nc"), program);
    // The control punches the program a second after it starts: by then the panel's slide,
    // with the save it used to do at its end, is long over.
    EmulatorProcess machine({"--link", link, "--baud", "19200", "--frame", "8N1", "--punch",
                             dir.file("punch.nc").string(), "--punch-after", "2500"});
    ASSERT_TRUE(machine.wait_ready());
    write_file(dir.file("dnc.ini"),
               "[Tapehouse]\nLastMachine=Mill\nPort1=" + link +
                   "\n[Mill]\nCommPort=1\nCommBaudRate=19200\nCommParity=N\nCommDataBits=8\n"
                   "CommStopBits=1\nDefaultExt=.NC\n");

    const ProductEnvironment env = testing::environment_in(dir);
    QtEventLoop loop;
    MainWindow window(env, loop);
    window.resize(1280, 800);
    window.terminal().apply_last_format();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(window.settings_button(), Qt::LeftButton);
    // Lets the panel's slide end while leaving about 1800 of the 2500 ms punch delay for startup
    // and the press on receive.
    QTest::qWait(700);
    ASSERT_TRUE(window.settings_in_view());
    window.settings_window()->default_extension()->setText(".MPF");
    // End moves only the cursor, so the field gets a real key event and its text stays .MPF.
    QTest::keyClick(window.settings_window()->default_extension(), Qt::Key_End);
    QTest::mouseClick(window.button("ReceiveButton"), Qt::LeftButton);

    QElapsedTimer clock;
    clock.start();
    while (window.editor().line_count() < 5 && clock.elapsed() < 10000) QTest::qWait(20);
    machine.stop();
    ASSERT_GE(window.editor().line_count(), 5);
    EXPECT_EQ(window.editor().line(2), "O7 (PANEL OPEN)");
    EXPECT_EQ(window.editor().line(5), "%");
    // The ini was written with .NC, so finding .MPF shows the edit was saved.
    EXPECT_EQ(read_file(dir.file("dnc.ini")).find("DefaultExt=.MPF") != std::string::npos, true);
}

}  // namespace
}  // namespace perfora
