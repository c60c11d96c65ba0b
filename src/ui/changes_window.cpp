/*
 * Shows the comparison of two program revisions as a list with a caption, a summary and buttons to
 * step between pairs. open() makes a ProgramChanges for the path, show_pair() runs one comparing
 * step on it, and the list model then turns its rows into text and colours as the view asks for
 * them. The window owns that object and the model only points to it, so the model must let go of
 * it before it is compared again, replaced or freed. A FileError while comparing ends as text in
 * the summary label.
 */
#include "ui/changes_window.h"

#include <QAbstractListModel>
#include <QBrush>
#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScroller>
#include <QVBoxLayout>

#include "terminal/program_changes.h"
#include "text/text_file.h"
#include "ui/touch_style.h"
#include "ui/widget_text.h"

namespace perfora {
namespace {

// Read at a metre from the machine's panel, as the resume question is.
constexpr int kCaptionPixels = 26;
constexpr int kSummaryPixels = 21;
constexpr int kLinePixels = 24;
constexpr int kRowHeight = 46;
constexpr int kButtonPixels = 22;
constexpr int kButtonHeight = 60;
constexpr int kButtonWidth = 150;
constexpr int kStepButtonWidth = 110;

// Light text on each ground at a contrast of 8 or more.
constexpr const char* kSameGround = "#26384a";
constexpr const char* kSameText = "#e4ebf2";
constexpr const char* kRemovedGround = "#6e2424";
constexpr const char* kAddedGround = "#1f5a33";
constexpr const char* kChangedText = "#ffffff";
constexpr const char* kHunkGround = "#1d2733";

QPushButton* window_button(const char* name, const QString& text, int width, QWidget* parent) {
    QPushButton* button = overlay_button(name, kButtonPixels, {width, kButtonHeight}, parent);
    button->setText(text);
    return button;
}

}  // namespace

// The rows of the comparison as a list, made as they are drawn: a program with every line
// changed is hundreds of thousands of rows.
class ChangeRowsModel : public QAbstractListModel {
  public:
    using QAbstractListModel::QAbstractListModel;

    // Points the model at `changes`, or empties the list for null. The object is not copied: it
    // must live, with its rows unchanged, until the next show(). The reset makes the view drop
    // what it knew of the former rows.
    void show(const ProgramChanges* changes) {
        beginResetModel();
        changes_ = changes;
        digits_ = 1;
        if (changes_ && !changes_->revisions().empty()) {
            std::size_t most = 0;
            for (const ChangeRow& row : changes_->rows())
                most = std::max({most, row.old_line, row.new_line});
            digits_ = static_cast<int>(std::to_string(most).size());
        }
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        // A list has no rows below a row, so a valid parent gets 0.
        return parent.isValid() || !changes_ ? 0 : static_cast<int>(changes_->rows().size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!changes_ || !index.isValid() || index.row() >= rowCount()) return {};
        const ChangeRow& row = changes_->rows()[static_cast<std::size_t>(index.row())];
        switch (role) {
            case Qt::DisplayRole:
                return text_of(row);
            case Qt::BackgroundRole:
                return QBrush(QColor(row.kind == ChangeRowKind::kRemoved ? kRemovedGround
                                     : row.kind == ChangeRowKind::kAdded ? kAddedGround
                                     : row.kind == ChangeRowKind::kHunk  ? kHunkGround
                                                                         : kSameGround));
            case Qt::ForegroundRole:
                return QBrush(QColor(row.kind == ChangeRowKind::kHunk   ? kDefaultMarkColour
                                     : row.kind == ChangeRowKind::kSame ? kSameText
                                                                        : kChangedText));
            case Qt::SizeHintRole:
                return QSize(0, kRowHeight);
            case Qt::AccessibleTextRole:
                // The words "removed" and "added" stand in for the sign and the ground, which a
                // screen reader does not convey; the line numbers are left out.
                return (row.kind == ChangeRowKind::kRemoved ? QString("removed: ")
                        : row.kind == ChangeRowKind::kAdded ? QString("added: ")
                                                            : QString()) +
                       QString::fromUtf8(row.text.data(), static_cast<int>(row.text.size()));
            default:
                return {};
        }
    }

