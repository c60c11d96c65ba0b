// Every screen the window can show, in every state an operator meets, on the 1280 x 800 tablet
// and the 768 x 480 panel: Reset in sight, finger-sized and at its one place while a transfer
// runs; nothing past the screen's edges and the window never larger than the screen; every text
// readable and at least its kind's size; every control a finger can hit. A new screen joins by
// a row of the table below.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "serial/transfer_journal.h"
#include "terminal/screen_keyboard.h"
#include "ui/fake_large_program.h"
#include "ui/changes_window.h"
#include "ui/find_bar.h"
#include "ui/first_start_guide.h"
#include "ui/preset_box.h"
#include "ui/preset_list.h"
#include "ui/help_view.h"
#include "ui/journal_view.h"
#include "ui/kept_stop_line.h"
#include "ui/large_program_view.h"
#include "ui/main_window_fixture.h"
#include "ui/nc_editor.h"
#include "ui/restart_window.h"
#include "ui/resume_window.h"
#include "ui/settings_window.h"
#include "ui/shortcuts_editor.h"
#include "ui/surface_checks.h"
#include "ui/touch_style.h"

namespace perfora {
namespace {

using testing::ModalInspector;
using testing::on_top;
using testing::rect_in_window;
using testing::rendered_contrast;

// Brings up one screen after another from the table kScreens and measures what is on it, once for
// each of two window sizes. A row's function drives the fixture into a state and returns a Shown
// that says what to expect; check() then judges the window, the keyboard and Reset, takes one
// picture, and hands each visible widget to check_widget(). Boxes with their own event loop are
// measured from inside that loop by a ModalInspector. The test first notes where Reset sits on an
// idle window, then gives every row a new window, though the rows share one folder.
constexpr double kReadable = 4.5;  // the WCAG's least contrast for body text
constexpr int kFinger = 44;         // the least size of anything a finger hits
constexpr int kBoxFinger = 48;      // the bar's and the boxes' buttons

struct ScreenSize {
    int width, height;
};

// GoogleTest finds this by the argument's type and prints the size as 1280x800 in its messages
// instead of as raw bytes.
void PrintTo(const ScreenSize& size, std::ostream* out) {
    *out << size.width << "x" << size.height;
}

// What a screen shows once it is up: the window it is in (the main window or a window of its
// own), whether a transfer runs meanwhile, whether Reset is in reach on it, and the field the
// on-screen keyboard types into, if any.
struct Shown {
    // Rows for modal boxes leave this null; the inspector puts the open box in.
    QWidget* window = nullptr;
    // When set, Reset must be enabled as well as in its place.
    bool transfer_runs = false;
    // False for screens that cover the bar, where Reset's place is not asked for.
    bool reset_in_reach = true;
    // When set, the keyboard must be up and the field must be seen clear of it.
    QWidget* keyboard_field = nullptr;
};

// Declared ahead because OpenScreen names the fixture, and the fixture's table is built from
// OpenScreen.
class ScreenMatrixTest;
using OpenScreen = std::function<Shown(ScreenMatrixTest&)>;

// A row of the table. For a modal row open() comes back after the box has closed, so the Shown it
// returns is not used.
struct Screen {
    const char* name;
    OpenScreen open;
    bool modal = false;  // a box that runs its own loop: measured while it is open
};

// The rows' functions are not members of the fixture, so the using lines make the base's protected
// members public for them.
class ScreenMatrixTest : public testing::MainWindowTest,
                         public ::testing::WithParamInterface<ScreenSize> {
  public:
    using MainWindowTest::centre_of;
    using MainWindowTest::dir;
    using MainWindowTest::f;
    using MainWindowTest::keyboard;
    using MainWindowTest::port;
    using MainWindowTest::progs;
    using MainWindowTest::slide_in;

    // Writes what the screens need before any window exists: a program with tool changes to list
    // and a journal with one record to open.
    ScreenMatrixTest() {
        std::string program = "%\r\nO9 (SIDE WALL)\r\n";
        // Every sixth line is a tool change: n = 6 gives N60 T01 M06 and n = 30 gives N300 T05
        // M06. Two lines stand above, so line n of the loop is line n + 2 of the file.
        for (int n = 1; n <= 30; ++n)
            program += "N" + std::to_string(n * 10) +
                       (n % 6 == 0 ? " T0" + std::to_string(n / 6) + " M06" : " G01 X12.5 Y-4.2") +
                       "\r\n";
        testing::write_file(dir.file("progs/O9.NC"), program + "M30\r\n%\r\n");
        JournalRecord r;
        r.start_time = r.end_time = "2026-12-20T08:00:00.000Z";
        r.format = "Mill";
        r.direction = "send";
        r.file = progs() + "O9.NC";
        r.result = "Serial Port Lost: Comm 4 at line 9";
        r.wire_sha256 = std::string(64, '0');
        testing::write_file(dir.file("journal.jsonl"), journal_line(r));
    }

    // Builds a window of the size under test. Its stop record is written or cleared before
    // start(), because the folder outlives the window and a record from one row would offer Resume
    // in the next.
    MainWindow& open_window(bool with_stop_line = false) {
        const ScreenSize s = GetParam();
        // Each screen starts from its own state: no stop line an earlier one left.
        if (with_stop_line)
            write_stop_record(dir.folder(),
                              testing::kept_stop_line("Mill", progs() + "O9.NC", 24));
        else
            clear_stop_record(dir.folder(), "Mill");
        start(s.width, s.height);
        // The keyboard lays itself out for the size under test and not for the display the test
        // happens to run on.
        keyboard->set_screen_override(
            KeyboardWindow::Screen{s.width, s.height, s.width, s.height, 1.0});
        // Where the panel slides to is what is measured, not the slide.
        f().settings_animation()->setDuration(1);
        return f();
    }
    // The double tap loads O9.NC from the file list, so the screen has a program, and Resume if a
    // stop line was asked for.
    MainWindow& loaded(bool with_stop_line = false) {
        open_window(with_stop_line);
        double_tap("O9.NC");
        return f();
    }
    // Gives the fake port and the window turns by hand, five rounds of at least 5 ms, so that a
    // chain such as press, write, answer and status can run through. The port may be null.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            if (port) port->pump();
            QTest::qWait(5);
        }
    }
    // A send the machine has not taken the whole of yet: its writes wait.
    // Send, and the machine's XON that starts it.
    void start_send() {
        QTest::mouseClick(f().button("SendButton"), Qt::LeftButton);
        settle();
        // \x11 is XON. It goes after the first settle(), when the send has reached its wait for
        // the machine's start.
        port->receive("\x11");
        settle();
    }
    MainWindow& sending() {
        loaded();
        // Set before the press, so that not even the first write gets through. No XON is sent
        // either, and the status stays at the wait for the remote start.
        port->stall_writes();
        QTest::mouseClick(f().button("SendButton"), Qt::LeftButton);
        settle();
        EXPECT_FALSE(f().button("SendButton")->isEnabled());
        EXPECT_EQ(f().status_label()->text(), "Waiting For Remote Start");
        return f();
    }
    MainWindow& held() {
        loaded();
        // \x13 is XOFF. The program's first line, % with its line end, is 3 bytes, so the machine
        // stops the feed right after it. The test is for equality so that the hold is sent as the
        // count passes 3 and not again on later writes.
        port->after_write = [](testing::FakeSerialPort& p) {
            if (p.wire.size() == 3) p.receive("\x13");
        };
        start_send();
        EXPECT_FALSE(f().button("SendButton")->isEnabled());
        // The program is far longer than 20 bytes, so a small count shows that the hold worked.
        EXPECT_LT(port->wire.size(), 20u);  // the machine holds it after its first bytes
        return f();
    }
    Shown tap_field(QWidget* field, bool transfer_runs = false) {
        QWidget* tapped = field;
        // In an editable combo box it is the line edit inside that takes the tap and the typing.
        // The box itself is still what is returned, so the whole field is checked against the
        // keyboard.
        if (auto* box = qobject_cast<QComboBox*>(field)) tapped = box->lineEdit();
        QTest::mouseClick(tapped, Qt::LeftButton);
        QTest::qWait(10);
        EXPECT_TRUE(keyboard->isVisible());
        return {&f(), transfer_runs, true, field};
    }
    // Takes a function instead of a widget because the settings window does not exist until
    // loaded() has built the main window.
    Shown settings_field(QWidget* (*field)(SettingsWindow*)) {
        loaded();
        slide_in();
        return tap_field(field(f().settings_window()));
    }
    Shown main() { return {&f()}; }
    // The journal over the window, as the menu opens it; the window owns it.
    JournalView* journal() {
        open_window();
        auto* view = new JournalView(dir.folder(), &f());
        // Given the main window's own geometry, so that it lies exactly over it and has to fit the
        // same screen.
        view->setGeometry(f().geometry());
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view));
        return view;
    }

    // The first start's guide at one of its steps, a control picked and an adapter listed.
    Shown guide(FirstStartGuide::Step step) {
        // A small device tree is built in the test's folder, so the adapter in the list does not
        // depend on the computer's real ports.
        open_window();
        std::filesystem::create_directories(dir.file("dev/serial/by-id"));
        testing::write_file(dir.file("dev/ttyUSB0"), "");
        // Several rows call this with the same folder. From the second on the link is already
        // there, and the error code takes that quietly where the other form would throw.
        std::error_code exists;
        std::filesystem::create_symlink(
            "../../ttyUSB0", dir.file("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K-if00-port0"),
            exists);
        // The presets and the device folders are set before the guide is shown, so that its lists
        // are filled from them and row 0 exists in both.
        f().presets_file = PERFORA_CONTROL_PRESETS;
        f().device_folders = {dir.file("dev"), dir.file("dev/serial/by-id"), dir.file("sys")};
        f().show_first_start_guide();
        FirstStartGuide* g = f().first_start_guide();
        g->presets()->pick(0);
        g->port_list()->setCurrentRow(0);
        g->go_to(step);
        EXPECT_TRUE(g->isVisible());
        return main();
    }

    // Reset's place on an idle window of this size, with the keyboard down.
    QRect reset_place;

    void check(const Shown& shown);
    void check_widget(QWidget* widget, const QImage& image, const Shown& shown);
    const char* screen_name = "";  // the row under way, for its picture
    // With the keyboard down this is a null rectangle, which intersects nothing, so callers need
    // not ask whether it is up.
    QRect keyboard_rect() const { return keyboard->isVisible() ? keyboard->geometry() : QRect(); }
};

