#include "ui/find_bar.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <algorithm>
#include <string>
#include <string_view>

#include "text/code_page.h"
#include "ui/nc_editor.h"
#include "ui/touch_style.h"

namespace perfora {
namespace {

constexpr int kMargin = 8;
constexpr int kGap = 8;
constexpr int kRowHeight = 48;
constexpr int kMessageHeight = 30;
constexpr int kLineFieldWidth = 130;
constexpr int kGoWidth = 70;
constexpr int kTextFieldLeast = 200;
constexpr int kModeWidth = 110;
constexpr int kStepWidth = 110;
constexpr int kCloseWidth = 56;
// A line number of more digits than this is no line of any program the editor can hold.
constexpr int kLineDigits = 9;

QPushButton* bar_button(const char* name, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    // The caret stays in the editor and the typing in the field: a touch on a button never
    // takes the focus.
    button->setFocusPolicy(Qt::NoFocus);
    QFont font = button->font();
    font.setPointSize(14);
    font.setBold(true);
    button->setFont(font);
    return button;
}

QLineEdit* bar_field(const char* name, const QString& placeholder, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setPlaceholderText(placeholder);
    QFont font = field->font();
    font.setPointSize(16);
    field->setFont(font);
    return field;
}

}  // namespace

FindBar::FindBar(NcEditor& editor, QWidget* parent) : QFrame(parent), editor_(editor) {
    setObjectName("FindBar");
    setStyleSheet(QString("QFrame#FindBar { background-color: %1; border: 2px solid %2; "
                          "border-radius: 8px; }"
                          "QLabel#FindMessage { color: white; }"
                          "QLabel#FindMessage[problem=\"true\"] { color: #ffd84d; }"
                          "QPushButton:checked { background-color: %3; color: black; }")
                      .arg(kBoxColour, kButtonBorderColour, kDefaultMarkColour));

    line_edit_ = bar_field("GoToLineEdit", "Line", this);
    line_edit_->setMaxLength(kLineDigits);
    line_edit_->setValidator(
        new QRegularExpressionValidator(QRegularExpression("[0-9]*"), line_edit_));
    go_button_ = bar_button("GoButton", "Go", this);
    text_edit_ = bar_field("FindEdit", "Find", this);
    word_button_ = bar_button("NcWordButton", "NC word", this);
    any_button_ = bar_button("AnyTextButton", "Any text", this);
    for (QPushButton* b : {word_button_, any_button_})
        b->setCheckable(true);
    word_button_->setChecked(true);
    previous_button_ = bar_button("PreviousButton", "Previous", this);
    next_button_ = bar_button("NextButton", "Next", this);
    close_button_ = bar_button("CloseFindButton", QString::fromUtf8("\u2715"), this);
    message_ = new QLabel(this);
    message_->setObjectName("FindMessage");
    QFont message_font = message_->font();
    message_font.setPointSize(14);
    message_->setFont(message_font);

    connect(go_button_, &QPushButton::clicked, this, [this] { go_to_line(); });
    connect(line_edit_, &QLineEdit::returnPressed, this, [this] { go_to_line(); });
    connect(next_button_, &QPushButton::clicked, this, [this] { find_next(); });
    connect(previous_button_, &QPushButton::clicked, this, [this] { find_previous(); });
    connect(text_edit_, &QLineEdit::returnPressed, this, [this] { find_next(); });
    connect(word_button_, &QPushButton::clicked, this, [this] { set_mode(FindMode::kNcWord); });
    connect(any_button_, &QPushButton::clicked, this, [this] { set_mode(FindMode::kAnyText); });
    connect(close_button_, &QPushButton::clicked, this, [this] { close_bar(); });
    // A new text or mode is a new search: the wrap of the last one does not carry over.
    connect(text_edit_, &QLineEdit::textChanged, this, [this] {
        wrap_ = Wrap::kNone;
        say({}, false);
    });
    hide();
}

void FindBar::open_at_line_field() {
    show();
    raise();
    emit opened_or_closed();
    line_edit_->setFocus();
    line_edit_->selectAll();
}

void FindBar::open_at_text_field() {
    show();
    raise();
    emit opened_or_closed();
    text_edit_->setFocus();
    text_edit_->selectAll();
}

void FindBar::close_bar() {
    hide();
    say({}, false);
    emit opened_or_closed();
    editor_.setFocus();
}

void FindBar::set_mode(FindMode mode) {
    mode_ = mode;
    word_button_->setChecked(mode == FindMode::kNcWord);
    any_button_->setChecked(mode == FindMode::kAnyText);
    wrap_ = Wrap::kNone;
}

void FindBar::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close_bar();
        return;
    }
    QFrame::keyPressEvent(event);
}

