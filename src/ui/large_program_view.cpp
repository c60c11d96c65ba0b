/*
 * Shows a read-only program under a header and a bar for going to a line or finding text. While a
 * program is set, a timer drives refresh(), which brings the labels up to date and carries out a
 * jump that had to wait for the index. A find runs in the search object, and its outcome comes
 * back through find_finished(), which moves the caret. Go, a tap on a line and a new program each
 * reset the waiting jump and the last found line. A resize first arranges the bar in one or two
 * rows, then hides what the height can't hold.
 */
#include "ui/large_program_view.h"

#include <QBoxLayout>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "text/large_program.h"
#include "ui/large_program_lines.h"
#include "ui/touch_style.h"

namespace perfora {
namespace {

// Often enough that the counted lines and a send's line move smoothly, seldom enough to cost
// nothing: a look reads a few counters and no line.
constexpr int kRefreshMs = 100;
// Below this width the bar takes two rows, so its fields stay wide enough to hit.
constexpr int kOneRowBarWidth = 900;
constexpr int kFieldHeight = kBoxButtonHeight;
constexpr int kLineFieldWidth = 124;
// As short as the editor may get, so that the keyboard finds the same room under it.
constexpr int kLeastHeight = 24;
// Lines of the program kept on the screen before the bar or the header give way.
constexpr int kLeastRows = 3;
constexpr int kFindNeedleMax = 200;

// 41234567 as "41,234,567": the header is read across the shop, grouping helps.
QString grouped(long long value) {
    QString digits = QString::number(value);
    const int first = digits.startsWith('-') ? 1 : 0;
    for (int at = digits.size() - 3; at > first; at -= 3)
        digits.insert(at, ',');
    return digits;
}

// Divides by 1024 until the value drops below it or the units run out: 1,572,864 bytes become
// 1536.0 KB, then 1.5 MB. From TB on the number just grows, which keeps the index inside the
// table.
QString size_text(std::int64_t bytes) {
    if (bytes < 1024) return QString("%1 bytes").arg(bytes);
    static const char* const units[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1024.0;
    int unit = 0;
    while (value >= 1024.0 && unit < 3) {
        value /= 1024.0;
        ++unit;
    }
    return QString("%1 %2").arg(value, 0, 'f', 1).arg(units[unit]);
}

// A share as whole per cent; anything but a number in 0 … 1 reads as its nearest end (NaN as 0).
int percent_of(double share) {
    if (!(share > 0.0)) return 0;
    // The cast cuts off the fraction, so 0.999 reads 99 and 100 appears only once the share
    // reaches 1.
    return share < 1.0 ? static_cast<int>(share * 100) : 100;
}

QPushButton* make_field_button(const char* name, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    // Without focus of its own, a tapped button leaves the focus in the field being typed in.
    button->setFocusPolicy(Qt::NoFocus);
    button->setMinimumHeight(kFieldHeight);
    return button;
}

// Deletes only the layout's items. The widgets still belong to their parent widget and can be
// added to a layout again. The items here must hold widgets: a nested layout is its own item and
// would be deleted with it.
void empty(QBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0))
        delete item;
}

}  // namespace

