// The window on the two screens it is made for, the 1280 x 800 tablet and the 768 x 480
// panel: the header keeps its texts apart and inside, the on-screen keyboard never hides
// Reset, the field it types into or the buttons of the box it serves, and every box and the
// folder picker are readable at arm's length with buttons a finger can hit.
#include <gtest/gtest.h>

#include <set>

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <stdexcept>

#include "terminal/screen_keyboard.h"
#include "ui/kept_stop_line.h"
#include "ui/main_window_fixture.h"
#include "ui/nc_editor.h"
#include "ui/resume_window.h"
#include "ui/settings_window.h"
#include "ui/shortcuts_editor.h"
#include "ui/surface_checks.h"

namespace perfora {
namespace {

using testing::FakeSerialPort;
using testing::ModalInspector;
using testing::on_top;
using testing::rect_in_window;
using testing::rendered_contrast;

constexpr double kReadable = 4.5;  // the WCAG's least contrast for body text
constexpr int kFinger = 44;        // the least height of a row a finger can hit

struct ScreenSize {
    int width, height;
};

void PrintTo(const ScreenSize& size, std::ostream* out) {
    *out << size.width << "x" << size.height;
}

const char kLongStatus[] = "Mazatrol- Waiting for the machine to send the program back";
const char kLongName[] = "O1001-very-long-program-name-for-the-second-shift.nc";
const char kLongProgress[] =
    "Line 12345 of 67890  18%, held by the machine 0:00:42, about 1:23:45 left";

// An object whose every event fails, as a handler whose save fails does.
class FailingHandler : public QObject {
  public:
    bool event(QEvent*) override { throw std::runtime_error("Disk full"); }
};

// Everything that makes a box usable with a finger at arm's length.
void expect_touch_box(QDialog* dialog) {
    auto* box = qobject_cast<QMessageBox*>(dialog);
    ASSERT_NE(box, nullptr);
    auto* text = box->findChild<QLabel*>("qt_msgbox_label");
    ASSERT_NE(text, nullptr);
    EXPECT_GE(text->font().pointSizeF(), 14);
    EXPECT_GE(rendered_contrast(text), kReadable) << text->text().toStdString();
    int defaults = 0;
    for (QAbstractButton* b : box->buttons()) {
        SCOPED_TRACE(b->text().toStdString());
        EXPECT_GE(b->width(), 120);
        EXPECT_GE(b->height(), 48);
        // The button's caption on its face, inside whatever frames it.
        EXPECT_GE(rendered_contrast(b, b->rect().adjusted(8, 8, -8, -8)), kReadable);
        auto* push = qobject_cast<QPushButton*>(b);
        ASSERT_NE(push, nullptr);
        if (!push->isDefault()) continue;
        ++defaults;
        // The default button looks different from itself as an ordinary button.
        const QImage marked = push->grab().toImage();
        push->setDefault(false);
        const QImage plain = push->grab().toImage();
        push->setDefault(true);
        EXPECT_NE(marked, plain);
    }
    EXPECT_EQ(defaults, 1);
}

// The window fills the screen, as the program's maximised window does: the keyboard's place
// on the screen is its place over the window.
class ScreenSizeTest : public testing::MainWindowTest,
                       public ::testing::WithParamInterface<ScreenSize> {
  protected:
    MainWindow& start_on_screen() {
        const ScreenSize s = GetParam();
        start(s.width, s.height);
        keyboard->set_screen_override(
            KeyboardWindow::Screen{s.width, s.height, s.width, s.height, 1.0});
        return f();
    }
    QRect keyboard_rect() const { return keyboard->isVisible() ? keyboard->geometry() : QRect(); }

    // In sight: on top in the window and clear of the keyboard.
    void expect_in_sight(QWidget* widget, const char* what) {
        SCOPED_TRACE(what);
        EXPECT_TRUE(on_top(widget));
        EXPECT_FALSE(rect_in_window(widget).intersects(keyboard_rect()))
            << "keyboard " << keyboard_rect().y() << ", widget bottom "
            << rect_in_window(widget).bottom();
    }

    QFrame* header() { return f().findChild<QFrame*>("Header"); }
    QLabel* label(const char* name) { return f().findChild<QLabel*>(name); }
    QLabel* file_label() {
        for (QLabel* l : header()->findChildren<QLabel*>())
            if (l->text() == "File:") return l;
        return nullptr;
    }

    // Runs `inside` while the machine holds a send (a DC3 after the first bytes), then ends
    // the send with Reset.
    void during_held_send(const std::function<void()>& inside) {
        double_tap("O1.NC");
        port->after_write = [](FakeSerialPort& p) {
            if (p.wire.size() == 3) p.receive("\x13");
        };
        QTimer pump;
        QObject::connect(&pump, &QTimer::timeout, [this] { port->pump(); });
        pump.start(2);
        bool ran = false;
        QTimer::singleShot(100, [&] {
            EXPECT_FALSE(f().button("SendButton")->isEnabled());  // the send runs
            inside();
            ran = true;
            QTest::mouseClick(f().button("ResetButton"), Qt::LeftButton);
        });
        QTest::mouseClick(f().button("SendButton"), Qt::LeftButton);
        for (int i = 0; i < 200 && !ran; ++i)
            QTest::qWait(5);
        EXPECT_TRUE(ran);
    }
};

// Every status is read by its colour first, each at least 4.5:1 on its ground as drawn; the
// held feed and the alarm are filled, and the alarm differs from every other.
TEST_P(ScreenSizeTest, eachStatusMeaningHasItsOwnReadableColour) {
    MainWindow& w = start_on_screen();
    std::set<QString> styles;
    for (auto [text, meaning] : std::vector<std::pair<const char*, StatusMeaning>>{
             {"COM1 Ready", StatusMeaning::kReady},
             {"Sending Data", StatusMeaning::kWorking},
             {"Held by Machine 12 s", StatusMeaning::kHeld},
             {"Send Cancelled", StatusMeaning::kStopped},
             {"Serial Port Lost: Comm 1 at line 11", StatusMeaning::kAlarm},
             {"File Saved", StatusMeaning::kNote}}) {
        SCOPED_TRACE(text);
        w.display_status(text, meaning);
        QTest::qWait(20);
        EXPECT_GE(rendered_contrast(label("StatusLabel")), kReadable);
        styles.insert(label("StatusLabel")->styleSheet());
    }
    EXPECT_EQ(styles.size(), 6u);
}

TEST_P(ScreenSizeTest, headerTextsStayApartAndInsideTheWindowWhateverTheirLength) {
    MainWindow& w = start_on_screen();
    w.display_status(kLongStatus, StatusMeaning::kAlarm);  // the widest: bold
    w.display_short_filename(kLongName);
    w.display_progress(kLongProgress);
    QTest::qWait(20);

    const QRect window = w.rect();
    ASSERT_NE(file_label(), nullptr);
    std::vector<QWidget*> parts = {
        label("StatusLabel"),          label("XONLED"),        file_label(),
        label("ShortFilenameDisplay"), label("ProgressLabel"), w.machine_dropdown(),
        w.settings_button(),           w.edit_button(),        w.menu_button()};
    if (!label("SubProgramLabel")->text().isEmpty()) parts.push_back(label("SubProgramLabel"));
    for (QWidget* part : parts) {
        SCOPED_TRACE(part->objectName().toStdString());
        ASSERT_TRUE(part->isVisible());
        const QRect r = rect_in_window(part);
        EXPECT_TRUE(rect_in_window(header()).contains(r))
            << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        EXPECT_TRUE(window.contains(r));
        // Its text is drawn whole inside it.
        if (auto* l = qobject_cast<QLabel*>(part); l && !l->text().isEmpty()) {
            if (l->wordWrap())
                EXPECT_LE(l->heightForWidth(l->width()), l->height());
            else
                EXPECT_LE(QFontMetrics(l->font()).horizontalAdvance(l->text()), l->width());
        }
        for (QWidget* other : parts) {
            if (other != part) {
                EXPECT_FALSE(r.intersects(rect_in_window(other)))
                    << "overlaps " << other->objectName().toStdString();
            }
        }
    }
    // Nothing the operator needs is lost: the status and the progress are whole, the file
    // name keeps its start and its extension.
    EXPECT_EQ(label("StatusLabel")->text(), kLongStatus);
    EXPECT_EQ(label("ProgressLabel")->text(), kLongProgress);
    const QString name = label("ShortFilenameDisplay")->text();
    if (name != kLongName) {
        EXPECT_TRUE(name.startsWith("O1001")) << name.toStdString();
        EXPECT_TRUE(name.endsWith(".nc")) << name.toStdString();
        EXPECT_TRUE(name.contains(QChar(0x2026))) << name.toStdString();
    }
    EXPECT_LE(rect_in_window(header()).bottom(), rect_in_window(&w.editor()).top());

    // Short texts take the design places again, the header its design height.
    w.display_status("COM4 Ready", StatusMeaning::kReady);
    w.display_short_filename("O1.NC");
    w.display_progress("Line 1 of 4  25%");
    QTest::qWait(20);
    EXPECT_EQ(label("StatusLabel")->pos(), QPoint(12, 48));
    EXPECT_EQ(label("ShortFilenameDisplay")->pos(), QPoint(96, 81));
    EXPECT_EQ(label("ProgressLabel")->pos(), QPoint(300, 84));
    EXPECT_EQ(label("ShortFilenameDisplay")->text(), "O1.NC");
    EXPECT_EQ(header()->height(), 115);
}

// The keyboard for each field it serves, opened as the operator opens it.
TEST_P(ScreenSizeTest, theKeyboardLeavesResetAndItsFieldInSight) {
    MainWindow& w = start_on_screen();
    SettingsWindow* panel = w.settings_window();
    QPushButton* reset = w.button("ResetButton");
    const auto check = [&](const char* what, QWidget* field,
                           std::initializer_list<QWidget*> buttons = {}) {
        SCOPED_TRACE(what);
        QTest::qWait(20);
        ASSERT_TRUE(keyboard->isVisible());
        // The room is found inside the window: it never grows past the screen for it.
        EXPECT_EQ(w.size(), QSize(GetParam().width, GetParam().height));
        expect_in_sight(reset, "Reset");
        expect_in_sight(field, "the field");
        for (QWidget* b : buttons)
            expect_in_sight(b, b->objectName().toStdString().c_str());
    };

    during_held_send([&] {
        QTest::mouseClick(w.filter_edit(), Qt::LeftButton);
        check("filter during a send", w.filter_edit());
        keyboard->hide_keyboard();
    });
    EXPECT_TRUE(w.button("SendButton")->isEnabled());  // Reset ended the send

    double_tap("O1.NC");
    QTest::mouseClick(w.button("SaveButton"), Qt::LeftButton);
    ASSERT_TRUE(w.save_layout()->isVisible());
    check("Save As", w.save_filename_edit(),
          {w.findChild<QPushButton*>("SaveFileButton"),
           w.findChild<QPushButton*>("SaveCancelButton")});
    QTest::mouseClick(w.findChild<QPushButton*>("SaveCancelButton"), Qt::LeftButton);
    keyboard->hide_keyboard();

    slide_in();
    for (QWidget* field : std::initializer_list<QWidget*>{
             panel->com_port(), panel->default_read_directory(), panel->default_extension(),
             panel->punch_wait(), panel->after_string()}) {
        keyboard->hide_keyboard();
        panel->set_scroll_offset(0);
        QWidget* tapped = field;
        if (auto* box = qobject_cast<QComboBox*>(field)) tapped = box->lineEdit();
        QTest::mouseClick(tapped, Qt::LeftButton);
        check(field->objectName().toStdString().c_str(), field);
    }
    keyboard->hide_keyboard();

    QTest::mouseClick(panel->new_format_button(), Qt::LeftButton);
    ASSERT_TRUE(w.new_machine_layout()->isVisible());
    QTest::mouseClick(w.new_machine_name(), Qt::LeftButton);
    check("new format name", w.new_machine_name(),
          {w.findChild<QPushButton*>("NewOKButton"), w.findChild<QPushButton*>("NewCancelButton")});
    QTest::mouseClick(w.findChild<QPushButton*>("NewCancelButton"), Qt::LeftButton);
    slide_out();

    w.edit_shortcuts();
    ShortcutsEditor* shortcuts = w.shortcuts_layout();
    QTest::mouseClick(shortcuts->description_edit(), Qt::LeftButton);
    check("shortcut description", shortcuts->description_edit(),
          {shortcuts->button("SaveShortcutsButton"), shortcuts->button("CancelButton")});
    QTest::mouseClick(shortcuts->button("CancelButton"), Qt::LeftButton);
    keyboard->hide_keyboard();

    QTest::mouseClick(w.edit_button(), Qt::LeftButton);
    check("the editor", &w.editor());
}

// A box that opens while the keyboard is up is not hidden behind it.
TEST_P(ScreenSizeTest, aBoxIsNeverUnderTheKeyboard) {
    MainWindow& w = start_on_screen();
    QTest::mouseClick(w.filter_edit(), Qt::LeftButton);
    ASSERT_TRUE(keyboard->isVisible());
    ModalInspector inspect([&](QDialog* box) {
        EXPECT_FALSE(box->geometry().intersects(keyboard_rect()))
            << "box " << box->geometry().y() << "+" << box->height();
    });
    w.message_box("File Exists. Overwrite?", progs() + "O1.NC", 1);
    EXPECT_TRUE(inspect.seen);
}

TEST_P(ScreenSizeTest, everyBoxIsReadableWithFingerSizedButtonsAndItsDefaultMarked) {
    MainWindow& w = start_on_screen();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const std::pair<const char*, std::function<void()>> boxes[] = {
        {"warning", [&] { w.message_box("Script Error", "Cannot load the script", 0); }},
        {"yes no", [&] { w.message_box("File Exists. Overwrite?", progs() + "O1.NC", 1); }},
        {"yes no cancel", [&] { w.message_box("Text Not Saved. Do You Want to Save it?", "", 2); }},
        {"error 3", [&] { w.message_box("Delete Machine Format?", "Mill", 3); }},
        {"error 4", [&] { w.message_box("Delete Machine Format?", "Mill", 4); }},
        {"confirmation 5", [&] { w.message_box("Delete Machine Format?", "Mill", 5); }},
        {"notice", [&] { w.show_message("No File Selected"); }},
        {"script stop", [&] { w.ask_abort("Stop the program?"); }},
        {"error handler",
         [&] {
             FailingHandler failing;
             QEvent event(QEvent::User);
             QApplication::sendEvent(&failing, &event);
         }},
    };
    for (const auto& [name, open] : boxes) {
        SCOPED_TRACE(name);
        QString shown;
        ModalInspector inspect([&](QDialog* d) {
            shown = qobject_cast<QMessageBox*>(d) ? qobject_cast<QMessageBox*>(d)->text() : "";
            expect_touch_box(d);
        });
        open();
        EXPECT_TRUE(inspect.seen);
        EXPECT_FALSE(shown.isEmpty());
    }
}

TEST_P(ScreenSizeTest, theFolderPickerIsReadableAndFingerSizedAndInsideTheWindow) {
    MainWindow& w = start_on_screen();
    std::filesystem::create_directory(dir.file("progs/lathe"));
    std::filesystem::create_directory(dir.file("progs/mill"));
    ModalInspector inspect([&](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Select Folder");
        EXPECT_TRUE(QRect(w.mapToGlobal(QPoint(0, 0)), w.size()).contains(d->geometry()));
        int texts = 0;
        for (QLabel* label : d->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty()) continue;
            SCOPED_TRACE(label->text().toStdString());
            ++texts;
            EXPECT_GE(label->font().pointSizeF(), 14);
            EXPECT_GE(rendered_contrast(label), kReadable);
        }
        EXPECT_GT(texts, 0);
        for (QAbstractButton* b : d->findChildren<QAbstractButton*>()) {
            if (!b->isVisible()) continue;
            SCOPED_TRACE(b->text().toStdString());
            EXPECT_GE(b->width(), 120);
            EXPECT_GE(b->height(), 48);
        }
        for (QAbstractItemView* view : d->findChildren<QAbstractItemView*>()) {
            if (!view->isVisible() || view->model()->rowCount(view->rootIndex()) == 0) continue;
            const QModelIndex first = view->model()->index(0, 0, view->rootIndex());
            EXPECT_GE(view->visualRect(first).height(), kFinger);
        }
    });
    EXPECT_EQ(w.select_folder(), "");  // cancelled
    EXPECT_TRUE(inspect.seen);
}

// Resume's question, opened with the on-screen keyboard down and up: above the button bar, so
// that Reset stays in sight and in reach; its texts readable and whole, its rows and buttons
// finger-sized, and the cut line and the line before it in sight.
TEST_P(ScreenSizeTest, resumesQuestionIsReadableFingerSizedAndLeavesResetInReach) {
    std::string program = "%\r\nO9 (SIDE WALL FINISH)\r\n";
    for (int n = 1; n <= 30; ++n)
        program += "N" + std::to_string(n * 10) + " G01 X125.375 Y-48.25 Z-2.5 F450 (PASS " +
                   std::to_string(n) + " ALONG THE LONG WALL)\r\n";
    testing::write_file(dir.file("progs/O9.NC"), program + "M30\r\n%\r\n");
    write_stop_record(dir.folder(), testing::kept_stop_line("Mill", progs() + "O9.NC", 24));
    MainWindow& w = start_on_screen();
    double_tap("O9.NC");
    ASSERT_TRUE(w.button("ResumeButton")->isVisible());
    ResumeWindow* question = w.resume_window();
    QPushButton* reset = w.button("ResetButton");
    const auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        QTest::mouseClick(w.button("ResumeButton"), Qt::LeftButton);
        QTest::qWait(20);
        ASSERT_TRUE(question->isVisible());
        // Nothing to type: the keyboard makes room for the rows.
        EXPECT_FALSE(keyboard->isVisible());
        EXPECT_TRUE(w.rect().contains(rect_in_window(question)));
        EXPECT_FALSE(rect_in_window(question).intersects(rect_in_window(w.button_bar())));
        expect_in_sight(reset, "Reset");
        for (QLabel* label : {question->question_label(), question->advice_label()}) {
            SCOPED_TRACE(label->objectName().toStdString());
            EXPECT_GE(QFontInfo(label->font()).pointSizeF(), 14);
            EXPECT_GE(rendered_contrast(label), kReadable);
            EXPECT_LE(label->heightForWidth(label->width()), label->height());
        }
        EXPECT_TRUE(question->question_label()->text().startsWith("Resume at line 24: N220 "));
        QListWidget* list = question->list();
        ASSERT_GT(list->count(), 2);
        EXPECT_GE(QFontInfo(list->font()).pointSizeF(), 14);
        // The cut line picked and the line before it, whole rows in sight, readable.
        for (int row : {0, 1}) {
            SCOPED_TRACE(row);
            const QRect r = list->visualRect(list->model()->index(row, 0));
            EXPECT_GE(r.height(), 48);
            EXPECT_TRUE(list->viewport()->rect().contains(r));
            EXPECT_GE(rendered_contrast(list->viewport(), r.adjusted(2, 2, -2, -2)), kReadable);
        }
        EXPECT_EQ(list->currentRow(), 0);
        for (QPushButton* b : {question->confirm_button(), question->cancel_button()}) {
            SCOPED_TRACE(b->objectName().toStdString());
            expect_in_sight(b, "button");
            EXPECT_GE(b->width(), 120);
            EXPECT_GE(b->height(), 48);
            EXPECT_GE(QFontInfo(b->font()).pointSizeF(), 14);
            EXPECT_GE(rendered_contrast(b, b->rect().adjusted(8, 8, -8, -8)), kReadable);
            EXPECT_LE(QFontMetrics(b->font()).horizontalAdvance(b->text()), b->width());
        }
        QTest::mouseClick(question->cancel_button(), Qt::LeftButton);
        EXPECT_FALSE(question->isVisible());
    };
    check("keyboard down");
    QTest::mouseClick(w.edit_button(), Qt::LeftButton);
    QTest::qWait(20);
    ASSERT_TRUE(keyboard->isVisible());
    check("keyboard up");
}

INSTANTIATE_TEST_SUITE_P(TabletAndPanel, ScreenSizeTest,
                         ::testing::Values(ScreenSize{1280, 800}, ScreenSize{768, 480}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace perfora