// Tells whether an ancestor is the viewport of a scroll area. Such content may rightly reach past
// the edges, so check_widget() skips the edge checks for it. The search starts at the parent, so a
// scroll area and its viewport are not counted as their own content.
bool in_scrolled_content(const QWidget* widget) {
    for (const QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget());
        if (area && area->viewport() == w) return true;
    }
    return false;
}

// Decides which least size a button gets: 48 in a dialog or in one of the four named layouts, 44
// elsewhere.
bool in_box(const QWidget* widget) {
    if (qobject_cast<const QDialog*>(widget->window())) return true;
    for (const QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
        const QString name = w->objectName();
        if (name == "ButtonBar" || name == "SaveLayout" || name == "DeleteFileLayout" ||
            name == "NewMachineLayout")
            return true;
    }
    return false;
}

// The widget is what the eye meets at its centre.
bool seen(QWidget* widget) {
    QWidget* window = widget->window();
    const QPoint at = widget->mapTo(window, widget->rect().center());
    // The centre may be past the window's edge, where there is nothing to hit.
    if (!window->rect().contains(at)) return false;
    // childAt gives the innermost child at the point, so a hit on a part of the widget counts too.
    // It knows this window's children and no others, which is why callers compare the keyboard's
    // rectangle separately.
    QWidget* hit = window->childAt(at);
    return hit == widget || widget->isAncestorOf(hit);
}