void FindBar::say(const QString& text, bool problem) {
    message_->setText(text);
    message_->setProperty("problem", problem);
    message_->style()->unpolish(message_);
    message_->style()->polish(message_);
}

void FindBar::go_to_line() {
    const int lines = editor_.line_count();
    bool ok = false;
    const long long wanted = line_edit_->text().toLongLong(&ok);
    if (!ok || wanted < 1) {
        say("Type a line number from 1 to " + QString::number(std::max(lines, 1)), true);
        return;
    }
    if (lines == 0 || wanted > lines) {
        say(QString("The program has %1 lines").arg(lines), true);
        return;
    }
    const int line = static_cast<int>(wanted);
    // As a tap there would: the caret, not the send marker, moves; Select Start reads it.
    const long start = editor_.SendScintilla(NcEditor::SCI_POSITIONFROMLINE, line - 1);
    editor_.SendScintilla(NcEditor::SCI_GOTOPOS, static_cast<unsigned long>(start));
    reveal_caret();
    say(QString("Line %1 of %2").arg(line).arg(lines), false);
    emit caret_placed();
}

void FindBar::find_next() {
    find(true);
}

void FindBar::find_previous() {
    find(false);
}

void FindBar::find(bool forward) {
    const QString typed = text_edit_->text();
    if (typed.isEmpty()) {
        say("Type a text to find", true);
        return;
    }
    // The document holds the program's own bytes: UTF-8, or the 8-bit code page.
    const bool utf8 = editor_.SendScintilla(NcEditor::SCI_GETCODEPAGE) == NcEditor::SC_CP_UTF8;
    const std::string typed_utf8 = typed.toStdString();
    const std::string needle = utf8 ? typed_utf8 : utf8_to_ansi(typed_utf8);
    // A character the program's code page has no byte for cannot be in it: it must not turn
    // into the '?' that stands for it and find question marks.
    if (!utf8 && ansi_to_utf8(needle) != typed_utf8) {
        wrap_ = Wrap::kNone;
        say("Not found: " + typed, true);
        return;
    }
    // The whole document as one block of bytes, searched in place: a copy of a 100 MB program
    // would cost more than the search.
    const long length = editor_.SendScintilla(NcEditor::SCI_GETLENGTH);
    const auto* bytes =
        static_cast<const char*>(editor_.SendScintillaPtrResult(NcEditor::SCI_GETCHARACTERPOINTER));
    const std::string_view text(bytes ? bytes : "", bytes ? static_cast<std::size_t>(length) : 0);
    constexpr auto npos = std::string_view::npos;

    const auto selection_start =
        static_cast<std::size_t>(editor_.SendScintilla(NcEditor::SCI_GETSELECTIONSTART));
    const auto selection_end =
        static_cast<std::size_t>(editor_.SendScintilla(NcEditor::SCI_GETSELECTIONEND));
    Hit hit;
    if (forward) {
        const std::size_t from = wrap_ == Wrap::kFromTop ? 0 : selection_end;
        hit = search(text, needle, true, from);
        if (hit.at == npos && from > 0) {
            // Is there one above? Then the next press goes round; else there is none at all.
            if (search(text, needle, true, 0).at != npos) {
                wrap_ = Wrap::kFromTop;
                say("Reached the end: Next starts at the top", true);
                return;
            }
        }
    } else {
        const std::size_t before = wrap_ == Wrap::kFromEnd ? npos : selection_start;
        hit = search(text, needle, false, before);
        if (hit.at == npos && before < text.size()) {
            if (search(text, needle, false, npos).at != npos) {
                wrap_ = Wrap::kFromEnd;
                say("Reached the top: Previous starts at the end", true);
                return;
            }
        }
    }
    wrap_ = Wrap::kNone;
    if (hit.at == npos) {
        say("Not found: " + typed, true);
        return;
    }
    show_found(static_cast<long>(hit.at), static_cast<long>(hit.length));
    if (hit.hidden) {
        const long line = editor_.SendScintilla(NcEditor::SCI_LINEFROMPOSITION,
                                                static_cast<unsigned long>(hit.at));
        say(QString("Found in line %1, in the part not shown").arg(line + 1), false);
    }
}

