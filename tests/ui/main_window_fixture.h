/*
 * Gives the window tests a shown MainWindow on a temporary program folder with a fake serial port,
 * and helpers that tap, double-tap and slide as an operator would. The constructor writes the
 * folder and dnc.ini; start() then builds the window and must run before the helpers that use the
 * form. The port and keyboard pointers belong to the window, so they are good just as long as the
 * form last started. A BoxAnswerer is created right before the action that opens a modal box,
 * because that action does not return until the box is answered.
 */
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QPushButton>
#include <QToolButton>
#include <QListWidget>
#include <QPropertyAnimation>
#include <QTableWidget>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>

#include "config/ini_file.h"
#include "qt/qt_event_loop.h"
#include "support/fake_serial_port.h"
#include "support/temp_dir.h"
#include "ui/file_list_view.h"
#include "ui/keyboard_window.h"
#include "ui/main_window.h"
#include "ui/settings_window.h"

namespace perfora::testing {

// Presses a button of the next message box that opens, and records the box's text.
class BoxAnswerer {
  public:
    explicit BoxAnswerer(QMessageBox::StandardButton button) { schedule(button, 0); }
    QString text;
    QList<QMessageBox::StandardButton> buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Lets a test check that a box really opened; without one the other fields keep their starting
    // values.
    bool answered = false;

  private:
    // A token for the timers: they hold it weakly, so once the answerer is destroyed they can tell
    // without touching the object.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    // Polls until a box opens; stops once this answerer is gone or has answered.
    void schedule(QMessageBox::StandardButton button, int delay) {
        std::weak_ptr<int> alive = alive_;
        QTimer::singleShot(delay, [this, button, alive] {
            // The token has to be tested first, because answered is a member and may be read just
            // while the object exists.
            if (!alive.expired() && !answered) answer(button);
        });
    }
    void answer(QMessageBox::StandardButton button) {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            schedule(button, 5);
            return;
        }
        text = box->text();
        icon = box->icon();
        for (QAbstractButton* b : box->buttons())
            buttons << box->standardButton(b);
        // Set before the click, which ends the box and lets the waiting caller continue, so that
        // everything recorded is complete by then.
        answered = true;
        box->button(button)->click();
    }
};

class MainWindowTest : public ::testing::Test {
  protected:
    // Three files, so the unfiltered list has four rows with "Up Level..". O1.NC starts with a
    // percent line and O2.NC does not, which is how tests tell them apart by line number.
    MainWindowTest() {
        std::filesystem::create_directory(dir.file("progs"));
        write_file(dir.file("progs/O1.NC"), "%\r\nO1\r\nG0X1\r\n%\r\n");
        write_file(dir.file("progs/O2.NC"), "O2\r\nM30\r\n");
        write_file(dir.file("progs/NOTES.TXT"), "notes\r\n");
        write_file(dir.file("dnc.ini"),
                   "[Tapehouse]\nLastMachine=Mill\n[Mill]\nCommPort=4\n"
                   "DefaultExt=.NC\nDefaultDir=" +
                       dir.file("progs").string() + "\n");
    }

    // Start-up as the program runs it, shown and listed.
    MainWindow& start(int width = 1280, int height = 800) {
        ProductEnvironment env;
        env.program_path = dir.file("perfora");
        env.data_dir_override = dir.path().string();
        // The window asks this factory for its port and becomes the owner of the fake; the raw
        // pointer stays behind for the tests. A second start() points it at the new window's port.
        form = std::make_unique<MainWindow>(env, loop, [this](MainWindow::DeviceResolver) {
            auto fake = std::make_unique<FakeSerialPort>();
            port = fake.get();
            return fake;
        });
        // Owned by the window, as the program's keyboard lives as long as its window.
        keyboard = new KeyboardWindow(form.get());
        form->attach_keyboard(keyboard);
        form->terminal().apply_last_format();
        form->resize(width, height);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        // The listing may arrive after the window is shown. A single row could be "Up Level.."
        // alone, so two rows mean that files have come in.
        model_rows_at_least(2);
        return *form;
    }

    // Runs the event loop for up to 100 times 5 ms. It gives up silently, leaving it to the
    // caller's checks to report a short list.
    void model_rows_at_least(int rows) {
        for (int i = 0; i < 100 && form->files_list_view()->model()->rowCount() < rows; ++i) {
            QTest::qWait(5);
        }
    }

    // Gives -1 for a name that is not listed, which tests use to show that a file has gone.
    int row_of(const QString& name) {
        auto* model = form->files_list_view()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 0).data().toString() == name) return row;
        }
        return -1;
    }

    // The name must be in the list: for -1 the index is invalid and the point belongs to no row.
    QPoint centre_of(const QString& name) {
        auto* view = form->files_list_view();
        return view->visualRect(view->model()->index(row_of(name), 0)).center();
    }

    // Qt delivers a real double tap as a plain click followed by a double click, so both are sent.
    void double_tap(const QString& name) {
        auto* viewport = form->files_list_view()->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, centre_of(name));
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, centre_of(name));
    }

    void tap(const QString& name, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(form->files_list_view()->viewport(), Qt::LeftButton, modifiers,
                          centre_of(name));
    }

    std::string progs() const { return dir.file("progs").string() + "/"; }

    // The settings panel and its lists.
    void wait_for_animation() {
        for (int i = 0; i < 200 && f().settings_animation()->state() == QAbstractAnimation::Running;
             ++i) {
            QTest::qWait(10);
        }
        // A failed assertion leaves just this helper, not the test that called it. The loop above
        // allows 200 times 10 ms for the slide.
        ASSERT_NE(f().settings_animation()->state(), QAbstractAnimation::Running);
    }
    static void double_tap_item(QAbstractItemView* view, QModelIndex index) {
        const QPoint at = view->visualRect(index).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    }
    static void double_tap_item(QListWidget* list, int row) {
        double_tap_item(list, list->model()->index(row, 0));
    }
    static void tap_row(QTableWidget* grid, int row) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(row, 0)).center());
    }
    // The state is checked after the slide has finished, so a following tap meets the panel where
    // it will stay.
    void slide_in() {
        QTest::mouseClick(f().settings_button(), Qt::LeftButton);
        wait_for_animation();
        ASSERT_TRUE(f().settings_in_view());
    }
    void slide_out() {
        QTest::mouseClick(f().settings_window()->end_settings_button(), Qt::LeftButton);
        wait_for_animation();
        ASSERT_FALSE(f().settings_in_view());
    }
    MainWindow& f() { return *form; }
    std::string ini() const { return read_file(dir.file("dnc.ini")); }
    std::string ini_value(const std::string& section, const std::string& key) const {
        IniFile file(dir.file("dnc.ini"));
        return file.read_string(section, key, "<none>");
    }

    // Members are destroyed from the last to the first: the window goes before the loop it refers
    // to and before the directory it may still write to.
    TempDir dir;
    QtEventLoop loop;
    FakeSerialPort* port = nullptr;  // owned by the window
    std::unique_ptr<MainWindow> form;
    KeyboardWindow* keyboard = nullptr;
};

}  // namespace perfora::testing