// Widgets other than labels and buttons give an empty text, which leaves them out of the font and
// contrast checks.
QString text_of(QWidget* widget) {
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    return {};
}

// Works in two stages: the edges are checked for every widget that reaches into the window, then
// size and legibility for those that can really be seen. A covered widget can still fail the first
// stage.
void ScreenMatrixTest::check_widget(QWidget* w, const QImage& image, const Shown& shown) {
    QWidget* window = w->window();
    const QRect r = rect_in_window(w);
    // Parked out of sight (the settings panel beside the window) or squeezed to nothing is not
    // shown; cut by an edge is.
    if (!r.intersects(window->rect()) || r.isEmpty()) return;
    // Names the widget in a failure by object name, or by class if it has none, with the first 30
    // characters of its text.
    const std::string name = (w->objectName().isEmpty() ? QString(w->metaObject()->className())
                                                        : w->objectName())
                                 .toStdString() +
                             " \"" + text_of(w).left(30).toStdString() + "\"";
    SCOPED_TRACE(name);
    if (!in_scrolled_content(w)) {
        EXPECT_TRUE(window->rect().contains(r))
            << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        // geometry() is in the parent's coordinates, so it is compared with the parent's own rect.
        // A widget can be inside the window and still be cut off by a parent too small for it.
        if (w->parentWidget() && !w->isWindow())
            EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry()))
                << "cut by its parent at " << w->geometry().bottom();
    }
    // Something lying over the widget, or the keyboard over part of it, would spoil the contrast
    // measured from the picture, so the rest is left for widgets in plain view.
    if (!seen(w) || rect_in_window(w).intersects(keyboard_rect())) return;

    const QString text = text_of(w);
    // Text that starts with '<' is taken as markup: its tags are not what is drawn, and its fonts
    // need not be the widget's.
    const bool shows_text = !text.trimmed().isEmpty() && !text.startsWith('<');
    if (shows_text && (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w))) {
        const bool dialog = qobject_cast<QDialog*>(window) != nullptr;
        // The small allowance is for point sizes that come out as fractions just under the limit.
        EXPECT_GE(QFontInfo(w->font()).pointSizeF(),
                  (dialog ? kBoxLeastPointSize : kLeastPointSize) - 0.01);
        const bool face = qobject_cast<QPushButton*>(w) || qobject_cast<QToolButton*>(w);
        // Trims 6 pixels from each side of a button's face so that its border does not count
        // towards the contrast: a button 48 high is judged on the middle 36. At 24 or less too
        // little would remain, so the whole is used.
        const QRect region = face && w->height() > 24 ? w->rect().adjusted(6, 6, -6, -6) : w->rect();
        EXPECT_GE(rendered_contrast(image, w, region), kReadable);
        // A caption keeps clear of its button's border.
        if (qobject_cast<QPushButton*>(w))
            EXPECT_LE(QFontMetrics(w->font()).horizontalAdvance(text) + 8, w->width());
    }
    const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                         qobject_cast<QLineEdit*>(w);
    // The line edit inside a combo box is passed over, as the box around it is what the finger
    // aims at and is measured itself.
    if (control && !qobject_cast<QComboBox*>(w->parentWidget())) {
        const int least = qobject_cast<QAbstractButton*>(w) && in_box(w) ? kBoxFinger : kFinger;
        EXPECT_GE(w->height(), least);
        EXPECT_GE(w->width(), least);
    }
    // What counts is the bar's thickness: the width of a vertical one, the height of a horizontal
    // one.
    if (auto* bar = qobject_cast<QScrollBar*>(w))
        EXPECT_GE(bar->orientation() == Qt::Vertical ? bar->width() : bar->height(), kFinger);
    // The first row stands for the others, counted from the root index because a view can show a
    // branch of its model. An empty list has no row to measure.
    if (auto* view = qobject_cast<QAbstractItemView*>(w);
        view && view->model() && view->model()->rowCount(view->rootIndex()) > 0 &&
        !qobject_cast<QPlainTextEdit*>(w)) {
        const QModelIndex first = view->model()->index(0, 0, view->rootIndex());
        EXPECT_GE(view->visualRect(first).height(), kFinger);
    }
    (void)shown;
}