FindBar::Hit FindBar::search(std::string_view text, std::string_view needle, bool forward,
                             std::size_t place) const {
    constexpr auto npos = std::string_view::npos;
    const auto& cuts = editor_.cut_lines().lines();
    const auto line_start = [this](int line) {
        return static_cast<std::size_t>(
            editor_.SendScintilla(NcEditor::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line)));
    };
    // A match on a cut line counts only within the part shown, judged by the whole line: the
    // byte after it may be hidden behind the marker, and the marker is no text of the program.
    const auto counts = [&](std::size_t at) {
        if (cuts.empty()) return true;
        const int line = static_cast<int>(
            editor_.SendScintilla(NcEditor::SCI_LINEFROMPOSITION, static_cast<unsigned long>(at)));
        const auto cut = cuts.find(line);
        if (cut == cuts.end()) return true;
        const std::size_t column = at - line_start(line);
        return column + needle.size() <= cut->second.shown &&
               find_matches_at(cut->second.bytes, column, needle, mode_);
    };
    // A match on a cut line that runs into the part not shown: the marker stands for it.
    const auto hidden = [&](const CutLines::Line& cut) {
        const std::size_t from = cut.shown >= needle.size() ? cut.shown - needle.size() + 1 : 0;
        return perfora::find_next(cut.bytes, needle, mode_, from) != npos;
    };
    const long marker = static_cast<long>(CutLines::kMarker.size());

    std::size_t at = npos;
    if (forward) {
        for (std::size_t from = place;; from = at + 1) {
            at = perfora::find_next(text, needle, mode_, from);
            if (at == npos || counts(at)) break;
        }
        for (const auto& [line, cut] : cuts) {
            const std::size_t shown_end = line_start(line) + cut.shown;
            if (shown_end < place) continue;
            if (at != npos && shown_end >= at) break;
            if (hidden(cut)) return {shown_end, marker, true};
        }
    } else {
        for (std::size_t before = place;; before = at) {
            at = perfora::find_previous(text, needle, mode_, before);
            if (at == npos || counts(at)) break;
        }
        for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) {
            const std::size_t shown_end = line_start(it->first) + it->second.shown;
            if (shown_end >= place) continue;
            if (at != npos && shown_end <= at) break;
            if (hidden(it->second)) return {shown_end, marker, true};
        }
    }
    return {at, static_cast<long>(needle.size()), false};
}

void FindBar::show_found(long position, long length) {
    const auto select = [&] {
        editor_.SendScintilla(NcEditor::SCI_SETSEL, static_cast<unsigned long>(position),
                              position + length);
    };
    select();
    // The line is taken as a tap takes it, which with Select Start puts the caret at its
    // start; the match is marked again so that the operator sees which word it was.
    emit caret_placed();
    select();
    reveal_caret();
    const long line = editor_.SendScintilla(NcEditor::SCI_LINEFROMPOSITION,
                                            static_cast<unsigned long>(position));
    say(QString("Found in line %1").arg(line + 1), false);
}

