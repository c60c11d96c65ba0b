// The window on a machine behind a serial device server: ser2net on 127.0.0.1 in front of the
// machine emulator's pty, the format's port an rfc2217:// address. What the window sends and
// receives crosses the network byte for byte, byte 255 and the DC codes included.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "qt/qt_event_loop.h"
#include "support/device_server.h"
#include "support/machine_harness.h"
#include "support/temp_dir.h"
#include "ui/main_window.h"
#include "ui/window_on_a_machine.h"
#include "ui/main_window_fixture.h"

namespace perfora {
namespace {

using testing::DeviceServer;
using testing::EmulatorProcess;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(DeviceServerWindow, aSendAndAReceiveThroughRfc2217ArriveByteExact) {
    TempDir dir;
    const std::string link = dir.file("machine").string();
    std::string punched = "%\r\nO4712 (PUNCHED \xFF)\r\n";
    for (int n = 1; n <= 40; ++n)
        punched += "N" + std::to_string(n) + " G01 X" + std::to_string(n) + "\r\n";
    punched += "M30\r\n%\r\n";
    write_file(dir.file("punch.nc"), punched);
    EmulatorProcess machine({"--link", link, "--baud", "19200", "--frame", "8N1", "--record",
                             dir.file("got.bin").string(), "--punch",
                             dir.file("punch.nc").string(), "--punch-after", "1500"});
    ASSERT_TRUE(machine.wait_ready());
    // The box's own line is 9600: only the terminal's RFC 2217 settings make it 19200.
    DeviceServer server(link, "9600n81");
    ASSERT_TRUE(server.ready()) << server.why();

    std::string program = "%\r\nO4711 (\xFF\xE4)\r\n";
    for (int n = 1; n <= 60; ++n) {
        program += "N" + std::to_string(n) + " G01 X" + std::to_string(n) + ".5 (";
        program += n % 9 == 0 ? "\x11\x12\x13\x14\xFF" : "\xFF";
        program += ")\r\n";
    }
    program += "M30\r\n%\r\n";
    write_file(dir.file("O4711.NC"), program);
    write_file(dir.file("dnc.ini"),
               "[Tapehouse]\nLastMachine=Mill\nPort1=" + server.rfc2217_address() +
                   "\n[Mill]\nCommPort=1\nCommBaudRate=19200\nCommParity=N\nCommDataBits=8\n"
                   "CommStopBits=1\nWaitForSignal=0\nCommHandshake=0\n");

    const ProductEnvironment env = testing::environment_in(dir);
    QtEventLoop loop;
    MainWindow window(env, loop);
    window.terminal().apply_last_format();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The machine punches first, once the receive is armed.
    QTest::mouseClick(window.button("ReceiveButton"), Qt::LeftButton);
    ASSERT_TRUE(testing::wait_for_status(window, "Finished Receiving", 20000))
        << window.status_label()->text().toStdString();
    std::string received;
    for (int n = 1; n <= window.terminal().files().line_count(); ++n) {
        received += window.terminal().files().editor_line(n) + "\n";
    }
    // The editor holds UTF-8: the punched byte 255 is the letter it stands for.
    EXPECT_NE(received.find("O4712 (PUNCHED \xC3\xBF)"), std::string::npos) << received;
    EXPECT_NE(received.find("N40 G01 X40"), std::string::npos) << received;

    // The received text is the operator's to keep or drop: dropped here, so no question waits.
    window.terminal().files().set_text_modified(false);
    // The DC codes in its comments make it "not a text program": the warning is answered.
    testing::BoxAnswerer ok(QMessageBox::Ok);
    window.terminal().files().load_program(dir.file("O4711.NC").string());
    EXPECT_TRUE(ok.answered);
    // Asked again at Send, the safe answer the default: here they are meant to go.
    testing::BoxAnswerer yes(QMessageBox::Yes);
    QTest::mouseClick(window.button("SendButton"), Qt::LeftButton);
    EXPECT_TRUE(yes.answered);
    EXPECT_EQ(yes.text.toStdString(),
              "Not a Text Program: Send It?\n24 control characters, the first on line 11, "
              "would go to the machine.");
    ASSERT_TRUE(testing::wait_for_status(window, "Finished Sending", 20000))
        << window.status_label()->text().toStdString();
    QTest::qWait(500);
    machine.stop();
    EXPECT_EQ(read_file(dir.file("got.bin")), program);
}

}  // namespace
}  // namespace perfora
