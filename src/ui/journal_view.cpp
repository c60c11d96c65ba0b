/*
 * Reads the transfer journal into memory and shows it as a filtered list, with a second page for
 * the full text of one record. Data runs one way: reload() fills records_ and the format box,
 * apply_filters() copies the matching records into shown_ and builds one row for each, and
 * show_record() turns an entry of shown_ into text. Row numbers and indexes of shown_ must
 * therefore stay in step. Both filter boxes lead back to apply_filters(), which works on the
 * records already read and does not touch the disk.
 */
#include "ui/journal_view.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "serial/send_progress.h"
#include "text/path_util.h"
#include "ui/touch_style.h"

namespace perfora {
namespace {

// The size is passed along, so a zero byte inside the text does not end it early.
QString qs(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A journal is anybody's file: line ends and control bytes in it must not break a row.
std::string one_line(std::string_view text) {
    std::string out;
    // Bytes are compared as unsigned: where char is signed, the bytes of a multi-byte UTF-8
    // character are negative and would each turn into a blank.
    for (const char c : text)
        out.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c);
    return out;
}

// The order is tied to JournalResultKind, shifted by one for "All Results": "Port Lost" is entry 3
// and kPortLost is 2. A new kind needs its label at the matching place.
constexpr const char* kResultLabels[] = {"All Results", "Finished", "Cancelled", "Port Lost",
                                         "Errors"};

}  // namespace

// The tests run in order and the first hit decides. "Cancelled" may stand anywhere in the text,
// the other two must begin it, and whatever is left, an empty result included, counts as an error.
JournalResultKind journal_result_kind(const std::string& result) {
    if (result.starts_with("Finished")) return JournalResultKind::kFinished;
    if (result.find("Cancelled") != std::string::npos) return JournalResultKind::kCancelled;
    if (result.starts_with("Serial Port Lost")) return JournalResultKind::kPortLost;
    return JournalResultKind::kError;
}

// Each value goes through one_line(), so a line break inside a value cannot pass for a further
// field. Fields that may be absent are left out, except the file, which shows "-".
std::string journal_record_text(const JournalRecord& r) {
    std::string text;
    const auto field = [&](const char* name, const std::string& value) {
        text += std::string(name) + ": " + one_line(value) + "\n";
    };
    field("Result", r.result + (r.ended_by_silence ? " (ended by silence)" : ""));
    field("Direction", r.direction);
    field("Format", r.format);
    field("Port", r.port);
    field("Started", r.start_time);
    field("Ended", r.end_time);
    field("Duration", format_duration(r.duration_ms / 1000));
    field("File", r.file.empty() ? "-" : r.file);
    if (!r.file_state.empty()) field("File state", r.file_state);
    // The file's hash is shown only together with a known size.
    if (r.file_size) {
        field("File size", std::to_string(*r.file_size) + " bytes");
        field("File SHA-256", r.file_sha256);
    }
    field("Wire SHA-256", r.wire_sha256);
    field("Lines", std::to_string(r.lines));
    field("Bytes", std::to_string(r.bytes));
    // The operator must know the stop line was set back by a guess, not by the port's count.
    if (r.delivery_not_known) field("Delivery", "not known: bytes still queued counted as lost");
    if (r.start_line > 0) {
        field("Start line", std::to_string(r.start_line));
        field("Stop line", std::to_string(r.stop_line));
    }
    field("Holds", std::to_string(r.holds) + ", " + format_duration(r.held_ms / 1000));
    return text;
}

JournalView::JournalView(const std::string& user_data_folder, QWidget* parent)
    : QDialog(parent), folder_(user_data_folder) {
    setObjectName("JournalView");
    setWindowTitle("Journal");
    // The widgets must exist before reload(), which fills the format box and the list.
    create_widgets();
    reload();
}

// The style sheet's arg() calls fill the lowest number still open, so their order follows %1 to %5
// and not the places in the text, where %4 comes before %2. They bind to the QString alone;
// dialog_style() is joined on afterwards and its text is not searched for markers.
void JournalView::create_widgets() {
    // Light text on the window's dark ground, as the rest of the window, so that a marked
    // row (a transfer that did not finish) stands out from across the shop; the buttons are
    // the boxes' own.
    setStyleSheet(dialog_style() +
                  QString("QDialog#JournalView { background-color: %1; }"
                          "QLabel, QComboBox, QListWidget, QPlainTextEdit, QPushButton "
                          "{ font-size: 20px; }"
                          "QLabel { color: white; }"
                          "QListWidget, QPlainTextEdit { background-color: %4; color: white; }"
                          "QListWidget::item { min-height: %2px; padding: 6px; "
                          "border-bottom: 1px solid %3; }"
                          "QListWidget::item:selected { background-color: %5; }")
                      .arg(kGroundColour)
                      .arg(kFingerRow + 20)
                      .arg(kButtonBorderColour)
                      .arg(kPanelColour)
                      .arg(kButtonColour));
    auto* outer = new QVBoxLayout(this);
    pages_ = new QStackedWidget(this);
    outer->addWidget(pages_);

    auto* list_page = new QWidget(pages_);
    auto* list_layout = new QVBoxLayout(list_page);
    auto* filters = new QHBoxLayout;
    format_filter_ = new QComboBox(list_page);
    format_filter_->setObjectName("JournalFormatFilter");
    result_filter_ = new QComboBox(list_page);
    result_filter_->setObjectName("JournalResultFilter");
    for (const char* label : kResultLabels)
        result_filter_->addItem(label);
    auto* close = new QPushButton("Close", list_page);
    close->setObjectName("CloseButton");
    for (QWidget* w : {static_cast<QWidget*>(format_filter_),
                       static_cast<QWidget*>(result_filter_), static_cast<QWidget*>(close)}) {
        w->setMinimumHeight(kBoxButtonHeight);
    }
    close->setMinimumWidth(kBoxButtonWidth);
    filters->addWidget(format_filter_, 1);
    filters->addWidget(result_filter_, 1);
    filters->addWidget(close);
    list_layout->addLayout(filters);
    list_ = new QListWidget(list_page);
    list_->setObjectName("JournalList");
    list_->setWordWrap(true);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->verticalScrollBar()->setStyleSheet(
        QString("QScrollBar:vertical { width: %1px; }").arg(kFingerScrollBar));
    list_layout->addWidget(list_, 1);
    empty_label_ = new QLabel("No transfers recorded", list_page);
    empty_label_->setAlignment(Qt::AlignCenter);
    list_layout->addWidget(empty_label_);
    pages_->addWidget(list_page);

    auto* detail_page = new QWidget(pages_);
    auto* detail_layout = new QVBoxLayout(detail_page);
    detail_ = new QPlainTextEdit(detail_page);
    detail_->setObjectName("JournalDetail");
    detail_->setReadOnly(true);
    detail_layout->addWidget(detail_, 1);
    back_button_ = new QPushButton("Back", detail_page);
    back_button_->setObjectName("BackButton");
    back_button_->setMinimumSize(kBoxButtonWidth, kBoxButtonHeight);
    detail_layout->addWidget(back_button_, 0, Qt::AlignRight);
    pages_->addWidget(detail_page);

    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(back_button_, &QPushButton::clicked, this, &JournalView::show_list);
    // Rows are added in the order of shown_ and the list is not sorted, so the row number serves
    // as the index there.
    connect(list_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { show_record(list_->row(item)); });
    // Connected last: adding the first label above already changed the result box's index, and
    // apply_filters() would then have run before the list existed.
    connect(format_filter_, &QComboBox::currentIndexChanged, this, &JournalView::apply_filters);
    connect(result_filter_, &QComboBox::currentIndexChanged, this, &JournalView::apply_filters);
}

void JournalView::reload() {
    records_ = TransferJournal(folder_).read_all();
    // The set gives each format once and in order. The names are stored as one_line() leaves them,
    // the same form apply_filters() compares with.
    std::set<std::string> formats;
    for (const auto& r : records_)
        formats.insert(one_line(r.format));
    // The choice is remembered by name, since its index may shift when formats come or go; empty
    // stands for "All Formats".
    const QString chosen = format_filter_->currentIndex() > 0 ? format_filter_->currentText() : "";
    {
        // Clearing and refilling the box changes its index, and each change would run
        // apply_filters() on a half-filled box. The blocker ends with this block, and the filters
        // then run once.
        const QSignalBlocker quiet(format_filter_);
        format_filter_->clear();
        format_filter_->addItem("All Formats");
        for (const auto& name : formats)
            format_filter_->addItem(qs(name));
        // findText() gives -1 when the chosen format is no longer in the journal; the box then
        // falls back to "All Formats".
        const int again = chosen.isEmpty() ? 0 : format_filter_->findText(chosen);
        format_filter_->setCurrentIndex(std::max(again, 0));
    }
    apply_filters();
}

void JournalView::apply_filters() {
    const int format_index = format_filter_->currentIndex();
    const std::string format = format_filter_->currentText().toStdString();
    const int result_index = result_filter_->currentIndex();
    shown_.clear();
    std::size_t matching = 0;
    // records_ is oldest first, so walking it backwards gives the newest first, and the row limit
    // drops the oldest.
    for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
        if (format_index > 0 && one_line(it->format) != format) continue;
        // Index 0 lets every result through; otherwise the index less one is the kind, so "Errors"
        // at 4 compares with kError, 3.
        if (result_index > 0 &&
            static_cast<int>(journal_result_kind(it->result)) != result_index - 1) {
            continue;
        }
        // Counting goes on past the row limit for the note's sake: with 1200 matches, 1000 rows
        // are shown and the note reads "The newest 1000 of 1200".
        ++matching;
        if (shown_.size() < static_cast<std::size_t>(kMostRows)) shown_.push_back(*it);
    }
    list_->clear();
    for (const auto& r : shown_) {
        const std::string when = r.start_time.substr(0, 10) + "  " + r.start_time.substr(11, 8);
        const std::string file = r.file.empty() ? "(editor)" : name_part(r.file);
        const std::string first = when + "   " + r.direction + "   " + r.format + "   " + file;
        const std::string second = r.result + "   " + std::to_string(r.lines) + " lines   " +
                                   format_duration(r.duration_ms / 1000);
        // The halves are cleaned separately, so the break put between them is the row's only one.
        // Naming list_ as parent appends the item.
        auto* item = new QListWidgetItem(qs(one_line(first) + "\n" + one_line(second)), list_);
        if (journal_result_kind(r.result) != JournalResultKind::kFinished) {
            item->setForeground(QColor(kDefaultMarkColour));
        }
    }
    if (shown_.empty()) {
        empty_label_->setText("No transfers recorded");
    } else if (matching > shown_.size()) {
        empty_label_->setText(QString("The newest %1 of %2").arg(shown_.size()).arg(matching));
    }
    empty_label_->setVisible(shown_.empty() || matching > shown_.size());
    // A detail page left open would show a record the new filters may have dropped.
    show_list();
}

void JournalView::show_record(int row) {
    // Checked here because the method is public and can be called with a row the filters have
    // since removed.
    if (row < 0 || row >= static_cast<int>(shown_.size())) return;
    detail_->setPlainText(qs(journal_record_text(shown_[static_cast<std::size_t>(row)])));
    // Page 1 is the detail page because create_widgets() adds it second; show_list() and
    // detail_visible() rely on the same order.
    pages_->setCurrentIndex(1);
}

void JournalView::show_list() {
    pages_->setCurrentIndex(0);
}

bool JournalView::detail_visible() const {
    return pages_->currentIndex() == 1;
}

}  // namespace perfora