// Takes the expectations in shown one by one, then measures the widgets from a single picture. It
// must run while the screen is still up: after open() returns for ordinary rows, inside the box's
// loop for modal ones.
void ScreenMatrixTest::check(const Shown& shown) {
    const ScreenSize s = GetParam();
    // In global coordinates, like the geometry of a top-level window, so the same test serves the
    // main window and windows of their own.
    const QRect screen(f().mapToGlobal(QPoint(0, 0)), QSize(s.width, s.height));
    // The window takes the screen and never more, whatever was shown before.
    EXPECT_EQ(f().size(), QSize(s.width, s.height));
    QWidget* window = shown.window;
    EXPECT_TRUE(screen.contains(window->geometry()))
        << window->geometry().width() << "x" << window->geometry().height();
    // The keyboard is placed on the screen it was given, the window where the platform put it.
    if (keyboard->isVisible())
        EXPECT_TRUE(QRect(0, 0, s.width, s.height).contains(keyboard->geometry()))
            << keyboard->geometry().y() << "+" << keyboard->height() << " on " << screen.y()
            << "+" << screen.height();

    QPushButton* reset = f().button("ResetButton");
    // Measured on every row, also where another window covers it.
    EXPECT_GE(reset->width(), kBoxFinger);
    EXPECT_GE(reset->height(), kBoxFinger);
    if (shown.reset_in_reach) {
        SCOPED_TRACE("Reset");
        // For a window of its own, such as Help, there is no asking what lies over Reset in the
        // main window, so just the keyboard's place is compared.
        if (window == &f()) EXPECT_TRUE(on_top(reset));
        EXPECT_FALSE(rect_in_window(reset).intersects(keyboard_rect()));
    }
    if (shown.transfer_runs) EXPECT_TRUE(reset->isEnabled());
    if (shown.reset_in_reach && window == &f()) {
        // One place for Reset, whatever the bar holds: where it is on the idle window, or as
        // far above that as the keyboard is high.
        const int lifted = keyboard->isVisible() ? keyboard->keyboard_height() : 0;
        // An exact match, not a nearness: with a keyboard 300 pixels high Reset must be exactly
        // 300 higher and no pixel to the side.
        EXPECT_EQ(rect_in_window(reset), reset_place.translated(0, -lifted));
    }
    if (QWidget* field = shown.keyboard_field) {
        SCOPED_TRACE("the keyboard's field");
        EXPECT_TRUE(keyboard->isVisible());
        EXPECT_TRUE(seen(field));
        // Needed beside seen(), which looks at the centre alone: the keyboard could still hide the
        // field's lower edge.
        EXPECT_FALSE(rect_in_window(field).intersects(keyboard_rect()));
    }

    // Judged as the operator sees it: once the layouts the screen's opening asked for are done
    // (a scroll bar that appears re-lays its area out only then).
    for (int pass = 0; pass < 3; ++pass) {
        // Laying out one widget can post a request for the next, so a single pass may stop
        // halfway; three let such a chain run down.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // Taken after the layouts are done, so that the places the widgets report and the pixels in
    // the picture belong together.
    const QImage image = window->grab().toImage();
    // To look at them: PERFORA_SCREENSHOT_DIR=DIR keeps every screen as DIR/NAME-WxH.png.
    if (const char* folder = std::getenv("PERFORA_SCREENSHOT_DIR")) {
        // Each run of other characters becomes one hyphen: "stopped, Resume offered" is kept as
        // stopped-Resume-offered-1280x800.png.
        QString file = QString::fromUtf8(screen_name).replace(QRegularExpression("[^A-Za-z0-9]+"), "-");
        image.save(QString("%1/%2-%3x%4.png")
                       .arg(folder, file)
                       .arg(GetParam().width)
                       .arg(GetParam().height));
    }
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // findChildren also lists the contents of windows owned by this one. They are not in the
        // picture, so they are left out.
        if (w->isVisible() && w->window() == window) check_widget(w, image, shown);
    }
}