LargeProgramView::LargeProgramView(QWidget* parent) : QWidget(parent) {
    setObjectName("LargeProgramView");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QString("QWidget#LargeProgramView { background-color: %1; }"
                          "QLabel { color: white; font-size: 13pt; }"
                          "QLabel#LargeProgramHeader { font-weight: bold; }"
                          "QLabel#LargeProgramIndex { color: %4; }"
                          "QLineEdit { font-size: 15pt; padding: 0 6px; }"
                          "QPushButton { color: white; background-color: %2; font-size: 13pt;"
                          " font-weight: bold; border: 1px solid %3; border-radius: 6px;"
                          " padding: 0 12px; }"
                          "QPushButton:pressed { background-color: #5f86ad; }"
                          "QPushButton:disabled { background-color: #2a3846; color: #a9b8c8;"
                          " border-color: #4b5d70; }")
                      .arg(kGroundColour)
                      .arg(kButtonColour)
                      .arg(kButtonBorderColour)
                      .arg(kDefaultMarkColour));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(6);

    // Its own least height, not its rows': fit_height gives the rows the room first when the
    // keyboard leaves little, and the window must never grow past the screen for the rest.
    column->setSizeConstraint(QLayout::SetNoConstraint);
    setMinimumHeight(kLeastHeight);
    header_row_ = new QHBoxLayout();
    header_label_ = new QLabel(this);
    header_label_->setObjectName("LargeProgramHeader");
    header_label_->setWordWrap(true);
    index_label_ = new QLabel(this);
    index_label_->setObjectName("LargeProgramIndex");
    // Hidden until refresh() finds an index that is still counting.
    index_label_->hide();
    header_row_->addWidget(header_label_, 1);
    column->addLayout(header_row_);

    line_edit_ = new QLineEdit(this);
    line_edit_->setObjectName("GoToLineEdit");
    line_edit_->setPlaceholderText("Line");
    line_edit_->setFixedSize(kLineFieldWidth, kFieldHeight);
    // Up to ten digits, or none at all, pass. Ten digits fit a long long but not an int, so go()
    // clamps the number.
    line_edit_->setValidator(
        new QRegularExpressionValidator(QRegularExpression("[0-9]{0,10}"), line_edit_));
    line_edit_->setInputMethodHints(Qt::ImhDigitsOnly);
    go_button_ = make_field_button("GoToLineButton", "Go", this);
    find_edit_ = new QLineEdit(this);
    find_edit_->setObjectName("FindEdit");
    find_edit_->setPlaceholderText("Find");
    find_edit_->setMinimumHeight(kFieldHeight);
    find_edit_->setMaxLength(kFindNeedleMax);
    mode_button_ = make_field_button("FindModeButton", "NC word", this);
    mode_button_->setCheckable(true);
    previous_button_ = make_field_button("FindPreviousButton", "Previous", this);
    next_button_ = make_field_button("FindNextButton", "Next", this);
    stop_button_ = make_field_button("FindStopButton", "Stop", this);
    stop_button_->setEnabled(false);
    find_note_ = new QLabel(this);
    find_note_->setObjectName("FindNote");

    bar_ = new QWidget(this);
    bar_layout_ = new QBoxLayout(QBoxLayout::TopToBottom, bar_);
    bar_layout_->setContentsMargins(0, 0, 0, 0);
    bar_layout_->setSpacing(6);
    go_group_ = new QHBoxLayout();
    find_group_ = new QHBoxLayout();
    bar_layout_->addLayout(go_group_);
    bar_layout_->addLayout(find_group_);
    // Must come after the widgets and both groups exist. bar_rows_ is still 0 here, so this first
    // call does lay the bar out.
    lay_out_bar(false);
    column->addWidget(bar_);

    lines_ = new LargeProgramLines(this);
    // The layout may squeeze the lines down to a single row; fit_height() hides the bar and the
    // header well before that.
    lines_->setMinimumHeight(lines_->row_height());
    column->addWidget(lines_, 1);

    timer_ = new QTimer(this);
    timer_->setInterval(kRefreshMs);
    connect(timer_, &QTimer::timeout, this, &LargeProgramView::refresh);
    connect(go_button_, &QPushButton::clicked, this, &LargeProgramView::go);
    connect(line_edit_, &QLineEdit::returnPressed, this, &LargeProgramView::go);
    connect(next_button_, &QPushButton::clicked, this, [this] { find(true); });
    connect(previous_button_, &QPushButton::clicked, this, [this] { find(false); });
    connect(find_edit_, &QLineEdit::returnPressed, this, [this] { find(true); });
    // A changed needle makes the last hit meaningless, so the next find looks at the caret's own
    // line again.
    connect(find_edit_, &QLineEdit::textEdited, this, [this] { found_line_ = 0; });
    connect(stop_button_, &QPushButton::clicked, this, [this] { search_.stop(); });
    connect(mode_button_, &QPushButton::toggled, this, [this](bool any_text) {
        mode_button_->setText(any_text ? "Any text" : "NC word");
        found_line_ = 0;
    });
    line_edit_->installEventFilter(this);
    find_edit_->installEventFilter(this);
    connect(&search_, &LargeProgramSearch::finished, this, &LargeProgramView::find_finished);
    // A tap also drops a jump that waits for the index; otherwise the view would leave the tapped
    // line once the count got there.
    connect(lines_, &LargeProgramLines::line_tapped, this, [this](int line) {
        found_line_ = 0;
        pending_line_ = 0;
        emit line_tapped(line);
    });
}

