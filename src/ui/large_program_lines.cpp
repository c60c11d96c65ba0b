/*
 * Paints the visible rows of a large program straight from the program object, without holding a
 * copy of its text, and lets a finger pan it and put the caret. The vertical scroll bar is the one
 * record of the position and counts whole lines, not pixels. refresh() compares the program's line
 * count, caret and lock with the values last seen and updates range, marker and view from the
 * differences, so it has to be called after the program changes. Lines are numbered from 1, and 0
 * stands for no line.
 */
#include "ui/large_program_lines.h"

#include <QColor>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QScrollBar>
#include <QScrollEvent>
#include <QScrollPrepareEvent>
#include <QScroller>
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "text/large_program.h"
#include "ui/nc_lexer.h"
#include "ui/touch_style.h"

namespace perfora {
namespace {

// The editor's look, so that a large program reads like any other.
const QColor kPaper(0xff, 0xff, 0xff);
const QColor kMarginPaper(0xe8, 0xe8, 0xe8);
const QColor kMarginInk(0x50, 0x50, 0x50);
const QColor kSendLinePaper(0xff, 0xe0, 0x70);
const QColor kSendArrowFill(0x00, 0xa0, 0x00);
const QColor kSendArrowOutline(0x00, 0x50, 0x00);
const QColor kCaretLinePaper(0xd6, 0xe4, 0xff);
// The caret's line (where a find or Go put it) is ringed: a tint light enough for the
// program's colours to stay readable on it is too faint alone to find from a metre.
const QColor kCaretLineRing(0x2d, 0x6c, 0xc0);  // 5.4:1 against the paper
constexpr int kCaretRingWidth = 2;
const QColor kCaretInk(0x00, 0x00, 0x00);
// The send arrow is drawn from 5 to 21 pixels into this strip, so a narrower one would push it
// into the text.
constexpr int kMarkerMarginWidth = 26;
constexpr int kMinNumberDigits = 3;
constexpr int kCaretWidth = 3;
constexpr int kTextIndent = 4;
// Lines kept between the followed caret and the top or bottom edge, as in the editor.
constexpr int kCaretSlopLines = 3;
// A press and release closer than this is a tap, farther a pan.
constexpr int kTapSlop = 16;
// Wider than the window's other scroll bars: in a program of millions of lines the bar is how
// a gloved finger crosses it.
constexpr int kBigScrollBarWidth = 60;
// A line is never laid out beyond what a screen could show of it: a hostile file may hold one
// line of a gigabyte.
constexpr std::size_t kMaxPaintedBytes = 4096;

// Zero counts as one digit, and 1000 gives 4.
int decimal_digits(long long value) {
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

// The style colours of the editor's lexer, read once.
const std::array<QColor, NcLexer::kStyleCount>& style_colours() {
    // Built on the first call and kept, so that painting does not create a lexer each time.
    static const std::array<QColor, NcLexer::kStyleCount> colours = [] {
        std::array<QColor, NcLexer::kStyleCount> out;
        NcLexer lexer;
        for (int style = 0; style < NcLexer::kStyleCount; ++style)
            out[style] = lexer.defaultColor(style);
        return out;
    }();
    return colours;
}

// What a line's bytes look like on the screen: a control character takes a blank's place.
QString shown(const char* bytes, std::size_t size) {
    // Replacing character for character keeps the length, so the caret's column still fits the
    // text shown.
    QString text = QString::fromUtf8(bytes, static_cast<qsizetype>(size));
    for (QChar& c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = QChar(' ');
    }
    return text;
}

}  // namespace

LargeProgramLines::LargeProgramLines(QWidget* parent)
    : QAbstractScrollArea(parent), font_(NcLexer::editor_font()) {
    setObjectName("LargeProgramLines");
    const QFontMetrics metrics(font_);
    // Both measures are used as divisors, hence at least 1 whatever the font reports.
    row_height_ = std::max(1, metrics.lineSpacing());
    char_width_ = std::max(1, metrics.horizontalAdvance(QChar('9')));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    verticalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setStyleSheet(
        QString("QScrollBar:vertical { width: %1px; background-color: %2; margin: 0; }"
                "QScrollBar::handle:vertical { background-color: %3; border: 2px solid %2;"
                " border-radius: 12px; min-height: 90px; }"
                "QScrollBar::add-line, QScrollBar::sub-line { height: 0; border: none; }"
                "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
            .arg(kBigScrollBarWidth)
            .arg(kPanelColour)
            .arg(kButtonBorderColour));
    viewport()->setCursor(Qt::ArrowCursor);
    // A finger pans and flicks the lines; a tap puts the caret.
    QScroller::grabGesture(viewport(), QScroller::TouchGesture);
}

void LargeProgramLines::set_program(LargeProgram* program) {
    program_ = program;
    // No program has -1 lines, so the refresh() below sets range and margin even for an empty one.
    known_count_ = -1;
    // Taking over the caret keeps refresh() from seeing a move and scrolling away from the top.
    known_caret_ = program ? program->caret().line : 0;
    known_lock_ = false;
    marker_line_ = 0;
    margin_digits_ = 0;
    verticalScrollBar()->setValue(0);
    refresh();
    viewport()->update();
}

void LargeProgramLines::refresh() {
    if (!program_) return;
    const int count = program_->line_count();
    if (count != known_count_) {
        // The range is brought up to date before the caret is followed further down: the scroll
        // bar clamps its value, and a caret in newly added lines could not be reached with the old
        // range.
        known_count_ = count;
        update_scroll_range();
        margin_digits_ = std::max(kMinNumberDigits, decimal_digits(count));
        viewport()->update();
    }
    const int caret = program_->caret().line;
    const bool lock = program_->transfer_locked();
    if (caret == known_caret_ && lock == known_lock_) return;
    const bool moved = caret != known_caret_;
    known_caret_ = caret;
    known_lock_ = lock;
    // As in the editor: while the core holds the program for a send, the line it last put the
    // caret on is the line being sent.
    marker_line_ = lock ? caret : 0;
    // A change of the lock alone does not scroll, so a place the operator has panned to is kept.
    if (moved) keep_in_view(caret);
    viewport()->update();
}

int LargeProgramLines::first_shown_line() const {
    return verticalScrollBar()->value() + 1;
}

// Rounded up to take in a row cut off at the bottom: 605 pixels with rows of 20 give 31 rows to
// paint, while full_rows() gives 30.
int LargeProgramLines::rows() const {
    return (viewport()->height() + row_height_ - 1) / row_height_;
}

int LargeProgramLines::full_rows() const {
    return std::max(1, viewport()->height() / row_height_);
}

int LargeProgramLines::line_at(QPoint point) const {
    if (!program_ || point.y() < 0) return 0;
    // Added up in long long, since a line number near the top of int plus the row would overflow.
    const long long n = static_cast<long long>(first_shown_line()) + point.y() / row_height_;
    return n <= program_->line_count() ? static_cast<int>(n) : 0;
}

void LargeProgramLines::go_to_line(int n) {
    if (!program_) return;
    known_count_ = program_->line_count();
    update_scroll_range();
    const int line = std::clamp(n, 1, std::max(1, known_count_));
    program_->set_caret({line, 0});
    // Noted here so that the next refresh() does not take this for a new move and scroll again.
    known_caret_ = line;
    verticalScrollBar()->setValue(line - 1 - full_rows() / 2);
    viewport()->update();
}

void LargeProgramLines::keep_in_view(int n) {
    const int full = full_rows();
    // The limit keeps the upper and lower zones from overlapping in a low view: 5 full rows leave
    // a slop of 2, a single row leaves 0.
    const int slop = std::min(kCaretSlopLines, (full - 1) / 2);
    const int top = first_shown_line();
    QScrollBar* bar = verticalScrollBar();
    if (n < top + slop)
        bar->setValue(n - slop - 1);
    else if (n > top + full - 1 - slop)
        bar->setValue(n - full + slop);
}

void LargeProgramLines::update_scroll_range() {
    const int count = std::max(0, known_count_);
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(full_rows());
    bar->setRange(0, std::max(0, count - full_rows()));
}

int LargeProgramLines::number_margin_width() const {
    // One character more than the digits leaves room beside the number; half of it is the gap on
    // the right when painting.
    return char_width_ * (std::max(kMinNumberDigits, margin_digits_) + 1);
}

void LargeProgramLines::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QRect area = viewport()->rect();
    painter.fillRect(area, kPaper);
    const int margin = number_margin_width();
    const int text_left = margin + kMarkerMarginWidth;
    painter.fillRect(QRect(0, 0, text_left, area.height()), kMarginPaper);
    if (!program_) return;

    painter.setFont(font_);
    const QFontMetrics metrics(font_);
    const int count = program_->line_count();
    const int first = first_shown_line();
    const int last =
        static_cast<int>(std::min<long long>(count, static_cast<long long>(first) + rows() - 1));
    const TextPosition caret = program_->caret();
    const int text_x = text_left + kTextIndent;
    // At least one column, because in a very narrow view the difference is negative and would
    // become a huge size in the cast.
    const auto columns =
        static_cast<std::size_t>(std::max(1, (area.width() - text_x) / char_width_ + 1));
    // UTF-8 takes up to four bytes a character.
    const std::size_t painted_bytes = std::min(kMaxPaintedBytes, columns * 4);
    const auto& colours = style_colours();
    std::vector<char> styles;

    // Only the rows in view are read and styled, whatever the length of the program.
    for (int n = first; n <= last; ++n) {
        const int y = (n - first) * row_height_;
        const QRect text_row(text_left, y, area.width() - text_left, row_height_);
        // The line being sent takes precedence over the caret's tint. A marker of 0 matches no
        // row.
        if (n == marker_line_)
            painter.fillRect(text_row, kSendLinePaper);
        else if (n == caret.line) {
            painter.fillRect(text_row, kCaretLinePaper);
            painter.fillRect(text_row.x(), text_row.y(), text_row.width(), kCaretRingWidth,
                             kCaretLineRing);
            // bottom() is the row's last pixel, hence the + 1: a row from 40 to 59 gets its lower
            // bar on 58 and 59.
            painter.fillRect(text_row.x(), text_row.bottom() - kCaretRingWidth + 1,
                             text_row.width(), kCaretRingWidth, kCaretLineRing);
        }

        painter.setPen(kMarginInk);
        painter.drawText(QRect(0, y, margin - char_width_ / 2, row_height_),
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(n));
        if (n == marker_line_) {
            const int mid = y + row_height_ / 2;
            const int half = std::min(row_height_ / 2 - 2, 9);
            const QPolygon arrow({QPoint(margin + 5, mid - half), QPoint(margin + 21, mid),
                                  QPoint(margin + 5, mid + half)});
            painter.setBrush(kSendArrowFill);
            painter.setPen(kSendArrowOutline);
            painter.drawPolygon(arrow);
        }

        std::string line = program_->line(n);
        // Cut before styling, so an overlong line costs no more than its visible part; the style
        // buffer then holds one entry for each byte left.
        if (line.size() > painted_bytes) line.resize(painted_bytes);
        styles.resize(line.size());
        NcLexer::style_line(line, styles.data());
        const int baseline = y + (row_height_ - metrics.height()) / 2 + metrics.ascent();
        int x = text_x;
        int caret_x = text_x;
        int column = 0;
        // Each pass draws one run of equal style and stops at the right edge. caret_x starts at
        // the text's left edge, which serves column 0 and an empty line.
        for (std::size_t begin = 0; begin < line.size() && x < area.width();) {
            std::size_t end = begin + 1;
            while (end < line.size() && styles[end] == styles[begin])
                ++end;
            const QString piece = shown(line.data() + begin, end - begin);
            if (n == caret.line && column < caret.column) {
                // Each run reached before the caret moves caret_x on. With the caret at column 4
                // and a first run of 3 characters, that run puts it at its end and the next one a
                // character farther; a caret past the drawn text stays at its end.
                const int before = std::min<int>(caret.column - column, piece.size());
                caret_x = x + metrics.horizontalAdvance(piece.left(before));
            }
            column += static_cast<int>(piece.size());
            painter.setPen(colours[static_cast<std::size_t>(styles[begin])]);
            painter.drawText(x, baseline, piece);
            x += metrics.horizontalAdvance(piece);
            begin = end;
        }
        if (n == caret.line)
            painter.fillRect(QRect(caret_x, y + 2, kCaretWidth, row_height_ - 4), kCaretInk);
    }
}

void LargeProgramLines::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The height decides how many full rows fit, and with them the page step and the last scroll
    // position.
    update_scroll_range();
}

void LargeProgramLines::mousePressEvent(QMouseEvent* event) {
    press_at_ = event->position().toPoint();
    panned_since_press_ = false;
    event->accept();
}

void LargeProgramLines::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // A scroll between press and release means other lines may lie under the finger, so the
    // release is no tap.
    if (event->button() != Qt::LeftButton || panned_since_press_ || !program_) return;
    const QPoint at = event->position().toPoint();
    if ((at - press_at_).manhattanLength() > kTapSlop) return;
    const int n = line_at(at);
    if (n == 0) return;
    program_->set_caret({n, 0});
    // Keeps refresh() from scrolling the tapped line away from under the finger when it lies near
    // an edge.
    known_caret_ = n;
    viewport()->update();
    // Sent last, so a listener finds the caret already on the line.
    emit line_tapped(n);
}

