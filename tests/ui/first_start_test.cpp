// The window's first start, with no dnc.ini: the guide to a first machine format, the built-in
// machine emulator started from the window, and New from Preset in the settings panel.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "config/ini_file.h"
#include "qt/qt_event_loop.h"
#include "support/fake_serial_port.h"
#include "support/temp_dir.h"
#include "terminal/demo_setup.h"
#include "ui/demo_machine.h"
#include "ui/first_start_guide.h"
#include "ui/main_window.h"
#include "ui/main_window_fixture.h"
#include "ui/nc_editor.h"
#include "ui/preset_box.h"
#include "ui/preset_list.h"
#include "ui/settings_window.h"
#include "ui/window_on_a_machine.h"

namespace perfora {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::wait_for;
using testing::wait_for_status;
using testing::write_file;

// Gives the place of the preset with this id, which the callers use as a row of the list widget,
// so both must keep the same order. An id that is not there gives -1; callers assert a row of 0 or
// more before they tap or pick it.
int row_of_preset(PresetList* list, const std::string& id) {
    for (std::size_t i = 0; i < list->presets().size(); ++i)
        if (list->presets()[i].id == id) return static_cast<int>(i);
    return -1;
}

// The click goes to the viewport because an item view takes its mouse events there, and
// visualRect() answers in the viewport's coordinates. The row has to be scrolled into view first
// in a long list, or the point lies outside what can be clicked.
void tap_row(QListWidget* list, int row) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(row, 0)).center());
}

// The window on a data folder with nothing in it, as the program starts it there: the guide
// shown, no format applied, no port opened.
struct FreshWindow {
    // The default factory opens real ports, as the emulator test needs; the others pass one that
    // hands out a fake. The checks in here are EXPECT, since a constructor cannot use ASSERT, so a
    // test goes on after one fails.
    explicit FreshWindow(MainWindow::PortFactory factory = &MainWindow::make_real_port)
        : window(testing::environment_in(dir), loop, std::move(factory)) {
        window.presets_file = PERFORA_CONTROL_PRESETS;
        window.demo_folder = PERFORA_DEMO_FOLDER;
        window.emulator_program = PERFORA_MACHINE_PATH;
        // All three folders lie in the temporary folder, so adapters plugged into the computer
        // running the test never reach the port list. None of them is made here: a test that wants
        // a device builds the tree itself.
        window.device_folders = {dir.file("dev"), dir.file("dev/serial/by-id"), dir.file("sys")};
        window.resize(1280, 800);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(window.terminal().first_start());
        window.show_first_start_guide();
    }
    // The order of these members matters: window is built from dir and loop, so they come before
    // it, and they are destroyed after it.
    TempDir dir;
    QtEventLoop loop;
    MainWindow window;
    FirstStartGuide& guide() { return *window.first_start_guide(); }
};

// Goes the whole way with a real emulator process: one tap in the guide sets up the demo and opens
// its port, one more sends the program, and the journal on disk then tells how the send ended.
TEST(FirstStart, theEmulatorFromTheGuideIsReadyAndTakesASend) {
    FreshWindow fresh;
    MainWindow& w = fresh.window;
    ASSERT_TRUE(fresh.guide().isVisible());
    // Showing the guide must write nothing, or the next start would no longer count as a first
    // one.
    EXPECT_FALSE(std::filesystem::exists(fresh.dir.file("dnc.ini")));
    QTest::mouseClick(fresh.guide().button("GuideEmulatorButton"), Qt::LeftButton);
    ASSERT_TRUE(wait_for_status(w, "COM1 Ready")) << w.status_label()->text().toStdString()
                                                  << " / "
                                                  << fresh.guide().problem_label()->text().toStdString();
    EXPECT_FALSE(fresh.guide().isVisible());
    EXPECT_TRUE(w.demo_machine()->running());
    // The demo's program is in the editor: Send is the one tap left.
    EXPECT_NE(w.editor().text().find("O1001"), std::string::npos);
    // Nothing is loaded or set between Ready and this tap, which proves that the guide's button
    // prepared the program as well as the port.
    QTest::mouseClick(w.button("SendButton"), Qt::LeftButton);
    EXPECT_TRUE(wait_for_status(w, "Finished Sending", 30000))
        << w.status_label()->text().toStdString();
    const std::string journal = read_file(fresh.dir.file("journal.jsonl"));
    EXPECT_NE(journal.find("\"result\":\"Finished Sending\""), std::string::npos) << journal;
    EXPECT_NE(journal.find("\"lines\":32"), std::string::npos) << journal;
}