LargeProgramView::~LargeProgramView() {
    // Joins the worker while the rest of the view still exists.
    search_.cancel();
}

QString LargeProgramView::header_text(int lines, std::int64_t size_bytes) {
    return QString("read-only: %1 %2, %3 \u2014 too big to edit here")
        .arg(grouped(lines))
        .arg(lines == 1 ? "line" : "lines")
        .arg(size_text(size_bytes));
}

void LargeProgramView::set_program(LargeProgram* program) {
    // Comes first: the worker reads the old program by reference, and the caller may drop it after
    // this call.
    search_.cancel();
    program_ = program;
    pending_line_ = 0;
    found_line_ = 0;
    // Forgetting the shown text makes the next refresh() set the label, even if the new program
    // has the same line count and size.
    header_shown_.clear();
    find_note_->clear();
    lines_->set_program(program);
    if (!program) {
        timer_->stop();
        header_label_->clear();
        index_label_->hide();
        show_find_state();
        return;
    }
    timer_->start();
    refresh();
}

void LargeProgramView::refresh() {
    if (!program_) return;
    lines_->refresh();
    const int count = program_->line_count();
    const QString header = header_text(count, program_->size_bytes());
    // The label is touched only when its text changes, so an unchanged program causes no new
    // layout at every tick.
    if (header != header_shown_) {
        header_shown_ = header;
        header_label_->setText(header);
    }
    const bool complete = program_->index_complete();
    if (complete) {
        index_label_->hide();
    } else {
        index_label_->setText(
            QString("Counting lines: %1 %").arg(percent_of(program_->index_progress())));
        index_label_->show();
    }
    // A waiting jump runs when its line has been counted, or when counting ends without reaching
    // it. With 5,000 asked for and a finished count of 1,200, go_to_line() clamps to the last line
    // and the note gives the total.
    if (pending_line_ > 0 && (complete || count >= pending_line_)) {
        const int asked = pending_line_;
        pending_line_ = 0;
        lines_->go_to_line(asked);
        find_note_->setText(asked > count ? QString("The program has %1 lines").arg(grouped(count))
                                          : QString());
    }
    show_find_state();
}

void LargeProgramView::go() {
    if (!program_) return;
    const long long asked = line_edit_->text().toLongLong();
    // An empty field converts to 0 and ends here too.
    if (asked < 1) {
        find_note_->setText("Enter a line number");
        return;
    }
    // 9,999,999,999 becomes 2,147,483,647 instead of overflowing the int.
    const int line = static_cast<int>(std::min<long long>(asked, INT_MAX));
    found_line_ = 0;
    // A new request replaces one that still waits for the index.
    pending_line_ = 0;
    const int count = program_->line_count();
    if (line > count && !program_->index_complete()) {
        // The index has not got there yet: the view goes there as soon as it has.
        pending_line_ = line;
        find_note_->setText(QString("Line %1 is still being counted").arg(grouped(line)));
        return;
    }
    lines_->go_to_line(line);
    find_note_->setText(line > count ? QString("The program has %1 lines").arg(grouped(count))
                                     : QString());
}

FindMode LargeProgramView::mode() const {
    return mode_button_->isChecked() ? FindMode::kAnyText : FindMode::kNcWord;
}

void LargeProgramView::find(bool forward) {
    // Return in the find field gets here even while the buttons are disabled, so a running find
    // has to be checked for as well.
    if (!program_ || search_.running()) return;
    const std::string needle = find_edit_->text().toStdString();
    if (needle.empty()) {
        find_note_->setText("Enter the text to find");
        return;
    }
    const int caret = program_->caret().line;
    // A caret the last find put goes on past its line; one put anywhere else starts at its own.
    const int from = caret == found_line_ ? caret : (forward ? caret - 1 : caret + 1);
    search_.start(*program_, from, needle, mode(), forward);
    show_find_state();
}

void LargeProgramView::find_finished(int line, bool stopped) {
    if (stopped) {
        find_note_->setText("Stopped");
    } else if (line <= 0) {
        find_note_->setText("Not found");
    } else {
        lines_->go_to_line(line);
        // Set only on a hit. After a stop or a miss the old value stays, so a caret still on the
        // earlier hit goes on past it.
        found_line_ = line;
        find_note_->setText(QString("Line %1").arg(grouped(line)));
    }
    show_find_state();
}