int FindBar::covered_lines() const {
    if (!isVisible()) return 0;
    const QWidget* area = editor_.viewport();
    const int bar_bottom = mapTo(window(), QPoint(0, height())).y();
    const int area_top = area->mapTo(window(), QPoint(0, 0)).y();
    const int covered = bar_bottom - area_top;
    if (covered <= 0) return 0;
    const int line_height = std::max(1, static_cast<int>(editor_.SendScintilla(
                                            NcEditor::SCI_TEXTHEIGHT, 0)));
    return (covered + line_height - 1) / line_height;
}

void FindBar::reveal_caret() {
    const long caret = editor_.SendScintilla(NcEditor::SCI_GETCURRENTPOS);
    const int line = static_cast<int>(
        editor_.SendScintilla(NcEditor::SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret)));
    editor_.SendScintilla(NcEditor::SCI_SCROLLCARET);
    const int covered = covered_lines();
    const int first = editor_.firstVisibleLine();
    const int on_screen = static_cast<int>(editor_.SendScintilla(NcEditor::SCI_LINESONSCREEN));
    // Under the bar it is out of sight as much as above the window: it goes one line below it.
    if (line < first + covered || line >= first + on_screen)
        editor_.setFirstVisibleLine(std::max(0, line - covered - 1));
}

int FindBar::lay_out_for_width(int width) {
    const int inner = width - 2 * kMargin;
    const int fixed = kLineFieldWidth + kGoWidth + 2 * kModeWidth + 2 * kStepWidth + kCloseWidth;
    const bool one_row = inner >= fixed + kTextFieldLeast + 7 * kGap;
    int x = kMargin;
    int y = kMargin;
    const auto put = [&](QWidget* w, int w_width) {
        w->setGeometry(x, y, w_width, kRowHeight);
        x += w_width + kGap;
    };
    if (one_row) {
        const int text_width = inner - fixed - 7 * kGap;
        put(line_edit_, kLineFieldWidth);
        put(go_button_, kGoWidth);
        put(text_edit_, text_width);
        put(word_button_, kModeWidth);
        put(any_button_, kModeWidth);
        put(previous_button_, kStepWidth);
        put(next_button_, kStepWidth);
        put(close_button_, kCloseWidth);
    } else {
        // The line and the mode above, the text and its steps below; the close button at the
        // top right, where a box's close is looked for.
        // The mode buttons give way first, down to what their words need; then the line field,
        // which holds nine digits at most.
        int words = 0;
        for (const QPushButton* b : {word_button_, any_button_})
            words = std::max(words, b->fontMetrics().horizontalAdvance(b->text()) + 16);
        const int rest = inner - kGoWidth - kCloseWidth - 4 * kGap;
        const int line_width = std::clamp(rest - 2 * words, 80, kLineFieldWidth);
        const int mode_width = std::clamp((rest - line_width) / 2, 60, kModeWidth);
        put(line_edit_, line_width);
        put(go_button_, kGoWidth);
        put(word_button_, mode_width);
        put(any_button_, mode_width);
        close_button_->setGeometry(width - kMargin - kCloseWidth, y, kCloseWidth, kRowHeight);
        x = kMargin;
        y += kRowHeight + kGap;
        const int text_width = std::max(80, inner - 2 * kStepWidth - 2 * kGap);
        put(text_edit_, text_width);
        put(previous_button_, kStepWidth);
        put(next_button_, kStepWidth);
    }
    y += kRowHeight + 2;
    message_->setGeometry(kMargin + 4, y, inner - 4, kMessageHeight);
    const int height = y + kMessageHeight + kMargin / 2;
    resize(width, height);
    return height;
}

}  // namespace perfora