  private:
    // The two line numbers in columns of their own, the sign, then the line.
    QString text_of(const ChangeRow& row) const {
        const QString text = QString::fromUtf8(row.text.data(), static_cast<int>(row.text.size()));
        // A hunk's heading goes out as it is, without number columns or a sign.
        if (row.kind == ChangeRowKind::kHunk) return text;
        const auto number = [this](std::size_t n) {
            // A number of 0 becomes blanks, so the columns stay in line. With three digits, old 0
            // and new 12 on an added row give three blanks, a blank, " 12", then " + " and the
            // text.
            return (n ? QString::number(n) : QString()).rightJustified(digits_, ' ');
        };
        const QChar sign = row.kind == ChangeRowKind::kRemoved ? '-'
                           : row.kind == ChangeRowKind::kAdded ? '+'
                                                               : ' ';
        return number(row.old_line) + ' ' + number(row.new_line) + ' ' + sign + ' ' + text;
    }

    // Not owned; the window frees it after calling show(nullptr).
    const ProgramChanges* changes_ = nullptr;
    int digits_ = 1;
};

ChangesWindow::ChangesWindow(QWidget* parent) : BarOverlay(parent) {
    setObjectName("ChangesWindow");
    // The ground is tied to the object name set above, so the labels and buttons inside do not
    // take it. The scroll bar's style is joined on after arg(), which therefore cannot replace
    // anything in it.
    setStyleSheet(QString("#ChangesWindow { background: %1; border-bottom: 2px solid %3; }"
                          "QLabel { color: white; }"
                          "QListView { background: %2; border: 2px solid %3; }"
                          "QPushButton { background: %4; color: white; border: 2px solid %3;"
                          " border-radius: 6px; padding: 0 18px; }"
                          "QPushButton:pressed { background: #5f86ad; }"
                          "QPushButton:disabled { background: #2a3d52; color: #c9d3dd;"
                          " border: 2px dashed #56728f; }"
                          "QPushButton#ChangesCloseButton { border: 4px solid %5; }")
                      .arg(kGroundColour, kPanelColour, kButtonBorderColour, kButtonColour,
                           kDefaultMarkColour) +
                  finger_scroll_bar_style());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(6);
    auto* top = new QHBoxLayout;
    auto* labels = new QVBoxLayout;
    caption_label_ = new QLabel(this);
    caption_label_->setObjectName("ChangesCaptionLabel");
    caption_label_->setFont(pixel_font(kCaptionPixels, true));
    caption_label_->setWordWrap(true);
    labels->addWidget(caption_label_);
    summary_label_ = new QLabel(this);
    summary_label_->setObjectName("ChangesSummaryLabel");
    summary_label_->setFont(pixel_font(kSummaryPixels));
    summary_label_->setWordWrap(true);
    labels->addWidget(summary_label_);
    // The stretch of 1 gives the labels all the width the buttons leave, and long names wrap
    // within it.
    top->addLayout(labels, 1);
    // The buttons beside the names, not under the rows: on the 480-pixel panel every row of
    // the list counts.
    older_button_ = window_button("ChangesOlderButton", "Older", kStepButtonWidth, this);
    top->addWidget(older_button_, 0, Qt::AlignTop);
    newer_button_ = window_button("ChangesNewerButton", "Newer", kStepButtonWidth, this);
    top->addWidget(newer_button_, 0, Qt::AlignTop);
    close_button_ = window_button("ChangesCloseButton", "Close", kButtonWidth, this);
    top->addWidget(close_button_, 0, Qt::AlignTop);
    layout->addLayout(top);

    rows_view_ = new QListView(this);
    rows_view_->setObjectName("ChangesRowsView");
    QFont mono("Courier New");
    // The number columns line up only in a fixed-width font, so the hint asks for one where
    // Courier New is not installed.
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(kLinePixels);
    rows_view_->setFont(mono);
    rows_view_->setFocusPolicy(Qt::NoFocus);
    rows_view_->setSelectionMode(QAbstractItemView::NoSelection);
    rows_view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Lets the view measure one row for all of them instead of asking for each. This holds only
    // while the model gives every row the same height.
    rows_view_->setUniformItemSizes(true);
    rows_view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    rows_view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // There is no sideways scrolling, so a line wider than the view ends in an ellipsis.
    rows_view_->setTextElideMode(Qt::ElideRight);
    // A drag with the left button held scrolls the rows too, not only a drag on the scroll bar.
    QScroller::grabGesture(rows_view_->viewport(), QScroller::LeftMouseButtonGesture);
    model_ = new ChangeRowsModel(rows_view_);
    rows_view_->setModel(model_);
    layout->addWidget(rows_view_, 1);

    connect(close_button_, &QPushButton::clicked, this, [this] { close_window(); });
    connect(older_button_, &QPushButton::clicked, this, [this] { show_older_pair(); });
    connect(newer_button_, &QPushButton::clicked, this, [this] { show_newer_pair(); });

    // `bottom_edge` cannot be set yet, so this covers the whole parent; open() fits the window
    // again before showing it.
    fit_to_parent();
    hide();
}

// Defined here because freeing `changes_` needs the full ProgramChanges, which the header only
// declares.
ChangesWindow::~ChangesWindow() = default;

bool ChangesWindow::has_revisions(const std::string& path) {
    // A pair takes two revisions; an empty path is answered without looking for any.
    return !path.empty() && program_revisions(path).size() >= 2;
}

// The new comparison is made beside the present one, so a path without pairs returns false and
// leaves the window as it was.
bool ChangesWindow::open(const std::string& path) {
    auto changes = std::make_unique<ProgramChanges>(path);
    if (!changes->has_pairs()) return false;
    // On an open() while the window already shows a program, the assignment below frees the object
    // the model points to.
    model_->show(nullptr);
    changes_ = std::move(changes);
    show_pair([](ProgramChanges& c) { c.open_first_pair(); });
    fit_to_parent();
    show();
    raise();
    return true;
}

// Needs `changes_` to be set. The list is emptied first because `compare` changes the rows the
// model would be reading, and it is filled again only when the comparison succeeds.
void ChangesWindow::show_pair(const std::function<void(ProgramChanges&)>& compare) {
    model_->show(nullptr);
    try {
        compare(*changes_);
        summary_label_->setText(qs(changes_->summary()));
        model_->show(changes_.get());
    } catch (const FileError& e) {
        // The rows of no pair rather than those of the pair before.
        summary_label_->setText(qs(e.what()));
    }
    // Reached after a failure as well, so the caption and the step buttons follow the state
    // `changes_` is in and not the pair shown before.
    caption_label_->setText(qs(changes_->pair_caption()));
    rows_view_->scrollToTop();
    older_button_->setEnabled(changes_->has_older_pair());
    newer_button_->setEnabled(changes_->has_newer_pair());
}

void ChangesWindow::show_older_pair() {
    // Nothing is held before the first open() or after close_window(), and a step then does
    // nothing.
    if (changes_) show_pair([](ProgramChanges& c) { c.compare_older_pair(); });
}

void ChangesWindow::show_newer_pair() {
    if (changes_) show_pair([](ProgramChanges& c) { c.compare_newer_pair(); });
}

void ChangesWindow::close_window() {
    hide();
    // Before the reset, which would leave the model pointing at a freed object.
    model_->show(nullptr);
    changes_.reset();
}

}  // namespace perfora
