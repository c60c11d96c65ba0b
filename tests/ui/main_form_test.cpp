/*
 * Drives TMainForm, the message boxes and the single-instance start from outside and checks what
 * they show and write. The form tests work on a temporary data directory, so a test that needs
 * settings writes dnc.ini before it calls start(), and closing the form writes to that same file.
 * A modal box blocks the call that opens it, so a BoxAnswerer is created beforehand and does its
 * work from a timer inside the box's own event loop. The last test runs two real processes of the
 * program and has its own directory and environment instead of the fixture.
 */
#include "ui/main_form.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include "qt/qt_event_loop.h"
#include "support/temp_dir.h"
#include "ui/last_form.h"
#include "ui/message_box.h"

namespace perfora {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Presses a button of the next message box that opens, and records the box's text.
class BoxAnswerer {
  public:
    explicit BoxAnswerer(QMessageBox::StandardButton button) {
        // A zero timer fires once an event loop runs, which here is the loop of the modal box
        // opened by the next call. The lambda keeps this, so the answerer has to live until it has
        // pressed its button.
        QTimer::singleShot(0, [this, button] { answer(button); });
    }
    QString text;
    QList<QMessageBox::StandardButton> buttons;

  private:
    void answer(QMessageBox::StandardButton button) {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            // No box is up yet, so the same question is put again 5 ms later, for as long as it
            // takes.
            QTimer::singleShot(5, [this, button] { answer(button); });
            return;
        }
        // Text and buttons are read before the click, because the click ends the box and lets the
        // blocked caller go on.
        text = box->text();
        for (QAbstractButton* b : box->buttons())
            buttons << box->standardButton(b);
        box->button(button)->click();
    }
};

class MainFormTest : public ::testing::Test {
  protected:
    // Sends the form's settings to the temporary directory, then constructs a TLastForm on the
    // form's system. That object is not used by name and is gone again before the form is
    // returned, so what it does at construction and destruction is all that counts.
    std::unique_ptr<TMainForm> start() {
        ProductEnvironment env;
        env.program_path = dir.file("perfora");
        env.data_dir_override = dir.path().string();
        auto form = std::make_unique<TMainForm>(env, loop);
        TLastForm last(form->system());
        return form;
    }

    // The form gets a reference to loop and paths in dir. The tests hold the form as a local, so
    // it is destroyed before these two members.
    TempDir dir;
    QtEventLoop loop;
};

TEST_F(MainFormTest, startsOnTheLastMachineAndShowsThePortState) {
    // Two machine sections with different ports: the dropdown must hold just the one named by
    // LastMachine, and the status must speak of its port 4, not of port 1.
    write_file(dir.file("dnc.ini"),
               "[Tapehouse]\nLastMachine=Okuma\n[Haas]\nCommPort=1\n[Okuma]\nCommPort=4\n");
    auto form = start();
    EXPECT_EQ(form->machine_dropdown()->count(), 1);
    EXPECT_EQ(form->machine_dropdown()->currentText(), "Okuma");
    EXPECT_EQ(form->status_label()->text(), "Cannot Initialize: Comm 4");
    EXPECT_TRUE(form->status_label()->styleSheet().contains("#ffffff00"));
    EXPECT_EQ(form->windowTitle(), "Perfora Mobile");
}

TEST_F(MainFormTest, closingWithUnsavedTextAsksAndCancelKeepsItOpen) {
    auto form = start();
    form->show();
    form->set_text_modified(true);

    BoxAnswerer cancel(QMessageBox::Cancel);
    EXPECT_FALSE(form->close());
    EXPECT_EQ(cancel.text, "Text Not Saved. Do You Want to Save it?\n");
    EXPECT_EQ(cancel.buttons.size(), 3);
    EXPECT_TRUE(form->isVisible());
    // A cancelled close must not have written the settings: the file did not exist before and
    // still does not.
    EXPECT_FALSE(std::filesystem::exists(dir.file("dnc.ini")));

    BoxAnswerer no(QMessageBox::No);
    EXPECT_TRUE(form->close());
    // Without a dnc.ini the form runs on a machine called Default, and that name is what a
    // completed close writes.
    EXPECT_EQ(read_file(dir.file("dnc.ini")), "[Tapehouse]\nLastMachine=Default\n");
}