// Called at every refresh() as well as when a find starts or ends, which keeps the percentage
// moving. While a find runs, its progress replaces whatever the note said.
void LargeProgramView::show_find_state() {
    const bool running = search_.running();
    stop_button_->setEnabled(running);
    next_button_->setEnabled(!running && program_);
    previous_button_->setEnabled(!running && program_);
    if (running)
        find_note_->setText(QString("Searching: %1 %").arg(percent_of(search_.progress())));
}

void LargeProgramView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The arrangement comes first, because fit_height() measures the bar and depends on its number
    // of rows.
    lay_out_bar(event->size().width() >= kOneRowBarWidth);
    fit_height(event->size().height());
}

bool LargeProgramView::eventFilter(QObject* watched, QEvent* event) {
    // The press is only reported, not consumed, so the field still places its cursor and takes the
    // focus.
    if (event->type() == QEvent::MouseButtonPress &&
        (watched == line_edit_ || watched == find_edit_))
        emit field_tapped(static_cast<QLineEdit*>(watched));
    return QWidget::eventFilter(watched, event);
}

void LargeProgramView::set_typed_field(QLineEdit* field) {
    typed_field_ = field;
    // A change of field alone brings no resize, so the room is shared out again here.
    fit_height(height());
}

// With rows of 20 pixels, a header of 24 and a bar of 50, the lines claim 60: the bar needs a
// height of 134 and the header 84. At 100 the bar is hidden and the header stays, unless a field
// is being typed in, which keeps the bar.
void LargeProgramView::fit_height(int height) {
    const int rows = kLeastRows * lines_->row_height();
    const int header = header_label_->heightForWidth(width());
    // The field being typed in stays, with its own buttons, however little room the keyboard
    // leaves: the lines give way to it.
    QLayout* typed = typed_field_ == line_edit_   ? go_group_
                     : typed_field_ == find_edit_ ? find_group_
                                                  : nullptr;
    const auto show_group = [this](QLayout* group, bool visible) {
        for (int i = 0; i < group->count(); ++i)
            if (QWidget* w = group->itemAt(i)->widget(); w && w != index_label_)
                w->setVisible(visible);
    };
    // Both groups are shown again before measuring: hidden widgets don't count in the size hint,
    // and a group hidden by an earlier call would make the bar seem lower than it is.
    show_group(go_group_, true);
    show_group(find_group_, true);
    const int bar = bar_->sizeHint().height();
    header_label_->setVisible(height >= header + rows);
    const bool whole_bar = height >= header + bar + rows;
    bar_->setVisible(whole_bar || typed);
    // Hiding the other group saves height only when the groups are stacked; side by side they
    // share one row.
    if (!whole_bar && typed && bar_rows_ == 2)
        show_group(typed == go_group_ ? find_group_ : go_group_, false);
}

void LargeProgramView::lay_out_bar(bool one_row) {
    const int rows = one_row ? 1 : 2;
    // Resizes that stay on the same side of the width limit leave the widgets where they are.
    if (rows == bar_rows_) return;
    bar_rows_ = rows;
    empty(go_group_);
    empty(find_group_);
    // The index label moves between the header row and the Go group, so it has to leave the header
    // row as well.
    header_row_->removeWidget(index_label_);
    go_group_->addWidget(line_edit_);
    go_group_->addWidget(go_button_);
    if (one_row) {
        header_row_->addWidget(index_label_);
        find_group_->addWidget(find_edit_, 1);
        find_group_->addWidget(mode_button_);
        find_group_->addWidget(previous_button_);
        find_group_->addWidget(next_button_);
        find_group_->addWidget(stop_button_);
        find_group_->addWidget(find_note_);
        find_note_->setMinimumWidth(160);
    } else {
        // Narrow: the mode and the outcome move up beside Go, the find field keeps its room.
        go_group_->addWidget(mode_button_);
        go_group_->addWidget(index_label_);
        go_group_->addWidget(find_note_, 1);
        find_note_->setMinimumWidth(0);
        find_group_->addWidget(find_edit_, 1);
        find_group_->addWidget(previous_button_);
        find_group_->addWidget(next_button_);
        find_group_->addWidget(stop_button_);
    }
    bar_layout_->setDirection(one_row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Item 1 is the find group: it takes the spare width in one row, and its field passes that on
    // to the typing area.
    bar_layout_->setStretch(1, 1);
}

}  // namespace perfora
