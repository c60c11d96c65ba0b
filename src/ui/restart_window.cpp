/*
 * Leads the operator through restarting a program part-way, on four stacked pages: the tool
 * changes, the set-up box, a reading under way and the choice of machine type. open_list and
 * show_plan each decide whether the program is read at once on the window's thread or by a job of
 * the scan; either way the result ends in show_list or show_box, and a failure in
 * show_reading_problem. The format's settings are taken in open_list and used again for the set-up
 * boxes, so that a list and its boxes go by the same rules. The detached program is shared in the
 * same way, until the window closes, the list is opened again, the program changes or a reading
 * fails. Whatever replaces a reading cancels the scan first, so that no late result can turn the
 * page.
 */
#include "ui/restart_window.h"

#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScroller>
#include <QStackedWidget>
#include <QTextOption>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <optional>

#include "config/ini_file.h"
#include "terminal/detached_program.h"
#include "terminal/terminal.h"
#include "text/large_program.h"
#include "text/text_file.h"
#include "ui/restart_scan.h"
#include "ui/touch_style.h"
#include "ui/widget_text.h"

namespace perfora {
namespace {

// Read from a metre away: the rows and the block are larger than the editor's text.
constexpr int kTitlePixels = 26;
constexpr int kRowPixels = 24;
constexpr int kBlockPixels = 22;
constexpr int kRowHeight = 64;
constexpr int kButtonHeight = 64;

// The values are indexes into pages_, so their order must be the order in which the constructor
// adds the pages.
enum Page { kListPage, kBoxPage, kReadingPage, kMachinePage };
// What a reading on its thread is doing, as RestartScan's stage.
enum Stage { kCounting, kFinding, kReadingUpTo };
// The window looks at the job's progress on a timer, ten times a second, instead of being told:
// the thread only writes atomics and does not touch a widget.
constexpr int kReadingShownEveryMs = 100;

using Control = RestartScan::Control;

// A reading told to stop, from inside the planner's loop, which has no stop of its own.
struct ReadingStopped {};

// The lines as a reading on its thread reads them: now and then it hears the stop and tells
// how far it has come towards line `up_to`.
ProgramLines watched(const ProgramLines& lines, Control& control, int up_to) {
    // Shared, not held by value: copies of the returned reader go on with the same count, and the
    // lambda, which is not mutable, can still raise it.
    auto read = std::make_shared<int>(0);
    return {lines.count, [lines, &control, up_to, read](int n) {
                if (++*read % kScanProgressLines == 0) {
                    // The exception leaves the planner between two lines; reading_job catches it
                    // and turns it into an empty outcome.
                    if (control.stop) throw ReadingStopped{};
                    control.progress = std::min(1.0, static_cast<double>(n) / up_to);
                }
                return lines.line(n);
            }};
}

// A reading on its thread: the program's lines counted, then `read` (an optional result,
// empty when it stopped) at `stage`; then, on the window's thread, `show` with the result, or
// `problem` with why the lines read do not stand for the program, or with what went wrong.
template <typename Read, typename Show, typename Problem>
RestartScan::Job reading_job(std::shared_ptr<DetachedProgram> program, Stage stage, Read read,
                             Show show, Problem problem) {
    // Everything is captured by copy, as the job outlives the call that made it. `show` and
    // `problem` touch widgets, so the thread does not call them itself: it packs them into the
    // function it returns.
    return [=](Control& control) -> std::function<void()> {
        try {
            control.stage = kCounting;
            const auto tell = [&control](double share) { control.progress = share; };
            // The preparation comes before lines() is asked for, and reports its share of the work
            // as the counting stage. When it gives up there is nothing to show.
            if (!program->prepare(control.stop, tell)) return {};
            // From 0 %: the share of the count is not shown under the next stage's name.
            control.progress = 0.0;
            control.stage = stage;
            auto result = read(program->lines(), control);
            if (!result) return {};
            // problem() is asked after the reading, since the lines can turn out wrong while they
            // are read. The answer travels with the result, and the choice between the two is made
            // on the window's thread.
            return [show, problem, result = std::move(*result), why = program->problem()] {
                if (why.empty()) {
                    show(result);
                } else {
                    // The result is dropped even though it is complete: it may come from lines
                    // that are not the program's.
                    problem(why);
                }
            };
        } catch (const ReadingStopped&) {
            return {};
        } catch (const std::exception& e) {
            // The text is copied out because the exception is gone by the time the window's thread
            // runs this.
            return [problem, why = std::string(e.what())] { problem(why); };
        }
    };
}

// Also carries the refusal and the reading's messages, which can be long: hence the word wrap.
QLabel* title_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(kTitlePixels);
    font.setBold(true);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

// Without focus of its own, a button leaves the cursor in the block being edited when it is
// tapped.
QPushButton* box_button(const char* name, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFocusPolicy(Qt::NoFocus);
    button->setMinimumSize(150, kButtonHeight);
    QFont font = button->font();
    font.setPixelSize(kRowPixels);
    button->setFont(font);
    return button;
}

// The style hint makes Qt look for another fixed-width font where Courier New is not installed;
// the padded line numbers line up only in such a font.
QFont mono(int pixels) {
    QFont font("Courier New");
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixels);
    return font;
}

QLabel* machine_label(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName("RestartMachineLabel");
    QFont font = label->font();
    font.setPixelSize(18);
    label->setFont(font);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace

// Builds the pages and their connections once; opening the window later only fills them. `parent`
// must not be null: its size is followed through an event filter, and the window covers it. The
// window starts hidden.
RestartWindow::RestartWindow(Terminal& terminal, QWidget* parent)
    : QFrame(parent), terminal_(terminal) {
    setObjectName("RestartWindow");
    // Each arg() call fills the lowest place markers still left: the three colours take %1 to %3,
    // the row height %4, the last three colours %5 to %7. Changing the order of the calls shifts
    // them all. The scroll bar style is appended afterwards, so its text is not searched for
    // markers.
    setStyleSheet(QString("#RestartWindow { background: %1; } QLabel { color: white; }"
                          "QListWidget, QPlainTextEdit { background: %2; color: white;"
                          " border: 2px solid %3; }"
                          "QListWidget::item { min-height: %4px; border-bottom: 1px solid %3; }"
                          "QListWidget::item:selected { background: %5; }"
                          "QPushButton { background: %6; color: white; border: 2px solid %3;"
                          " border-radius: 6px; padding: 0 18px; }"
                          "QPushButton#RestartSendButton { border-color: %7; }")
                      .arg(kGroundColour, kPanelColour, kButtonBorderColour)
                      .arg(kRowHeight)
                      .arg(kSelectionColour, kButtonColour, kDefaultMarkColour) +
                  finger_scroll_bar_style());
    pages_ = new QStackedWidget(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 12, 16, 12);
    outer->addWidget(pages_);

    // The list of tool changes.
    auto* list_page = new QWidget(pages_);
    auto* list_layout = new QVBoxLayout(list_page);
    list_layout->setContentsMargins(0, 0, 0, 0);
    list_title_ = title_label("Restart at Tool Change", list_page);
    list_layout->addWidget(list_title_);
    list_ = new QListWidget(list_page);
    list_->setObjectName("ToolChangeList");
    list_->setFont(mono(kRowPixels));
    list_->setFocusPolicy(Qt::NoFocus);
    // Scrolling by pixels lets the list follow the finger; by items it would jump a whole row of
    // 64 pixels at a time.
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setTextElideMode(Qt::ElideRight);
    // A drag over the rows scrolls them, with the left button standing for the finger.
    QScroller::grabGesture(list_->viewport(), QScroller::LeftMouseButtonGesture);
    list_layout->addWidget(list_, 1);
    // Shares the list's place in the layout: show_list makes just one of the two visible.
    empty_label_ = title_label("No tool changes in this program", list_page);
    empty_label_->setAlignment(Qt::AlignCenter);
    list_layout->addWidget(empty_label_, 1);
    auto* list_buttons = new QHBoxLayout;
    // The rules the program is read by are the format's to set; here is where they matter.
    machine_button_ = box_button("RestartMachineButton", "", list_page);
    list_buttons->addWidget(machine_button_, 1);
    auto* list_cancel = box_button("RestartListCancelButton", "Cancel", list_page);
    list_buttons->addWidget(list_cancel);
    list_layout->addLayout(list_buttons);
    pages_->addWidget(list_page);

    // The set-up box.
    auto* box_page = new QWidget(pages_);
    auto* box_layout = new QVBoxLayout(box_page);
    box_layout->setContentsMargins(0, 0, 0, 0);
    box_title_ = title_label("", box_page);
    box_layout->addWidget(box_title_);
    block_edit_ = new QPlainTextEdit(box_page);
    block_edit_->setObjectName("SetupBlockEdit");
    block_edit_->setFont(mono(kBlockPixels));
    // Wrapped at the box's edge: a CHECK line cut off at 768 pixels is the one line the
    // operator must read whole. A wrapped line stays one line of the block.
    block_edit_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    block_edit_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Taps on the text arrive at the viewport, not at the edit itself, so both are watched.
    block_edit_->installEventFilter(this);
    block_edit_->viewport()->installEventFilter(this);
    box_layout->addWidget(block_edit_, 1);
    // Takes the block's place when the plan refuses the line; show_box switches between them.
    reason_label_ = title_label("", box_page);
    reason_label_->setObjectName("RestartReasonLabel");
    reason_label_->setStyleSheet(QString("color: %1;").arg(kDefaultMarkColour));
    box_layout->addWidget(reason_label_, 1);
    restart_line_label_ = new QLabel(box_page);
    restart_line_label_->setObjectName("RestartLineLabel");
    restart_line_label_->setFont(mono(kBlockPixels));
    restart_line_label_->setWordWrap(true);
    box_layout->addWidget(restart_line_label_);
    auto* box_buttons = new QHBoxLayout;
    auto* back = box_button("RestartBackButton", "Back", box_page);
    box_buttons->addWidget(back);
    box_machine_label_ = machine_label(box_page);
    box_buttons->addWidget(box_machine_label_, 1);
    auto* box_cancel = box_button("RestartCancelButton", "Cancel", box_page);
    box_buttons->addWidget(box_cancel);
    send_button_ = box_button("RestartSendButton", "Send", box_page);
    box_buttons->addWidget(send_button_);
    box_layout->addLayout(box_buttons);
    pages_->addWidget(box_page);

    // A reading on its thread: what it does, how far it has come, and the way out.
    auto* reading_page = new QWidget(pages_);
    auto* reading_layout = new QVBoxLayout(reading_page);
    reading_layout->setContentsMargins(0, 0, 0, 0);
    reading_title_ = title_label("", reading_page);
    reading_layout->addWidget(reading_title_);
    reading_label_ = title_label("", reading_page);
    reading_label_->setObjectName("RestartReadingLabel");
    reading_label_->setAlignment(Qt::AlignCenter);
    reading_layout->addWidget(reading_label_, 1);
    auto* reading_buttons = new QHBoxLayout;
    reading_back_ = box_button("RestartReadingBackButton", "Back", reading_page);
    reading_buttons->addWidget(reading_back_);
    reading_buttons->addStretch(1);
    reading_cancel_ = box_button("RestartReadingCancelButton", "Cancel", reading_page);
    reading_buttons->addWidget(reading_cancel_);
    reading_layout->addLayout(reading_buttons);
    pages_->addWidget(reading_page);
    // Owned by the window as its child. Its destructor stops the job and waits for the thread.
    scan_ = new RestartScan(this);
    reading_timer_ = new QTimer(this);
    reading_timer_->setInterval(kReadingShownEveryMs);
    // Only connected here: show_reading starts the timer, and whatever ends a reading stops it.
    connect(reading_timer_, &QTimer::timeout, this, [this] { update_reading(); });

    // The machine type of the format.
    auto* machine_page = new QWidget(pages_);
    auto* machine_layout = new QVBoxLayout(machine_page);
    machine_layout->setContentsMargins(0, 0, 0, 0);
    machine_title_ = title_label("", machine_page);
    machine_layout->addWidget(machine_title_);
    auto* machine_note = new QLabel(
        "The set-up block reads the program by these rules: on a lathe G90 and G94 are "
        "turning cycles, and each G code system numbers its cycles its own way.",
        machine_page);
    QFont note_font = machine_note->font();
    note_font.setPixelSize(kBlockPixels);
    machine_note->setFont(note_font);
    machine_note->setWordWrap(true);
    machine_layout->addWidget(machine_note);
    auto* types = new QGridLayout;
    const MachineType all[] = {MachineType::kMill, MachineType::kLatheA, MachineType::kLatheB,
                               MachineType::kLatheC};
    for (int i = 0; i < 4; ++i) {
        const MachineType type = all[i];
        auto* choice = box_button("RestartMachineChoice", qs(machine_type_name(type)), machine_page);
        // Two to a row: 0 and 1 go to the first row, 2 and 3 to the second.
        types->addWidget(choice, i / 2, i % 2);
        // `type` is captured by copy, as the loop's variable is gone when the button is tapped.
        connect(choice, &QPushButton::clicked, this, [this, type] { set_machine(type); });
    }
    machine_layout->addLayout(types);
    machine_layout->addStretch(1);
    auto* machine_buttons = new QHBoxLayout;
    machine_buttons->addStretch(1);
    auto* machine_back = box_button("RestartMachineBackButton", "Back", machine_page);
    machine_buttons->addWidget(machine_back);
    machine_layout->addLayout(machine_buttons);
    pages_->addWidget(machine_page);
    connect(machine_button_, &QPushButton::clicked, this, [this] {
        // Set on each tap, because the current format can be another one by now and an earlier
        // "Not saved" message may still stand here.
        machine_title_->setText(
            QString("Machine type of %1")
                .arg(qs(terminal_.formats().store().current_machine_name())));
        pages_->setCurrentIndex(kMachinePage);
    });
    // Nothing was saved, so the list still holds and is not read again.
    connect(machine_back, &QPushButton::clicked, this,
            [this] { pages_->setCurrentIndex(kListPage); });

    connect(list_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { pick(list_->row(item)); });
    connect(list_cancel, &QPushButton::clicked, this, [this] { close_all(); });
    connect(box_cancel, &QPushButton::clicked, this, [this] { close_all(); });
    // The window stays open, but the box's keyboard is no longer needed, so on_closed is called as
    // for a real closing. The list is shown as it was left.
    connect(back, &QPushButton::clicked, this, [this] {
        if (on_closed) on_closed();
        pages_->setCurrentIndex(kListPage);
    });
    connect(send_button_, &QPushButton::clicked, this, [this] { send_plan(); });
    connect(reading_cancel_, &QPushButton::clicked, this, [this] { close_all(); });
    // Cancelling also drops an outcome already posted but not yet run, which would otherwise open
    // the box over the list. detached_ is kept for the next row picked.
    connect(reading_back_, &QPushButton::clicked, this, [this] {
        scan_->cancel();
        reading_timer_->stop();
        pages_->setCurrentIndex(kListPage);
    });

    parent->installEventFilter(this);
    fit_to_parent();
    hide();
}

// Reads straight from the open files, line by line as asked, so it is for the window's thread
// only; a job gets a DetachedProgram instead.
ProgramLines RestartWindow::program() const {
    return {terminal_.files().line_count(),
            [this](int n) { return terminal_.files().editor_line(n); }};
}

// A large program is opened again whatever its line count. For one in the editor the count
// decides: 50,000 lines give null and are read in place, 50,001 are handed over as text.
std::shared_ptr<DetachedProgram> RestartWindow::detached_program() {
    FileSession& files = terminal_.files();
    if (const LargeProgram* large = files.large_program())
        return DetachedProgram::of_large_program(large->open_again());
    const int count = files.line_count();
    if (count <= kLinesReadAtOnce) return nullptr;
    return DetachedProgram::of_text(files.editor().text(), count);
}

// With a parent 768 pixels high the bottom edge is 767; a keyboard of 300 moves it to 467, which
// leaves a height of 468. While room_below is not set, the whole parent is covered.
void RestartWindow::fit_to_parent() {
    QRect area = parentWidget()->rect();
    if (room_below) area.setBottom(area.bottom() - room_below());
    setGeometry(area);
}

// The page alone does not tell: the stack keeps its current page while the window is hidden.
bool RestartWindow::box_shown() const {
    return isVisible() && pages_->currentIndex() == kBoxPage;
}

bool RestartWindow::reading_shown() const {
    return isVisible() && pages_->currentIndex() == kReadingPage;
}

// Fits again each time, as the keyboard may have come or gone while the window was hidden, then
// puts itself above its siblings.
void RestartWindow::raise_over_parent() {
    fit_to_parent();
    show();
    raise();
}

RestartSettings RestartWindow::settings() const {
    return read_restart_settings(terminal_.ini(),
                                 terminal_.formats().store().current_machine_name());
}

// The operator must see which rules read the program: a lathe's G90 is a cycle. What the
// program suggests is known only once a plan has read it.
QString RestartWindow::machine_text(const RestartSettings& settings,
                                    std::optional<MachineType> read_as) {
    // A type set for the format wins over what the program suggests. The list passes no `read_as`,
    // so there an unset type reads "not set".
    if (settings.machine) return QString("Machine: %1").arg(qs(machine_type_name(*settings.machine)));
    if (read_as)
        return QString("Machine: %1 (from the program; not set)").arg(qs(machine_type_name(*read_as)));
    return "Machine: not set";
}

// The type is stored in the ini file under the format's name, where settings() looks it up again.
// If writing fails, the page stays and its title says why, and the list keeps its old rules.
void RestartWindow::set_machine(MachineType type) {
    const std::string format = terminal_.formats().store().current_machine_name();
    try {
        terminal_.ini().write_string(format, kMachineTypeKey, machine_type_name(type));
    } catch (const IniWriteError& error) {
        machine_title_->setText(QString("Not saved: %1").arg(qs(error.what())));
        return;
    }
    // The list itself may change: a lathe changes tools on T, a mill on M6.
    open_list();
}

void RestartWindow::open_list() {
    // This also holds when set_machine comes here: the type is saved by then, but the page does
    // not change.
    if (!terminal_.transfers().buttons_enabled()) return;
    settings_ = settings();
    machine_button_->setText(machine_text(settings_, std::nullopt));
    // A set type says how tools change; without one the program's M6 does.
    const std::optional<ToolChangeRule> rule =
        settings_.machine ? std::optional(tool_change_rule_of(*settings_.machine)) : std::nullopt;
    // Both go before the program is fetched again: the old reading can no longer deliver, and the
    // old copy may not match what the editor holds now.
    scan_->cancel();
    detached_.reset();
    std::shared_ptr<DetachedProgram> program;
    try {
        program = detached_program();
    } catch (const FileError& e) {
        // The order matters: show_reading sets the title, a progress text and the timer, and
        // show_reading_problem then stops the timer and puts its message in place of that text.
        show_reading("Restart at Tool Change", false);
        show_reading_problem(e.what());
        return;
    }
    if (!program) {
        // Short enough to read here and now, so the reading page is skipped.
        show_list(rule ? find_tool_changes(this->program(), *rule)
                       : find_tool_changes(this->program()));
        return;
    }
    detached_ = program;
    scan_->start(reading_job(
        program, kFinding,
        [rule](const ProgramLines& lines, Control& control) {
            // Called by the search with the lines read so far: 250,000 of 1,000,000 shows as 25 %.
            // Returning false is how the search hears of the stop.
            const auto progress = [&control, count = lines.count](int read) {
                control.progress = static_cast<double>(read) / count;
                return !control.stop;
            };
            return rule ? find_tool_changes(lines, *rule, progress)
                        : find_tool_changes(lines, progress);
        },
        [this](const ToolChangeList& changes) { show_list(changes); },
        [this](const std::string& why) { show_reading_problem(why); }));
    // Comes after start(), so that the page finds the scan running. The outcome cannot overtake
    // it: it is queued for this thread, which gets to it only after returning to the event loop.
    show_reading("Restart at Tool Change", false);
}

// The end of both ways of reading. The rows are added in the order of changes_, and pick relies on
// it: a row's number is the index of its change.
void RestartWindow::show_list(const ToolChangeList& changes) {
    reading_timer_->stop();
    changes_ = changes;
    list_->clear();
    for (const auto& change : changes_.changes) {
        // The line number first, right-aligned, so the rows read as a column down the screen.
        QString number = QString::number(change.line).rightJustified(7, ' ');
        auto* item = new QListWidgetItem(number + "  " + qs(change.label), list_);
        item->setSizeHint(QSize(0, kRowHeight));
    }
    list_->setVisible(!changes_.changes.empty());
    empty_label_->setVisible(changes_.changes.empty());
    pages_->setCurrentIndex(kListPage);
    raise_over_parent();
}

// Anything outside the list is ignored, such as a row number kept from a longer list.
void RestartWindow::pick(int row) {
    if (row < 0 || row >= static_cast<int>(changes_.changes.size())) return;
    show_plan(changes_.changes[static_cast<std::size_t>(row)].line);
}

void RestartWindow::show_plan(int line) {
    scan_->cancel();
    // Asked before show_reading turns the page. Back is offered only to someone who came from the
    // list; a line asked for directly has no list to go back to.
    const bool back_to_list = isVisible() && pages_->currentIndex() == kListPage;
    // Only a restart far down reads long: the lines before it are what the plan reads.
    std::shared_ptr<DetachedProgram> program = line > kLinesReadAtOnce ? detached_ : nullptr;
    // No copy is at hand when the box is asked for without a long list before it. A program of at
    // most kLinesReadAtOnce lines still gives null here, so a line number past its end goes on to
    // the direct plan below.
    if (line > kLinesReadAtOnce && !program) {
        try {
            program = detached_program();
        } catch (const FileError& e) {
            show_reading(QString("Set-up before line %1").arg(line), back_to_list);
            show_reading_problem(e.what());
            return;
        }
    }
    if (!program) {
        show_box(line, plan_restart(this->program(), line, settings_));
        return;
    }
    // Kept so that the next row picked far down does not fetch the program again.
    detached_ = program;
    reading_line_ = line;
    // The thread gets a copy of its own, so settings_ can be read afresh on the window's thread
    // meanwhile.
    const RestartSettings settings = settings_;
    scan_->start(reading_job(
        program, kReadingUpTo,
        [line, settings](const ProgramLines& lines, Control& control) {
            // The planner returns a plain plan, wrapped only because reading_job expects an
            // optional. A stop leaves through the exception thrown in watched(), not through an
            // empty value.
            return std::optional(plan_restart(watched(lines, control, line), line, settings));
        },
        [this, line](const RestartPlan& plan) { show_box(line, plan); },
        [this](const std::string& why) { show_reading_problem(why); }));
    show_reading(QString("Set-up before line %1").arg(line), back_to_list);
}

// Fills the box from a plan, whether read at once or on the thread. line_ is kept because
// send_plan sends from it. A refused plan shows the reason in place of the block.
void RestartWindow::show_box(int line, const RestartPlan& plan) {
    reading_timer_->stop();
    line_ = line;
    box_title_->setText(QString("Set-up before line %1").arg(line));
    box_machine_label_->setText(machine_text(settings_, plan.machine));
    QString block;
    for (const auto& l : plan.block())
        block += qs(l) + "\n";
    block_edit_->setPlainText(block);
    block_edit_->setVisible(!plan.refused());
    reason_label_->setText(qs(plan.refusal));
    reason_label_->setVisible(plan.refused());
    // The program's own text goes in last: a %1 inside it would be taken for a place marker by a
    // later arg().
    restart_line_label_->setText(QString("Then from line %1:\n%2").arg(line).arg(qs(plan.restart_text)));
    // A refused line has nothing to send: no Send to press.
    send_button_->setVisible(!plan.refused());
    send_button_->setText(QString("Send from Line %1").arg(line));
    pages_->setCurrentIndex(kBoxPage);
    raise_over_parent();
}

// The label is brought up to date before the page turns, or it would show the last reading's text
// until the timer's first tick.
void RestartWindow::show_reading(const QString& title, bool back_to_list) {
    reading_title_->setText(title);
    reading_back_->setVisible(back_to_list);
    update_reading();
    reading_timer_->start();
    pages_->setCurrentIndex(kReadingPage);
    raise_over_parent();
}

// The share is cut, not rounded: 0.256 shows as 25 %, and 100 % appears only once a stage is
// through. When no job runs, the stage left by the last one is not looked at.
void RestartWindow::update_reading() {
    const int percent = static_cast<int>(scan_->progress() * 100.0);
    switch (scan_->running() ? scan_->stage() : kCounting) {
        case kCounting:
            reading_label_->setText(QString("Counting lines: %1 %").arg(percent));
            break;
        case kFinding:
            reading_label_->setText(QString("Finding tool changes: %1 %").arg(percent));
            break;
        default:
            reading_label_->setText(
                QString("Reading up to line %1: %2 %").arg(reading_line_).arg(percent));
            break;
    }
}

// The timer has to stop first, or its next tick would write a percentage over the message. The
// title stays as show_reading set it.
void RestartWindow::show_reading_problem(const std::string& problem) {
    reading_timer_->stop();
    // What was read no longer stands for the program: the next reading starts afresh.
    detached_.reset();
    reading_label_->setText(qs(problem));
    pages_->setCurrentIndex(kReadingPage);
    raise_over_parent();
}

// The window's hold on the copy goes even when nothing is being read, since its lines are the old
// ones. A job still winding down has its own share of the pointer, so the copy outlives it.
void RestartWindow::program_changed() {
    detached_.reset();
    if (!scan_->running()) return;
    scan_->cancel();
    show_reading_problem(
        "The program changed while it was read: open Restart at Tool Change again");
}

// Sends the text as it stands in the box, with the operator's changes, not the block as planned.
// Line and block are taken before close_all, which hides the window and calls out through
// on_closed, and the transfer starts only after that.
void RestartWindow::send_plan() {
    const int line = line_;
    const std::string block = block_edit_->toPlainText().toStdString();
    close_all();
    terminal_.transfers().send_with_setup(line, block);
}

// Does not wait for the thread: the job hears the stop by itself, and the next start joins it. The
// page goes back to the list, so box and reading are not what a later opening begins from.
void RestartWindow::close_all() {
    scan_->cancel();
    reading_timer_->stop();
    detached_.reset();
    if (on_closed) on_closed();
    hide();
    pages_->setCurrentIndex(kListPage);
}

// Only watches: each event is passed on, so a tap still sets the cursor in the block. The release
// counts, not the press.
bool RestartWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) fit_to_parent();
    if ((watched == block_edit_ || watched == block_edit_->viewport()) &&
        event->type() == QEvent::MouseButtonRelease && on_block_tapped) {
        on_block_tapped(block_edit_);
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace perfora
