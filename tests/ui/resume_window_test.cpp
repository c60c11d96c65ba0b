// Resume in the window: the question lists the cut line and the lines sent before it, the cut
// line picked; a tapped row and the window's Resume send from that line, Cancel and Reset
// send nothing.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "ui/kept_stop_line.h"
#include "ui/main_window_fixture.h"
#include "ui/resume_window.h"
#include "ui/window_on_a_machine.h"

namespace perfora {
namespace {

class ResumeWindowTest : public testing::MainWindowTest {
  protected:
    ResumeWindowTest() {
        testing::write_file(dir.file("dnc.ini"),
                            "[Tapehouse]\nLastMachine=Mill\n[Mill]\nCommPort=4\nWaitForSignal=0\n"
                            "DefaultExt=.NC\nDefaultDir=" + dir.file("progs").string() + "\n");
        testing::write_file(dir.file("progs/O5.NC"),
                            "%\r\nO5\r\nG0X1\r\nG1X2\r\nG1X3\r\nM30\r\n%\r\n");
        write_stop_record(dir.folder(),
                          testing::kept_stop_line("Mill", progs() + "O5.NC", 5));
    }
    ResumeWindow* question() { return f().resume_window(); }
    std::vector<QString> rows() {
        std::vector<QString> out;
        for (int row = 0; row < question()->list()->count(); ++row)
            out.push_back(question()->list()->item(row)->text());
        return out;
    }
    void tap_row(int row) {
        QListWidget* list = question()->list();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(row, 0)).center());
    }
};

TEST_F(ResumeWindowTest, theOperatorPicksTheBlockTheControlShowsAndOnlyResumeSends) {
    start();
    double_tap("O5.NC");
    QPushButton* resume = f().button("ResumeButton");
    ASSERT_TRUE(resume->isVisible());
    QTimer pump;
    QObject::connect(&pump, &QTimer::timeout, [this] { port->pump(); });
    pump.start(2);

    // Cancel and Reset close the question; nothing goes.
    for (const char* out : {"ResumeCancelButton", "ResetButton"}) {
        SCOPED_TRACE(out);
        QTest::mouseClick(resume, Qt::LeftButton);
        ASSERT_TRUE(question()->isVisible());
        EXPECT_EQ(question()->question_label()->text(), "Resume at line 5: G1X3?");
        EXPECT_EQ(question()->advice_label()->text().toStdString(), resume_advice());
        EXPECT_EQ(rows(), (std::vector<QString>{"5  G1X3", "4  G1X2", "3  G0X1", "2  O5",
                                                "1  %"}));
        EXPECT_EQ(question()->list()->currentRow(), 0);
        EXPECT_EQ(question()->confirm_button()->text(), "Resume at Line 5");
        QPushButton* button = question()->findChild<QPushButton*>(out);
        if (!button) button = f().button(out);
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::qWait(50);
        EXPECT_FALSE(question()->isVisible());
        EXPECT_EQ(port->wire, "");
        EXPECT_TRUE(resume->isVisible());
    }

    // The control shows line 3: tapped, then Resume, and the rest goes from it, whole.
    QTest::mouseClick(resume, Qt::LeftButton);
    tap_row(2);
    EXPECT_EQ(question()->picked_line(), 3);
    EXPECT_EQ(question()->confirm_button()->text(), "Resume at Line 3");
    EXPECT_EQ(port->wire, "");
    QTest::mouseClick(question()->confirm_button(), Qt::LeftButton);
    ASSERT_TRUE(testing::wait_for_status(f(), "Finished Sending"));
    EXPECT_FALSE(question()->isVisible());
    EXPECT_EQ(port->wire, "G0X1\r\nG1X2\r\nG1X3\r\nM30\r\n%\r\n");
    EXPECT_FALSE(resume->isVisible());
}

// A Send from the bar while the question is open begins another transfer: the question goes.
TEST_F(ResumeWindowTest, aTransferBegunFromTheBarClosesTheQuestion) {
    start();
    double_tap("O5.NC");
    QTest::mouseClick(f().button("ResumeButton"), Qt::LeftButton);
    ASSERT_TRUE(question()->isVisible());
    port->after_write = [](testing::FakeSerialPort& p) {
        if (p.wire.size() == 3) p.receive("\x13");  // the machine holds the feed
    };
    // The operator watches the send begin, then ends it with Reset.
    bool open_while_sending = true;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        port->pump();
        if (port->wire.size() < 3) return;
        watch.stop();
        open_while_sending = question()->isVisible();
        QTest::mouseClick(f().button("ResetButton"), Qt::LeftButton);
    });
    watch.start(2);
    QTest::mouseClick(f().button("SendButton"), Qt::LeftButton);
    ASSERT_TRUE(testing::wait_for([&] { return f().button("SendButton")->isEnabled(); }));
    EXPECT_FALSE(open_while_sending);
    EXPECT_FALSE(question()->isVisible());
    EXPECT_EQ(port->wire, "%\r\n");
}

}  // namespace
}  // namespace perfora
