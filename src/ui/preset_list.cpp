/*
 * Shows presets as a list of rows beside a scrolling description of the current one. The list
 * widget's current row is the sole record of the pick: picked() uses it as an index into presets_,
 * so rows and vector must keep the same order. A row change, by tap or through pick(), refreshes
 * the description and then emits picked_changed.
 */
#include "ui/preset_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QScroller>

#include "ui/touch_style.h"
#include "ui/widget_text.h"

namespace perfora {
namespace {

// Used for both the style sheet's minimum height and each item's size hint, which should stay in
// step.
constexpr int kRowHeight = 56;

}  // namespace

// Descriptions are joined with a blank line between them and none at the start: "A" and "B" give
// "A", an empty line, then "B".
QString preset_details_text(const ControlPreset& preset) {
    QString text;
    for (const std::string& line : describe_control_preset(preset)) {
        if (!text.isEmpty()) text += "\n\n";
        text += qs(line);
    }
    // A web address has no blank to wrap at: it may break after each slash instead.
    text.replace("/", QString("/") + QChar(0x200B));
    return text;
}

PresetList::PresetList(QWidget* parent) : QWidget(parent) {
    setObjectName("PresetList");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    list_ = new QListWidget(this);
    list_->setObjectName("PresetListView");
    QFont font = list_->font();
    font.setPointSize(12);
    list_->setFont(font);
    // A tap still selects a row, but the list does not take the keyboard focus from another field.
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setTextElideMode(Qt::ElideRight);
    QScroller::grabGesture(list_->viewport(), QScroller::LeftMouseButtonGesture);
    layout->addWidget(list_, 1);

    details_scroll_ = new QScrollArea(this);
    details_scroll_->setObjectName("PresetDetailsScroll");
    // The label follows the viewport's width, which its word wrap needs while the horizontal
    // scroll bar is off.
    details_scroll_->setWidgetResizable(true);
    details_scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    details_ = new QLabel;
    details_->setObjectName("PresetDetails");
    details_->setWordWrap(true);
    // Keeps Qt from reading preset text that happens to contain tags as rich text.
    details_->setTextFormat(Qt::PlainText);
    details_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    details_->setMargin(8);
    QFont detail_font = details_->font();
    detail_font.setPointSize(12);
    details_->setFont(detail_font);
    // The scroll area takes ownership of the label, which is why it was created without a parent.
    details_scroll_->setWidget(details_);
    QScroller::grabGesture(details_scroll_->viewport(), QScroller::LeftMouseButtonGesture);
    layout->addWidget(details_scroll_, 1);

    // Each arg() call fills the lowest markers still open: the first takes %1 and %2 together, the
    // next %3, the last %4. The calls must therefore stay in this order.
    setStyleSheet(QString("QListWidget#PresetListView { background: %1; color: white;"
                          " border: 2px solid %2; }"
                          "QListWidget#PresetListView::item { min-height: %3px; padding: 0 6px;"
                          " border-bottom: 1px solid %2; }"
                          "QListWidget#PresetListView::item:selected { background: %4;"
                          " color: white; }"
                          "QScrollArea#PresetDetailsScroll { background: %1;"
                          " border: 2px solid %2; }"
                          "QLabel#PresetDetails { background: %1; color: white; }")
                      .arg(kPanelColour, kButtonBorderColour)
                      .arg(kRowHeight)
                      .arg(kSelectionColour) +
                  finger_scroll_bar_style());

    // picked() reads the list's current row, which is already the new one when this signal
    // arrives, so the argument is not needed.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        const ControlPreset* p = picked();
        details_->setText(p ? preset_details_text(*p)
                            : QString("Tap a control to see its settings, how far they can be "
                                      "trusted and where they come from."));
        (void)row;
        // Sent after the description is updated, so a listener finds the two in agreement.
        emit picked_changed();
    });
}

// The vector is replaced before the rows, so a signal raised by clear() already finds the new
// presets. Pointers from an earlier picked() are invalid from here on.
void PresetList::set_presets(std::vector<ControlPreset> presets) {
    presets_ = std::move(presets);
    list_->clear();
    for (const ControlPreset& p : presets_) {
        // The grade on a line of its own: a long name is cut, its grade never.
        auto* item = new QListWidgetItem(qs(p.name + "\n" + "grade: " + p.grade), list_);
        // The height is what matters here; the view stretches rows to its own width.
        item->setSizeHint(QSize(0, kRowHeight));
    }
    list_->setCurrentRow(-1);
    // Set directly because currentRowChanged does not fire when the row was -1 already, as on the
    // first fill; it also puts in the message for an empty list.
    details_->setText(presets_.empty()
                          ? QString("No presets found: control-presets.ini is not installed.")
                          : QString("Tap a control to see its settings, how far they can be "
                                    "trusted and where they come from."));
}

// With five rows, 0 to 4 pick a row, while 5 or -1 clears the pick.
void PresetList::pick(int row) {
    list_->setCurrentRow(row >= 0 && row < list_->count() ? row : -1);
}

// The pointer leads into presets_ and holds until the next set_presets. Checking against the
// vector's size, not the row count, covers the moment when the vector is new and the rows are
// still the old ones.
const ControlPreset* PresetList::picked() const {
    const int row = list_->currentRow();
    if (row < 0 || row >= static_cast<int>(presets_.size())) return nullptr;
    return &presets_[static_cast<std::size_t>(row)];
}

}  // namespace perfora