bool LargeProgramLines::viewportEvent(QEvent* event) {
    // QScroller moves the content in pixels, the scroll bar counts lines.
    if (event->type() == QEvent::ScrollPrepare) {
        auto* prepare = static_cast<QScrollPrepareEvent*>(event);
        const auto height = static_cast<qreal>(row_height_);
        prepare->setViewportSize(viewport()->size());
        // Zero width allows no sideways movement. With rows of 20 pixels, value 100 is reported as
        // position 2000.
        prepare->setContentPosRange(QRectF(0, 0, 0, verticalScrollBar()->maximum() * height));
        prepare->setContentPos(QPointF(0, verticalScrollBar()->value() * height));
        // QScroller starts no scroll unless this event is accepted.
        prepare->accept();
        return true;
    }
    if (event->type() == QEvent::Scroll) {
        auto* scroll = static_cast<QScrollEvent*>(event);
        // Rounded to the nearest line: position 2013 with rows of 20 gives 101.
        verticalScrollBar()->setValue(qRound(scroll->contentPos().y() / row_height_));
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void LargeProgramLines::scrollContentsBy(int, int) {
    // Qt calls this whenever the bar's value changes, so a jump made by the view itself during a
    // press also rules out a tap.
    panned_since_press_ = true;
    viewport()->update();
}

}  // namespace perfora
