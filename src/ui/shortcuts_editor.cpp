/*
 * Shows the directory shortcuts as a two-column grid with a description and a path field above it,
 * and passes the operator's actions on to the shared DirectoryShortcuts object. That object holds
 * the rows, the selected row and the text of both fields; its subscription calls refresh(), which
 * redraws the widgets from it. Typing goes the other way, straight into the object's fields, and
 * refreshing_ keeps the redraw from being taken for typing. The widgets must exist before the
 * signals are connected, since the buttons are then found by object name.
 */
#include "ui/shortcuts_editor.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScroller>
#include <QTableWidget>
#include <QToolButton>

#include "config/directory_shortcuts.h"
#include "ui/touch_style.h"
#include "ui/widget_text.h"

namespace perfora {
// Builds the widgets, connects them, and subscribes and draws once at the end. The editor starts
// hidden and has to be shown by its owner.
ShortcutsEditor::ShortcutsEditor(DirectoryShortcuts& shortcuts, QWidget* parent)
    : QFrame(parent), shortcuts_(shortcuts) {
    setObjectName("ShortcutsLayout");
    setAttribute(Qt::WA_StyledBackground);
    resize(593, 400);
    setStyleSheet(
        "QFrame#ShortcutsLayout { background-color: #2f4a63; border: 2px solid #7fa3c8;"
        " border-radius: 8px; }"
        "QLabel { color: white; font-size: 13pt; }"
        "QLineEdit, QTableWidget { font-size: 13pt; }"
        "QPushButton { font-size: 12pt; font-weight: bold; background-color: #3d5a78;"
        " color: white; border: 1px solid white; border-radius: 6px; }");

    // The fields and the buttons above the grid: while the keyboard is up for the
    // description they stand above it, the grid may go under it.
    auto* heading = new QLabel("These Directories show in the Shortcut Dropdown", this);
    heading->setGeometry(16, 8, 561, 28);

    grid_ = new QTableWidget(0, 2, this);
    grid_->setObjectName("DirectoryGrid");
    // The grid ends at x = 539 and the arrow buttons begin at 545, so widening it would run under
    // them. Its bottom, 389, stays within the editor's height of 400.
    grid_->setGeometry(16, 238, 523, 151);
    grid_->setHorizontalHeaderLabels({"Description", "Link to Path"});
    grid_->setColumnWidth(0, 200);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The cells cannot be typed into; a row's text changes through the two fields and the
    // shortcuts object, so the grid never holds an edit the object does not know.
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->hide();
    // Rows a finger can hit; a finger pans the grid as well as the scroll bars move it.
    // (The grid line takes a pixel of each row.)
    grid_->verticalHeader()->setMinimumSectionSize(kFingerRow + 4);
    grid_->verticalHeader()->setDefaultSectionSize(kFingerRow + 4);
    grid_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    QScroller::grabGesture(grid_->viewport(), QScroller::TouchGesture);
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // The path takes the rest of the grid's width (not 400, which ran past the grid's edge),
    // shortened in its middle, so no scroll bar takes a row's room at the bottom.
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->setTextElideMode(Qt::ElideMiddle);

    up_ = new QToolButton(this);
    up_->setObjectName("UpButton");
    up_->setArrowType(Qt::UpArrow);
    up_->setGeometry(545, 256, kFingerRow, kFingerRow);
    down_ = new QToolButton(this);
    down_->setObjectName("DownButton");
    down_->setArrowType(Qt::DownArrow);
    down_->setGeometry(545, 326, kFingerRow, kFingerRow);

    int x = 16;
    // The first entry spells out std::pair, which gives the bare braces after it their type. The
    // buttons start at 16, 128, 240, 352 and 464, and the last ends at 564 of the 593 px. The
    // names are what button() searches for, and the one labelled Close is named CancelButton.
    for (const auto& [name, text] : {std::pair{"AddButton", "Add"},
                                     {"EditShortcutsButton", "Edit"},
                                     {"RemoveButton", "Remove"},
                                     {"SaveShortcutsButton", "Save"},
                                     {"CancelButton", "Close"}}) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setGeometry(x, 180, 100, kBoxButtonHeight);
        x += 112;
    }
    auto* description_label = new QLabel("Description:", this);
    description_label->setGeometry(16, 40, 150, 30);
    description_ = new QLineEdit(this);
    description_->setObjectName("ShortcutDescriptionEdit");
    description_->setGeometry(16, 70, 215, kFingerRow);
    auto* path_label = new QLabel("Path:", this);
    path_label->setGeometry(16, 124, 60, kFingerRow);
    path_ = new QLineEdit(this);
    path_->setObjectName("ShortcutPathEdit");
    path_->setGeometry(76, 124, 363, kFingerRow);
    auto* browse = new QPushButton("Browse...", this);
    browse->setObjectName("NewDirButton");
    browse->setGeometry(449, 122, 120, kBoxButtonHeight);

    // cellClicked comes from the operator's tap and not from selectRow(), so refresh() can set the
    // selection without calling back into select_row().
    connect(grid_, &QTableWidget::cellClicked, this,
            [this](int row, int) { shortcuts_.select_row(row); });
    // textChanged also fires for the setText() in refresh(), hence the guard here and on the path
    // field.
    connect(description_, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!refreshing_) shortcuts_.description_field = t.toStdString();
    });
    connect(path_, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!refreshing_) shortcuts_.path_field = t.toStdString();
    });
    // Edit, Remove and the arrows carry no row of their own: they act on the row the shortcuts
    // object holds as selected, set by the last tap or by the object itself.
    connect(button("EditShortcutsButton"), &QPushButton::clicked, this,
            [this] { shortcuts_.edit_row(); });
    connect(button("RemoveButton"), &QPushButton::clicked, this,
            [this] { shortcuts_.remove_row(); });
    connect(up_, &QToolButton::clicked, this, [this] { shortcuts_.move_row_up(); });
    connect(down_, &QToolButton::clicked, this, [this] { shortcuts_.move_row_down(); });
    shortcuts_.subscribe([this] { refresh(); });
    refresh();
    hide();
}

// Gives null for a name no push button has. The arrows are tool buttons, so they are not found
// here and are reached through up_ and down_.
QPushButton* ShortcutsEditor::button(const char* name) const {
    return findChild<QPushButton*>(name);
}

// Redraws the whole grid, the selection and both fields from the shortcuts object, with
// refreshing_ set for the whole time.
void ShortcutsEditor::refresh() {
    refreshing_ = true;
    const auto& rows = shortcuts_.grid();
    // Going from three rows to two drops the last row with its items. In the rows that stay,
    // setItem() takes ownership of the new item and deletes the one it replaces.
    grid_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const auto& row = rows[static_cast<std::size_t>(r)];
        grid_->setItem(r, 0, new QTableWidgetItem(qs(row.description)));
        grid_->setItem(r, 1, new QTableWidgetItem(qs(row.path)));
    }
    // A negative row means none is selected. The selection is set after the rows are filled, so
    // that a row just added can already be selected.
    if (shortcuts_.selected_row() >= 0) {
        grid_->selectRow(shortcuts_.selected_row());
    } else {
        grid_->clearSelection();
    }
    // Equal text is left alone, because setText() would throw the cursor to the end while the
    // operator is typing.
    if (description_->text() != qs(shortcuts_.description_field)) {
        description_->setText(qs(shortcuts_.description_field));
    }
    if (path_->text() != qs(shortcuts_.path_field)) path_->setText(qs(shortcuts_.path_field));
    refreshing_ = false;
}

}  // namespace perfora