// The demo is set up on disk before the window exists, so the window finds a dnc.ini and this is
// no first start. The callback applies the format; the test covers both the case that needs the
// emulator and the one that does not.
TEST(FirstStart, aDemoFormatStartsItsEmulatorAgainAtTheNextStart) {
    TempDir dir;
    std::string problem;
    ASSERT_TRUE(set_up_demo(PERFORA_DEMO_FOLDER, dir.folder(), problem)) << problem;
    QtEventLoop loop;
    MainWindow window(testing::environment_in(dir), loop);
    window.emulator_program = PERFORA_MACHINE_PATH;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(window.terminal().first_start());
    bool applied = false;
    // The port can only open once the emulator is there, so applying the format is left to the
    // callback. It captures locals by reference, and these must live until it has run.
    window.start_demo_machine_if_needed([&] {
        applied = true;
        window.terminal().apply_last_format();
    });
    EXPECT_TRUE(wait_for_status(window, "COM1 Ready")) << window.status_label()->text().toStdString();
    EXPECT_TRUE(applied);
    EXPECT_TRUE(window.demo_machine()->running());

    // A format on another line is applied at once, and no emulator is started for it.
    window.demo_machine()->stop();
    // Changes the last machine in the file behind the window's back; the next call has to go by
    // what dnc.ini says now, not by the format applied above.
    IniFile(dir.file("dnc.ini")).write_string("Tapehouse", "LastMachine", "Mazak QT-250 Mazatrol");
    applied = false;
    // This callback only sets the flag and opens no port. The flag is checked with no wait in
    // between, so the callback must run before the call returns.
    window.start_demo_machine_if_needed([&] { applied = true; });
    EXPECT_TRUE(applied);
    EXPECT_FALSE(window.demo_machine()->running());
}

// Walks the guide's three steps, control, port and folder, trying a refusal at the port step, and
// then reads the result back from dnc.ini. The port is a fake, so applying the new format opens no
// device.
TEST(FirstStart, theGuideMakesAFormatFromAPresetForAPortTheSystemHas) {
    std::filesystem::path dev;
    FreshWindow fresh([](MainWindow::DeviceResolver) {
        return std::make_unique<testing::FakeSerialPort>();
    });
    // The computer's devices, as a tree of the test's own: one named adapter.
    namespace fs = std::filesystem;
    // The tree is made after the guide was shown, so the guide's first look at the ports found
    // nothing. That is what gives Look Again something to do further down.
    fs::create_directories(fresh.dir.file("dev/serial/by-id"));
    write_file(fresh.dir.file("dev/ttyUSB0"), "");
    const std::string link =
        fresh.dir.file("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K-if00-port0").string();
    // A relative target counts from the link's own folder: two steps up from dev/serial/by-id is
    // dev, so it leads to dev/ttyUSB0.
    fs::create_symlink("../../ttyUSB0", link);
    FirstStartGuide& g = fresh.guide();

    // Next waits for a control.
    EXPECT_FALSE(g.button("GuideControlNextButton")->isEnabled());
    const int row = row_of_preset(g.presets(), "heidenhain-tnc4xx");
    ASSERT_GE(row, 0);
    g.presets()->list()->scrollToItem(g.presets()->list()->item(row));
    tap_row(g.presets()->list(), row);
    const QString details = g.presets()->details()->text();
    EXPECT_TRUE(details.contains("Grade: solid")) << details.toStdString();
    EXPECT_TRUE(details.contains("Source: Heidenhain")) << details.toStdString();
    EXPECT_TRUE(details.contains("Check against the machine")) << details.toStdString();
    QTest::mouseClick(g.button("GuideControlNextButton"), Qt::LeftButton);
    ASSERT_EQ(g.step(), FirstStartGuide::kPort);

    // Listed before the adapter was there: Look Again finds it.
    EXPECT_EQ(g.port_list()->count(), 0);
    // With no port listed and no address typed, Next stays on this step and shows the problem.
    QTest::mouseClick(g.button("GuidePortNextButton"), Qt::LeftButton);
    EXPECT_EQ(g.step(), FirstStartGuide::kPort);
    EXPECT_TRUE(g.problem_label()->isVisible());
    QTest::mouseClick(g.button("GuideLookAgainButton"), Qt::LeftButton);
    ASSERT_EQ(g.port_list()->count(), 1);
    // The label comes from the link's name: the "usb-" in front and "-if00-port0" at the end are
    // dropped, underscores become blanks, and the device the link leads to follows in brackets.
    EXPECT_EQ(g.port_list()->item(0)->text(), "FTDI FT232R USB UART A10K (ttyUSB0)");
    // A device server's address that cannot be used is refused with its reason.
    g.server_edit()->setText("rfc2217://box");
    QTest::mouseClick(g.button("GuidePortNextButton"), Qt::LeftButton);
    EXPECT_EQ(g.step(), FirstStartGuide::kPort);
    // Picking a listed port empties the address field, so only one of the two names the port.
    // Without that the refused address would still stand in the way of Next.
    tap_row(g.port_list(), 0);
    EXPECT_TRUE(g.server_edit()->text().isEmpty());
    QTest::mouseClick(g.button("GuidePortNextButton"), Qt::LeftButton);
    ASSERT_EQ(g.step(), FirstStartGuide::kFolder);

    EXPECT_EQ(g.name_edit()->text().toStdString(), g.presets()->picked()->name);
    g.name_edit()->setText("TNC 426 Mill");
    g.folder_edit()->setText(QString::fromStdString(fresh.dir.folder()));
    QTest::mouseClick(g.button("GuideMakeButton"), Qt::LeftButton);
    EXPECT_FALSE(g.isVisible());

    IniFile ini(fresh.dir.file("dnc.ini"));
    // Port1 holds the by-id link and not ttyUSB0, whose number can change when adapters are
    // plugged in again. The format refers to it by number: CommPort=1 means the device under
    // Port1.
    EXPECT_EQ(ini.read_string("Tapehouse", "Port1", ""), link);
    EXPECT_EQ(ini.read_string("TNC 426 Mill", "CommPort", ""), "1");
    EXPECT_EQ(ini.read_string("TNC 426 Mill", "CommBaudRate", ""), "9600");
    EXPECT_EQ(ini.read_string("TNC 426 Mill", "CommStopBits", ""), "1");
    EXPECT_EQ(ini.read_string("TNC 426 Mill", "AfterString", ""), "<3>");
    EXPECT_EQ(fresh.window.terminal().formats().store().current_machine_name(), "TNC 426 Mill");
    EXPECT_EQ(fresh.window.terminal().settings().machine_list(),
              std::vector<std::string>{"TNC 426 Mill"});
}

