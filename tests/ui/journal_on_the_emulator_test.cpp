// The window's own send to the machine emulator, found again in the journal and its view with
// the hash of what the machine got.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "qt/qt_event_loop.h"
#include "serial/transfer_journal.h"
#include "support/machine_harness.h"
#include "support/temp_dir.h"
#include "text/sha256.h"
#include "ui/journal_view.h"
#include "ui/main_window.h"
#include "ui/window_on_a_machine.h"

namespace perfora {
namespace {

using testing::EmulatorProcess;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Compares two independent accounts of one send: the bytes the emulator recorded and the hash the
// window wrote into its journal. If the journal hashed anything but what went over the line, the
// two would differ.
TEST(JournalOnTheEmulator, aSendFromTheWindowIsInTheJournalWithTheHashOfWhatTheMachineGot) {
    TempDir dir;
    const std::string link = dir.file("machine").string();
    EmulatorProcess machine({"--link", link, "--baud", "19200", "--frame", "8N1", "--record",
                             dir.file("got.bin").string()});
    // The link must exist before the window applies its format, since Port1 names it.
    ASSERT_TRUE(machine.wait_ready());
    const std::string program = "%\r\nO4711 (FLANGE)\r\nG0X1\r\nM30\r\n%\r\n";
    write_file(dir.file("O4711.NC"), program);
    // The line settings repeat those given to the emulator, 19200 baud and 8N1; both ends have to
    // agree.
    write_file(dir.file("dnc.ini"),
               "[Tapehouse]\nLastMachine=Mill\nPort1=" + link +
                   "\n[Mill]\nCommPort=1\nCommBaudRate=19200\nCommParity=N\nCommDataBits=8\n"
                   "CommStopBits=1\nWaitForSignal=0\n");

    const ProductEnvironment env = testing::environment_in(dir);
    QtEventLoop loop;
    MainWindow window(env, loop);
    window.terminal().apply_last_format();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.terminal().files().load_program(dir.file("O4711.NC").string());
    QTest::mouseClick(window.button("SendButton"), Qt::LeftButton);
    testing::wait_for_status(window, "Finished Sending");
    ASSERT_EQ(window.status_label()->text(), "Finished Sending");
    // Leaves time for the last bytes to reach the emulator, which is then stopped before its
    // record is read.
    QTest::qWait(300);
    machine.stop();
    const std::string got = read_file(dir.file("got.bin"));
    ASSERT_FALSE(got.empty());

    // A second journal object on the same folder reads the record back from disk, not from the
    // window's memory.
    const auto records = TransferJournal(window.terminal().user_data_folder()).read_all();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].port, link);
    EXPECT_EQ(records[0].format, "Mill");
    // The file's hash covers the program as stored, the wire hash what was received, so each is
    // checked against its own source.
    EXPECT_EQ(records[0].file_sha256, sha256_hex(program));
    EXPECT_EQ(records[0].wire_sha256, sha256_hex(got));

    // Built after the send, so the record is there to list. Declared after the window, its parent,
    // it is destroyed first.
    JournalView view(window.terminal().user_data_folder(), &window);
    ASSERT_EQ(view.list()->count(), 1);
    EXPECT_TRUE(view.list()->item(0)->text().contains("O4711.NC"));
    view.show_record(0);
    EXPECT_TRUE(view.detail()->toPlainText().contains(QString::fromStdString(sha256_hex(got))));
}

}  // namespace
}  // namespace perfora