// Each row starts from a new window but finds the files earlier rows left in the folder. A row
// that depends on a file therefore puts it there or removes it itself, as the two Help rows do.
const Screen kScreens[] = {
    {"idle", [](ScreenMatrixTest& t) { return t.open_window(), t.main(); }},
    {"loaded", [](ScreenMatrixTest& t) { return t.loaded(), t.main(); }},
    {"sending", [](ScreenMatrixTest& t) { return t.sending(), Shown{&t.f(), true}; }},
    {"held", [](ScreenMatrixTest& t) { return t.held(), Shown{&t.f(), true}; }},
    {"stopped, Resume offered",
     [](ScreenMatrixTest& t) {
         t.loaded(true);
         EXPECT_TRUE(t.f().button("ResumeButton")->isVisible());
         return t.main();
     }},
    {"sending with a stop line kept",
     [](ScreenMatrixTest& t) {
         t.loaded(true);
         // No XON follows, so the send stays at its start and the screen is measured with the
         // transfer on and the old stop line still on disk.
         QTest::mouseClick(t.f().button("SendButton"), Qt::LeftButton);
         t.settle();
         EXPECT_FALSE(t.f().button("SendButton")->isEnabled());
         return Shown{&t.f(), true};
     }},
    {"port lost",
     [](ScreenMatrixTest& t) {
         t.loaded();
         t.port->after_write = [](testing::FakeSerialPort& p) {
             // The first two lines make 19 bytes, so from 20 on the port goes away with the
             // program itself under way. The loss ends the transfer, and the row reports none
             // running.
             if (p.wire.size() >= 20) p.go_away();
         };
         t.start_send();
         EXPECT_TRUE(t.f().status_label()->text().contains("Lost"))
             << t.f().status_label()->text().toStdString() << " " << t.port->wire.size();
         return t.main();
     }},
    {"receiving",
     [](ScreenMatrixTest& t) {
         t.open_window();
         QTest::mouseClick(t.f().button("ReceiveButton"), Qt::LeftButton);
         t.settle();
         EXPECT_FALSE(t.f().button("SendButton")->isEnabled());
         return Shown{&t.f(), true};
     }},
    {"Save As",
     [](ScreenMatrixTest& t) {
         t.loaded();
         QTest::mouseClick(t.f().button("SaveButton"), Qt::LeftButton);
         EXPECT_TRUE(t.f().save_layout()->isVisible());
         // The name field is expected to bring the keyboard up by itself here, with no tap on it;
         // the row "keyboard: Save As name" taps it.
         return Shown{&t.f(), false, true, t.f().save_filename_edit()};
     }},
    {"Delete File",
     [](ScreenMatrixTest& t) {
         t.open_window();
         // The box is just opened. Nothing confirms it, so the file stays for the rows that
         // follow.
         t.f().terminal().files().open_delete_box(t.progs() + "O2.NC");
         EXPECT_TRUE(t.f().delete_layout()->isVisible());
         return t.main();
     }},
    {"settings",
     [](ScreenMatrixTest& t) {
         t.loaded();
         t.slide_in();
         return t.main();
     }},
    {"settings, XON/XOFF in the device",
     [](ScreenMatrixTest& t) {
         t.loaded();
         t.slide_in();
         t.f().terminal().settings().set_xon_xoff_in_device(true);
         SettingsWindow* panel = t.f().settings_window();
         // The choice at the top of the panel, its note under it.
         panel->set_scroll_offset(panel->content_y(panel->check("XonXoffInDevice")) - 8);
         EXPECT_TRUE(seen(panel->check("XonXoffInDevice")));
         return t.main();
     }},
    {"new machine format",
     [](ScreenMatrixTest& t) {
         t.open_window();
         t.slide_in();
         QTest::mouseClick(t.f().settings_window()->new_format_button(), Qt::LeftButton);
         EXPECT_TRUE(t.f().new_machine_layout()->isVisible());
         return t.main();
     }},
    {"first start: the control",
     [](ScreenMatrixTest& t) { return t.guide(FirstStartGuide::kControl); }},
    {"first start: the port",
     [](ScreenMatrixTest& t) { return t.guide(FirstStartGuide::kPort); }},
    {"first start: the programs folder",
     [](ScreenMatrixTest& t) { return t.guide(FirstStartGuide::kFolder); }},
    {"New from Preset",
     [](ScreenMatrixTest& t) {
         t.open_window();
         t.f().presets_file = PERFORA_CONTROL_PRESETS;
         t.slide_in();
         QTest::mouseClick(t.f().settings_window()->new_from_preset_button(), Qt::LeftButton);
         EXPECT_TRUE(t.f().preset_box()->isVisible());
         t.f().preset_box()->presets()->pick(3);
         return t.main();
     }},
    {"shortcuts editor",
     [](ScreenMatrixTest& t) {
         t.open_window();
         t.f().edit_shortcuts();
         return t.main();
     }},
    {"machine list",
     [](ScreenMatrixTest& t) {
         t.open_window();
         t.f().show_machine_list();
         return t.main();
     }},
    {"find bar",
     [](ScreenMatrixTest& t) {
         t.loaded();
         t.f().find_bar()->open_at_text_field();
         // T02 stands in the program once, on N120, so the bar is measured after a search that has
         // something to find.
         t.f().find_bar()->text_edit()->setText("T02");
         QTest::keyClick(t.f().find_bar()->text_edit(), Qt::Key_Return);
         return t.main();
     }},
    {"restart list",
     [](ScreenMatrixTest& t) {
         t.loaded();
         t.f().restart_window()->open_list();
         // The restart window lies over the bar, so Reset is not asked for, and no transfer runs.
         return Shown{&t.f(), false, false};
     }},
    {"restart set-up box",
     [](ScreenMatrixTest& t) {
         t.loaded();
         t.f().restart_window()->open_list();
         t.f().restart_window()->pick(0);
         EXPECT_TRUE(t.f().restart_window()->box_shown());
         return Shown{&t.f(), false, false};
     }},
    {"restart machine type",
     [](ScreenMatrixTest& t) {
         t.loaded();
         t.f().restart_window()->open_list();
         QTest::mouseClick(t.f().restart_window()->machine_button(), Qt::LeftButton);
         return Shown{&t.f(), false, false};
     }},
    {"journal", [](ScreenMatrixTest& t) { return Shown{t.journal(), false, false}; }},
    {"help",
     [](ScreenMatrixTest& t) {
         // The guide as it ships, where Help looks for it: F1 shows it over the window.
         std::filesystem::copy_file(PERFORA_HELP_GUIDE, t.dir.file("PerforaMobile.htm"),
                                    std::filesystem::copy_options::overwrite_existing);
         t.open_window();
         QTest::keyClick(&t.f(), Qt::Key_F1);
         auto* help = t.f().findChild<HelpView*>("HelpView");
         EXPECT_NE(help, nullptr);
         // Help is a window of its own, so it must be up on the display before its geometry is
         // judged.
         if (help) EXPECT_TRUE(QTest::qWaitForWindowExposed(help));
         return Shown{help, false, true};
     }},
    {"journal record",
     [](ScreenMatrixTest& t) {
         JournalView* view = t.journal();
         // Record 0 is the one the fixture's constructor wrote.
         view->show_record(0);
         return Shown{view, false, false};
     }},
    {"Resume question",
     [](ScreenMatrixTest& t) {
         t.loaded(true);
         QTest::mouseClick(t.f().button("ResumeButton"), Qt::LeftButton);
         EXPECT_TRUE(t.f().resume_window()->isVisible());
         return t.main();
     }},
    {"Changes while sending",
     [](ScreenMatrixTest& t) {
         // O9 punched again after an edit at the control: a tool change put in, a feed changed.
         std::string edited = testing::read_file(t.dir.file("progs/O9.NC"));
         // Both texts are 7 characters long, so the rest of the line is untouched. The insertion
         // goes before N200, and the files then differ in one changed line and one added line.
         edited.replace(edited.find("N70 G01"), 7, "N70 G00");
         edited.insert(edited.find("N200"), "N195 T09 M06\r\n");
         testing::write_file(t.dir.file("progs/O9.rev2.NC"), edited);
         // Comes after the second file is written, as sending() builds the window and loads O9.NC.
         t.sending();
         t.f().show_changes();
         EXPECT_TRUE(t.f().changes_window()->isVisible());
         EXPECT_GT(t.f().changes_window()->rows_view()->model()->rowCount(), 6);
         return Shown{&t.f(), true};
     }},
    {"large program",
     [](ScreenMatrixTest& t) {
         // Static because the window keeps a pointer to the program: the row returns before the
         // screen is checked and the window destroyed, and a local would be gone by then.
         static testing::FakeLargeProgram program([] {
             std::vector<std::string> lines;
             for (int i = 1; i <= 5000; ++i)
                 lines.push_back("N" + std::to_string(i) + " G01 X" + std::to_string(i));
             return lines;
         }());
         t.loaded();
         t.f().show_large_program(&program);
         QTest::qWait(10);
         return t.main();
     }},
    {"after the large program",
     [](ScreenMatrixTest& t) {
         // A local is enough here, since the window is given null before the row returns.
         testing::FakeLargeProgram program({"N1 G0 X0", "N2 M30"});
         t.loaded();
         t.f().show_large_program(&program);
         QTest::qWait(10);
         t.f().show_large_program(nullptr);
         return t.main();
     }},
    {"a box", [](ScreenMatrixTest& t) {
         t.open_window();
         // Does not return until the box is closed, so the inspector measures it from within this
         // call.
         t.f().message_box("Text Not Saved. Do You Want to Save it?", "", 2);
         return Shown{};
     }, true},
    {"the question before a send from the middle", [](ScreenMatrixTest& t) {
         t.loaded();
         t.f().terminal().settings().set_select_start(true);
         t.f().terminal().files().set_caret_line(12);
         QTest::mouseClick(t.f().button("SendButton"), Qt::LeftButton);
         return Shown{};
     }, true},
    {"the question before a file with control characters goes", [](ScreenMatrixTest& t) {
         // The literal is split after \x13 because a hex escape takes every hex digit that
         // follows, and B is one.
         testing::write_file(t.dir.file("progs/BIN.NC"), std::string("G0 X0\r\nA\x13" "B\r\nM30\r\n"));
         t.open_window();
         {
             // Loading this file raises a box as well. It is answered within this block, so the
             // answerer is gone before Send raises the question that is to be measured.
             testing::BoxAnswerer ok(QMessageBox::Ok);
             t.f().terminal().files().load_program(t.dir.file("progs/BIN.NC").string());
         }
         QTest::mouseClick(t.f().button("SendButton"), Qt::LeftButton);
         return Shown{};
     }, true},
    {"the keyboard button while the keyboard is off", [](ScreenMatrixTest& t) {
         t.open_window();
         t.f().terminal().settings().set_auto_keyboard(false);
         QTest::mouseClick(t.f().edit_button(), Qt::LeftButton);
         return Shown{};
     }, true},
    {"Help with no guide", [](ScreenMatrixTest& t) {
         // An earlier row copied the guide into this folder, so it is taken away before F1 is
         // pressed.
         std::filesystem::remove(t.dir.file("PerforaMobile.htm"));
         t.open_window();
         QTest::keyClick(&t.f(), Qt::Key_F1);
         return Shown{};
     }, true},
    {"the script's stop question", [](ScreenMatrixTest& t) {
         t.open_window();
         t.f().ask_abort("Stop the program?");
         return Shown{};
     }, true},
    // The keyboard up on each field that raises it.
    {"keyboard: filter",
     [](ScreenMatrixTest& t) { return t.open_window(), t.tap_field(t.f().filter_edit()); }},
    {"keyboard: editor",
     [](ScreenMatrixTest& t) {
         t.loaded();
         QTest::mouseClick(t.f().edit_button(), Qt::LeftButton);
         return t.tap_field(&t.f().editor());
     }},
    {"keyboard: find during a send",
     [](ScreenMatrixTest& t) {
         t.held();
         t.f().open_find_bar(OperatorSurface::FindBarField::kText);
         // The second argument says that the held send is still on, so Reset must be enabled and
         // lifted above the keyboard while the operator types.
         return t.tap_field(t.f().find_bar()->text_edit(), true);
     }},
    {"keyboard: go to line during a send",
     [](ScreenMatrixTest& t) {
         t.held();
         t.f().open_find_bar(OperatorSurface::FindBarField::kLine);
         return t.tap_field(t.f().find_bar()->line_edit(), true);
     }},
    {"keyboard: large program's find during a send",
     [](ScreenMatrixTest& t) {
         // Static for the same reason as above: the window still points to it when the screen is
         // measured.
         static testing::FakeLargeProgram program(std::vector<std::string>(3000, "N1 G01 X1"));
         t.held();
         t.f().show_large_program(&program);
         QTest::qWait(10);
         return t.tap_field(t.f().large_program_view()->find_edit(), true);
     }},
    {"keyboard: Save As name",
     [](ScreenMatrixTest& t) {
         t.loaded();
         QTest::mouseClick(t.f().button("SaveButton"), Qt::LeftButton);
         return t.tap_field(t.f().save_filename_edit());
     }},
    {"keyboard: comm port",
     [](ScreenMatrixTest& t) {
         // The return type is spelled out so that the lambda converts to the function pointer
         // settings_field() takes, whatever widget class the getter returns.
         return t.settings_field([](SettingsWindow* p) -> QWidget* { return p->com_port(); });
     }},
    {"keyboard: default folder",
     [](ScreenMatrixTest& t) {
         return t.settings_field(
             [](SettingsWindow* p) -> QWidget* { return p->default_read_directory(); });
     }},
    {"keyboard: default extension",
     [](ScreenMatrixTest& t) {
         return t.settings_field(
             [](SettingsWindow* p) -> QWidget* { return p->default_extension(); });
     }},
    {"keyboard: punch wait",
     [](ScreenMatrixTest& t) {
         return t.settings_field([](SettingsWindow* p) -> QWidget* { return p->punch_wait(); });
     }},
    {"keyboard: after string",
     [](ScreenMatrixTest& t) {
         return t.settings_field([](SettingsWindow* p) -> QWidget* { return p->after_string(); });
     }},
    {"keyboard: new format name",
     [](ScreenMatrixTest& t) {
         t.open_window();
         t.slide_in();
         QTest::mouseClick(t.f().settings_window()->new_format_button(), Qt::LeftButton);
         return t.tap_field(t.f().new_machine_name());
     }},
    {"keyboard: the first start's device server",
     [](ScreenMatrixTest& t) {
         t.guide(FirstStartGuide::kPort);
         return t.tap_field(t.f().first_start_guide()->server_edit());
     }},
    {"keyboard: the first start's format name",
     [](ScreenMatrixTest& t) {
         t.guide(FirstStartGuide::kFolder);
         return t.tap_field(t.f().first_start_guide()->name_edit());
     }},
    {"keyboard: New from Preset's name",
     [](ScreenMatrixTest& t) {
         t.open_window();
         t.f().presets_file = PERFORA_CONTROL_PRESETS;
         t.slide_in();
         QTest::mouseClick(t.f().settings_window()->new_from_preset_button(), Qt::LeftButton);
         t.f().preset_box()->presets()->pick(0);
         return t.tap_field(t.f().preset_box()->name_edit());
     }},
    {"keyboard: shortcut description",
     [](ScreenMatrixTest& t) {
         t.open_window();
         t.f().edit_shortcuts();
         return t.tap_field(t.f().shortcuts_layout()->description_edit());
     }},
    {"keyboard: restart set-up block",
     [](ScreenMatrixTest& t) {
         t.loaded();
         t.f().restart_window()->open_list();
         t.f().restart_window()->pick(0);
         Shown shown = t.tap_field(t.f().restart_window()->block_edit());
         // tap_field() assumes that Reset is in reach; the restart window covers the bar, so this
         // is put right before the check.
         shown.reset_in_reach = false;
         return shown;
     }},
};