// Closing the window at the guide must leave no dnc.ini, since its absence is what makes a first
// start. The inner block ends the first window before the second one is built, in a new folder of
// its own.
TEST(FirstStart, closedAtTheGuideTheNextStartIsAFirstStartAgain) {
    {
        FreshWindow fresh([](MainWindow::DeviceResolver) {
            return std::make_unique<testing::FakeSerialPort>();
        });
        fresh.window.close();
        EXPECT_FALSE(std::filesystem::exists(fresh.dir.file("dnc.ini")));
    }
    // Skip applies the format the window would have had: "Default".
    FreshWindow fresh([](MainWindow::DeviceResolver) {
        return std::make_unique<testing::FakeSerialPort>();
    });
    QTest::mouseClick(fresh.guide().button("GuideSkipButton"), Qt::LeftButton);
    EXPECT_FALSE(fresh.guide().isVisible());
    EXPECT_FALSE(fresh.window.terminal().first_start());
    EXPECT_EQ(fresh.window.terminal().formats().store().current_machine_name(), "Default");
}

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class NewFromPresetTest : public testing::MainWindowTest {};

// Here a format exists already, and the new one takes over its port and program folder, while the
// line settings come from the preset.
TEST_F(NewFromPresetTest, theSettingsPanelMakesAFormatOnItsPortFromAPreset) {
    start();
    f().presets_file = PERFORA_CONTROL_PRESETS;
    slide_in();
    QTest::mouseClick(f().settings_window()->new_from_preset_button(), Qt::LeftButton);
    PresetBox* box = f().preset_box();
    ASSERT_TRUE(box->isVisible());
    EXPECT_TRUE(box->port_label()->text().startsWith("on Comm 4")) << box->port_label()->text().toStdString();
    EXPECT_FALSE(box->create_button()->isEnabled());
    const int row = row_of_preset(box->presets(), "haas-ngc");
    ASSERT_GE(row, 0);
    // Picks by row without a mouse click, so the row need not be scrolled into view.
    box->presets()->pick(row);
    // A guess says so, and where it stands.
    EXPECT_TRUE(box->presets()->details()->text().contains("Grade: guess. No source found"));
    EXPECT_TRUE(box->presets()->list()->item(row)->text().endsWith("grade: guess"));

    // A name that is taken keeps the box open and says why.
    box->name_edit()->setText("mill");
    QTest::mouseClick(box->create_button(), Qt::LeftButton);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->problem_label()->isVisible());

    // The preset picked before the refusal still counts: a new name alone is enough for Create.
    box->name_edit()->setText("VF-4 NGC");
    QTest::mouseClick(box->create_button(), Qt::LeftButton);
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(ini_value("VF-4 NGC", "CommPort"), "4");
    EXPECT_EQ(ini_value("VF-4 NGC", "CommBaudRate"), "9600");
    EXPECT_EQ(ini_value("VF-4 NGC", "CommStopBits"), "2");
    EXPECT_EQ(ini_value("VF-4 NGC", "DefaultDir"), progs());
    EXPECT_EQ(f().terminal().formats().store().current_machine_name(), "VF-4 NGC");
    EXPECT_EQ(f().terminal().settings().machine_list(),
              (std::vector<std::string>{"Mill", "VF-4 NGC"}));
}

}  // namespace
}  // namespace perfora
