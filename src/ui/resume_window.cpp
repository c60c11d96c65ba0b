/*
 * Asks where to resume a stopped transfer, showing the lines around the stop as rows to choose
 * from. open() fills the window from a stop record and picks the first row; a tap picks another,
 * and the confirm button names the line it would resume at. The rows and lines_ are filled and
 * cleared together, so a row's number serves as the index of its line. Confirming closes the
 * window first and then hands the line number to the terminal's transfers.
 */
#include "ui/resume_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScroller>
#include <QVBoxLayout>

#include "terminal/terminal.h"
#include "ui/touch_style.h"
#include "ui/widget_text.h"

namespace perfora {
namespace {

// Read at a metre from the machine's panel, where the operator compares the rows with the
// block on the control's screen.
constexpr int kQuestionPixels = 26;
constexpr int kAdvicePixels = 21;
constexpr int kLinePixels = 24;
constexpr int kLineRowHeight = 60;
constexpr int kButtonPixels = 22;
constexpr int kButtonHeight = 60;
constexpr int kButtonWidth = 150;

QPushButton* window_button(const char* name, QWidget* parent) {
    return overlay_button(name, kButtonPixels, {kButtonWidth, kButtonHeight}, parent);
}

}  // namespace

// Builds the window empty and hidden. The confirm button gets no text here, since pick() writes it
// with the line number.
ResumeWindow::ResumeWindow(Terminal& terminal, QWidget* parent)
    : BarOverlay(parent), terminal_(terminal) {
    setObjectName("ResumeWindow");
    // The markers are filled in the order of the arg() calls: %1 to %3, then the row height as %4,
    // then %5 to %7.
    setStyleSheet(QString("#ResumeWindow { background: %1; border-bottom: 2px solid %3; }"
                          "QLabel { color: white; }"
                          "QListWidget { background: %2; color: white; border: 2px solid %3; }"
                          "QListWidget::item { min-height: %4px; padding: 0 6px;"
                          " border-bottom: 1px solid %3; }"
                          "QListWidget::item:selected { background: %5; color: white; }"
                          "QPushButton { background: %6; color: white; border: 2px solid %3;"
                          " border-radius: 6px; padding: 0 18px; }"
                          "QPushButton:pressed { background: #5f86ad; }"
                          "QPushButton#ResumeConfirmButton { border: 4px solid %7; }")
                      .arg(kGroundColour, kPanelColour, kButtonBorderColour)
                      .arg(kLineRowHeight)
                      .arg(kSelectionColour, kButtonColour, kDefaultMarkColour) +
                  finger_scroll_bar_style());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(6);
    question_label_ = new QLabel(this);
    question_label_->setObjectName("ResumeQuestionLabel");
    question_label_->setFont(pixel_font(kQuestionPixels, true));
    question_label_->setWordWrap(true);
    layout->addWidget(question_label_);
    // Unlike the question, the advice does not depend on the stop, so it is set once.
    advice_label_ = new QLabel(qs(resume_advice()), this);
    advice_label_->setObjectName("ResumeAdviceLabel");
    advice_label_->setFont(pixel_font(kAdvicePixels));
    advice_label_->setWordWrap(true);
    layout->addWidget(advice_label_);

    list_ = new QListWidget(this);
    list_->setObjectName("ResumeLineList");
    QFont mono("Courier New");
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(kLinePixels);
    list_->setFont(mono);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setTextElideMode(Qt::ElideRight);
    // A finger's drag scrolls the rows; a plain tap still arrives as itemClicked and picks one.
    QScroller::grabGesture(list_->viewport(), QScroller::LeftMouseButtonGesture);
    layout->addWidget(list_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_button_ = window_button("ResumeCancelButton", this);
    cancel_button_->setText("Cancel");
    buttons->addWidget(cancel_button_);
    confirm_button_ = window_button("ResumeConfirmButton", this);
    buttons->addWidget(confirm_button_);
    layout->addLayout(buttons);

    connect(list_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { pick(list_->row(item)); });
    connect(cancel_button_, &QPushButton::clicked, this, [this] { close_window(); });
    connect(confirm_button_, &QPushButton::clicked, this, [this] { confirm(); });

    fit_to_parent();
    hide();
}

// Can be called again for another stop: the rows of the one before are cleared first.
void ResumeWindow::open(const StopRecord& stop) {
    lines_ = resume_lines(stop);
    question_label_->setText(qs(resume_question(stop)));
    list_->clear();
    // The numbers right-aligned in a column of their own, so that the rows read down the
    // screen as the control lists its blocks.
    const int digits = static_cast<int>(std::to_string(stop.cut_line).size());
    for (const NumberedLine& line : lines_) {
        auto* item = new QListWidgetItem(
            QString::number(line.line).rightJustified(digits, ' ') + "  " + qs(line.text), list_);
        item->setSizeHint(QSize(0, kLineRowHeight));
    }
    // The first line is picked from the start, so the operator can confirm without a tap on the
    // list. With no lines this does nothing, and picked_line() then gives 0.
    pick(0);
    list_->scrollToTop();
    fit_to_parent();
    show();
    raise();
}

// Selects the row and renames the button in one step, so that the button tells which line
// confirm() will take. A row outside the lines changes nothing.
void ResumeWindow::pick(int row) {
    if (row < 0 || row >= static_cast<int>(lines_.size())) return;
    list_->setCurrentRow(row);
    confirm_button_->setText(
        QString("Resume at Line %1").arg(lines_[static_cast<std::size_t>(row)].line));
}

// 0 stands for no line: the list has no current row or it has been emptied.
int ResumeWindow::picked_line() const {
    const int row = list_->currentRow();
    if (row < 0 || row >= static_cast<int>(lines_.size())) return 0;
    return lines_[static_cast<std::size_t>(row)].line;
}

void ResumeWindow::confirm() {
    // Read before close_window(), which empties the rows and lines_; afterwards it would be 0 and
    // nothing would be resumed.
    const int line = picked_line();
    close_window();
    // The terminal reads the stop line again: one that went meanwhile sends nothing.
    if (line > 0) terminal_.transfers().resume_at(line);
}

// Cancel and confirm both end here. With the rows gone, nothing of this stop can be picked later.
void ResumeWindow::close_window() {
    hide();
    lines_.clear();
    list_->clear();
}

}  // namespace perfora
