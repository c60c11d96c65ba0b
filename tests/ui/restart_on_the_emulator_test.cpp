// Restarting at a tool change from the window menu, with the machine emulator on the line.
#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "qt/qt_event_loop.h"
#include "support/machine_harness.h"
#include "support/temp_dir.h"
#include "ui/main_window.h"
#include "ui/window_on_a_machine.h"
#include "ui/nc_editor.h"
#include "ui/restart_window.h"

namespace perfora {
namespace {

using testing::EmulatorProcess;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Drives the restart window through a real main window: the menu action opens a list of tool
// changes, a row opens the set-up for that line, and Send puts out the edited block followed by
// the program from the tool change. One test has the machine emulator on the port and compares the
// bytes it recorded. The others name a port path that does not exist, since they look at refusal,
// at what the menu offers and at the machine type. Each test writes dnc.ini and its program into
// its own temporary folder, with dnc.ini there before the window is built.
const char* const kProgram =
    "%\r\nO1001 (BRACKET)\r\nG21\r\nG0 G17 G40 G49 G80 G90\r\nT1 M6 (10MM END MILL)\r\n"
    "G0 G54 X0 Y0 S3000 M3\r\nG43 H1 Z50. M8\r\nG1 Z-5. F300\r\nX50.\r\nG0 Z50.\r\n"
    "T2 M06\r\n(6MM DRILL)\r\nG0 X10 Y10 S1500 M3\r\nG43 H2 Z5.\r\nG1 Z-10 F90\r\nG0 Z50.\r\n"
    "M30\r\n%\r\n";

// Searches the menu's own entries by object name, so a changed caption does not break it. Gives
// null when there is no such entry, which is why callers assert before they use it.
QAction* restart_action(MainWindow& window) {
    for (QAction* action : window.menu_button()->menu()->actions()) {
        if (action->objectName() == "RestartAtToolChangeAction") return action;
    }
    return nullptr;
}

// visualItemRect answers in the viewport's coordinates, so the click has to go to the viewport,
// not to the list. The row must exist and be scrolled into view.
void click_row(QListWidget* list, int row) {
    const QRect rect = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

TEST(RestartOnTheEmulator, theMachineGetsTheConfirmedBlockThenTheProgramFromTheToolChange) {
    TempDir dir;
    const std::string link = dir.file("machine").string();
    // The emulator has to be up before the window sends, because the window opens the link by its
    // path. Its baud rate and frame are repeated in dnc.ini below.
    EmulatorProcess machine({"--link", link, "--baud", "19200", "--frame", "8N1", "--record",
                             dir.file("record.bin").string()});
    ASSERT_TRUE(machine.wait_ready());
    write_file(dir.file("O1001.NC"), kProgram);
    // Port1 carries the emulator's link and Mill uses CommPort 1. The bar in RestartRetract parts
    // two lines: G91 G28 Z0 and G90 come out one below the other in the block.
    write_file(dir.file("dnc.ini"),
               "[Tapehouse]\nLastMachine=Mill\nPort1=" + link +
                   "\n[Mill]\nCommPort=1\nCommBaudRate=19200\nCommParity=N\nCommDataBits=8\n"
                   "CommStopBits=1\nWaitForSignal=0\nMachineType=Mill\n"
                   "RestartRetract=G91 G28 Z0|G90\n");

    const ProductEnvironment env = testing::environment_in(dir);
    QtEventLoop loop;
    MainWindow window(env, loop);
    window.resize(1280, 800);
    window.terminal().apply_last_format();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.terminal().files().load_program(dir.file("O1001.NC").string());

    QAction* action = restart_action(window);
    ASSERT_NE(action, nullptr);
    action->trigger();
    RestartWindow* restart = window.restart_window();
    ASSERT_TRUE(restart->isVisible());
    ASSERT_EQ(restart->list()->count(), 2);
    EXPECT_EQ(restart->list()->item(0)->text(), "      5  T1 M6 (10MM END MILL)");
    EXPECT_EQ(restart->list()->item(1)->text(), "     11  T2 M06 (6MM DRILL)");

    // Looked at and cancelled: nothing goes out.
    click_row(restart->list(), 1);
    ASSERT_TRUE(restart->box_shown());
    EXPECT_EQ(restart->restart_line_label()->text(), "Then from line 11:\nT2 M06");
    // Made from the state alone: no line of the program before the tool change goes again.
    EXPECT_EQ(restart->block_edit()->toPlainText().toStdString(),
              "%\nO1001 (BRACKET)\n(SET-UP FOR LINE 11)\nG21\nG91 G28 Z0\nG90\n"
              "G17 G90 G40 G80 G54 G49\nS3000 M3\nM8\nG0 F300\n");
    EXPECT_EQ(restart->findChild<QLabel*>("RestartMachineLabel")->text(), "Machine: Mill");
    QTest::mouseClick(restart->findChild<QPushButton*>("RestartCancelButton"), Qt::LeftButton);
    EXPECT_FALSE(restart->isVisible());
    // Time for stray bytes to reach the record; read at once, it could be empty just because they
    // were still on their way.
    QTest::qWait(300);
    EXPECT_EQ(read_file(dir.file("record.bin")), "");

    // Opened again, the operator takes the coolant out of the block and sends.
    action->trigger();
    click_row(restart->list(), 1);
    QPlainTextEdit* block = restart->block_edit();
    // The newline is part of the match, so the line is swapped whole and the count of lines in the
    // block stays the same.
    block->setPlainText(block->toPlainText().replace("M8\n", "M9\n"));
    QTest::mouseClick(restart->send_button(), Qt::LeftButton);
    testing::wait_for_status(window, "Finished Sending");
    EXPECT_EQ(window.status_label()->text(), "Finished Sending");
    // The last bytes may still be on the line when the status changes. The emulator is stopped
    // before the record is read, so nothing is being added while it is compared.
    QTest::qWait(300);
    machine.stop();
    EXPECT_EQ(read_file(dir.file("record.bin")),
              "%\r\nO1001 (BRACKET)\r\n(SET-UP FOR LINE 11)\r\nG21\r\nG91 G28 Z0\r\nG90\r\n"
              "G17 G90 G40 G80 G54 G49\r\nS3000 M3\r\nM9\r\nG0 F300\r\n"
              "T2 M06\r\n(6MM DRILL)\r\nG0 X10 Y10 S1500 M3\r\nG43 H2 Z5.\r\nG1 Z-10 F90\r\n"
              "G0 Z50.\r\nM30\r\n%\r\n");
}

TEST(RestartWindow, aRefusedLineShowsItsReasonAndOffersNoSend) {
    TempDir dir;
    write_file(dir.file("dnc.ini"), "[Tapehouse]\nLastMachine=Mill\nPort1=" +
                                        dir.file("absent").string() + "\n[Mill]\nCommPort=1\n");
    write_file(dir.file("O2.NC"), "T1 M6\nG81 X1 Z-2 R1 F50\nX2\nG80\n");
    const ProductEnvironment env = testing::environment_in(dir);
    QtEventLoop loop;
    MainWindow window(env, loop);
    // The window has to be on screen: isVisible() is false for any child of a hidden window, and
    // the checks for a visible button would fail.
    ASSERT_TRUE(testing::show_on_last_format(window));
    window.terminal().files().load_program(dir.file("O2.NC").string());
    window.restart_window()->open_list();
    window.restart_window()->show_plan(3);
    EXPECT_EQ(window.restart_window()->reason_label()->text(),
              "Line 3 is inside a canned cycle (G81): restart at the cycle's first line or after it");
    EXPECT_FALSE(window.restart_window()->send_button()->isVisible());
    EXPECT_FALSE(window.restart_window()->block_edit()->isVisible());
    window.restart_window()->show_plan(4);
    EXPECT_TRUE(window.restart_window()->send_button()->isVisible());
    EXPECT_FALSE(window.restart_window()->reason_label()->isVisible());
}

// The entries get their enabled state when the menu is about to show. The test emits aboutToShow
// itself before each look, which does that work without a popup that would wait for a click.
TEST(RestartWindow, itAndQuitAreOfferedOnlyWhileNoTransferHoldsTheButtons) {
    TempDir dir;
    write_file(dir.file("dnc.ini"), "[Tapehouse]\nLastMachine=Mill\nPort1=" +
                                        dir.file("absent").string() + "\n[Mill]\nCommPort=1\n");
    write_file(dir.file("O3.NC"), "T1 M6\nG0 X1\n");
    const ProductEnvironment env = testing::environment_in(dir);
    QtEventLoop loop;
    MainWindow window(env, loop);
    window.terminal().apply_last_format();
    window.terminal().files().load_program(dir.file("O3.NC").string());
    QMenu* menu = window.menu_button()->menu();
    QAction* action = restart_action(window);
    ASSERT_NE(action, nullptr);
    emit menu->aboutToShow();
    EXPECT_TRUE(action->isEnabled());
    // A send whose port cannot open holds the buttons until Reset.
    window.terminal().transfers().send();
    ASSERT_FALSE(window.terminal().transfers().buttons_enabled());
    emit menu->aboutToShow();
    EXPECT_FALSE(action->isEnabled());
    QAction* quit = nullptr;
    for (QAction* a : menu->actions()) {
        if (a->objectName() == "QuitAction") quit = a;
    }
    ASSERT_NE(quit, nullptr);
    // Ending the program would cut the transfer off.
    EXPECT_FALSE(quit->isEnabled());
    window.terminal().transfers().reset();
    emit menu->aboutToShow();
    EXPECT_TRUE(action->isEnabled());
    EXPECT_TRUE(quit->isEnabled());
    // Shown just for the end of the test: on a window that was never visible, the last check would
    // pass without Quit doing anything.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    quit->trigger();
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace perfora

namespace perfora {
namespace {

// A format that does not say what the machine is: the window says it read the program as a
// guess, and the operator sets the type where it matters; the list is read again by its rules.
TEST(RestartWindow, theMachineTypeIsShownAndSetForTheFormat) {
    TempDir dir;
    write_file(dir.file("dnc.ini"), "[Tapehouse]\nLastMachine=Turn\nPort1=" +
                                        dir.file("absent").string() + "\n[Turn]\nCommPort=1\n");
    // A lathe program by its T words; on a mill without M6 it has no tool change at all.
    write_file(dir.file("O4.NC"), "T0101\nG0 X52. Z2.\nG1 Z-30. F.25\nT0202\nG0 X60. Z2.\n");
    const ProductEnvironment env = testing::environment_in(dir);
    QtEventLoop loop;
    MainWindow window(env, loop);
    ASSERT_TRUE(testing::show_on_last_format(window));
    window.terminal().files().load_program(dir.file("O4.NC").string());
    RestartWindow* restart = window.restart_window();
    restart->open_list();
    // The list says only that the type is not set; the set-up, which reads the program, says
    // what it read it as.
    EXPECT_EQ(restart->machine_button()->text(), "Machine: not set");
    ASSERT_EQ(restart->list()->count(), 2);
    restart->show_plan(4);
    EXPECT_EQ(restart->findChild<QLabel*>("RestartMachineLabel")->text(),
              "Machine: Lathe A (from the program; not set)");
    // Back from the set-up to the list, where the machine button is.
    restart->open_list();
    EXPECT_GE(restart->machine_button()->height(), 48);

    QTest::mouseClick(restart->machine_button(), Qt::LeftButton);
    QPushButton* mill = nullptr;
    // The choices share one object name, so the one for a mill is told by its caption.
    for (auto* b : restart->findChildren<QPushButton*>("RestartMachineChoice")) {
        if (b->text() == "Mill") mill = b;
    }
    ASSERT_NE(mill, nullptr);
    ASSERT_TRUE(mill->isVisible());
    EXPECT_GE(mill->height(), 48);
    QTest::mouseClick(mill, Qt::LeftButton);
    // The choice is kept in the format's settings and acts at once: by a mill's rules the T words
    // without M6 are no tool changes, so the two rows go and the empty note takes their place.
    EXPECT_NE(read_file(dir.file("dnc.ini")).find("MachineType=Mill"), std::string::npos);
    EXPECT_EQ(restart->machine_button()->text(), "Machine: Mill");
    EXPECT_EQ(restart->list()->count(), 0);
    EXPECT_TRUE(restart->empty_label()->isVisible());
}

}  // namespace
}  // namespace perfora