TEST_F(MainFormTest, windowMenuOffersAboutAndHelp) {
    auto form = start();
    int about = 0;
    // The callback is replaced by a counter, so triggering the menu entry is seen without a window
    // opening.
    form->show_about = [&about] { ++about; };
    const QList<QAction*> actions = form->menu_button()->menu()->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_TRUE(actions[0]->isSeparator());
    EXPECT_EQ(actions[1]->text(), "About...");
    EXPECT_EQ(actions[2]->text(), "Help\tF1");
    actions[1]->trigger();
    EXPECT_EQ(about, 1);
}

TEST(MessageBox, eachKindOffersItsButtonsAndReturnsTheirCodes) {
    struct Case {
        int kind;
        QMessageBox::StandardButton press;
        int buttons;
        QMessageBox::Icon icon;
        int answer;
    };
    // The columns are kind, button to press, number of buttons, icon and returned code. Kind 1 is
    // run twice to show that the code follows the button: Yes gives 6 and No gives 7.
    const Case cases[] = {
        {0, QMessageBox::Ok, 1, QMessageBox::Warning, 1},
        {1, QMessageBox::Yes, 2, QMessageBox::Question, 6},
        {1, QMessageBox::No, 2, QMessageBox::Question, 7},
        {2, QMessageBox::Cancel, 3, QMessageBox::Question, 2},
        {3, QMessageBox::Yes, 3, QMessageBox::Critical, 6},
        {4, QMessageBox::No, 3, QMessageBox::Critical, 7},
        {5, QMessageBox::Cancel, 3, QMessageBox::Question, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // Queued ahead of the answerer's timer, so the icon is read while the box is still open;
        // the answerer's click then closes it.
        QTimer::singleShot(0, [&icon] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                icon = box->icon();
            }
        });
        BoxAnswerer answerer(c.press);
        EXPECT_EQ(show_message_box(nullptr, "Delete Machine Format?", "Mill", c.kind), c.answer);
        EXPECT_EQ(answerer.buttons.size(), c.buttons);
        EXPECT_EQ(answerer.text, "Delete Machine Format?\nMill");
        EXPECT_EQ(icon, c.icon);
    }
}

TEST(SingleInstance, aSecondCopyHandsOverAndEndsWithoutAWindow) {
    TempDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    std::filesystem::create_directory(dir.file("run"));
    // The runtime directory of the XDG rules is one that its owner alone can use, hence the
    // permissions.
    std::filesystem::permissions(dir.file("run"), std::filesystem::perms::owner_all);
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir.file("run").string()));
    env.insert("PERFORA_DATA_DIR", QString::fromStdString(dir.path().string()));
    env.insert("QT_QPA_PLATFORM", "offscreen");

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(PERFORA_GUI_PATH, {});
    // Started means that the process exists, not that it is ready. The loop below therefore waits
    // for the socket, up to 200 times 25 ms, or 5 seconds.
    ASSERT_TRUE(first.waitForStarted());
    // The first copy is up once its socket exists.
    for (int i = 0; i < 200 && !std::filesystem::exists(dir.file("run/TapehouseMutex")); ++i) {
        QThread::msleep(25);
    }
    ASSERT_TRUE(std::filesystem::exists(dir.file("run/TapehouseMutex")));

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(PERFORA_GUI_PATH, {});
    // The second copy has to end by itself and with code 0, while the first one must still be
    // running afterwards.
    EXPECT_TRUE(second.waitForFinished(5000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    // A first copy that does not react to the polite request within 3 seconds is killed; the last
    // wait collects the process in that case.
    if (!first.waitForFinished(3000)) first.kill();
    first.waitForFinished(1000);
}

}  // namespace
}  // namespace perfora