TEST_P(ScreenMatrixTest, everyScreenKeepsResetInReachInsideTheScreenReadableAndFingerSized) {
    // An idle window of the same size gives the place Reset must keep in all the rows. It is noted
    // before the first row and the window is then let go.
    open_window();
    reset_place = rect_in_window(f().button("ResetButton"));
    form.reset();
    for (const Screen& screen : kScreens) {
        SCOPED_TRACE(screen.name);
        screen_name = screen.name;
        if (screen.modal) {
            Shown shown;
            // Set up before open(), which blocks in the box's own loop; the check runs from in
            // there. Reset is not asked for, as a modal box keeps the main window from taking
            // clicks.
            ModalInspector inspect([&](QDialog* box) {
                shown.window = box;
                shown.reset_in_reach = false;
                check(shown);
            });
            screen.open(*this);
            // Without this, a row whose box failed to come up would pass with nothing measured.
            EXPECT_TRUE(inspect.seen);
        } else {
            check(screen.open(*this));
        }
        // Put away between rows, so that a keyboard left up does not shift the place expected of
        // Reset on the next screen.
        if (keyboard) keyboard->hide_keyboard();
        form.reset();
    }
}

INSTANTIATE_TEST_SUITE_P(TabletAndPanel, ScreenMatrixTest,
                         ::testing::Values(ScreenSize{1280, 800}, ScreenSize{768, 480}),
                         [](const auto& info) {
                             // Gives the test names endings such as 1280x800; GoogleTest accepts
                             // letters, digits and underscores there.
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace perfora
