#include "ui/folder_picker.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScroller>
#include <QVBoxLayout>

#include "text/path_util.h"
#include "ui/images.h"
#include "ui/keyboard_window.h"
#include "ui/touch_style.h"

namespace perfora {
namespace {

constexpr int kMargin = 16;

// The part of the parent's window the picker takes: nearly all of it, so the rows are long
// and many, but never more than a comfortable reading width.
QSize picker_size(const QWidget* parent) {
    const QSize room = parent ? parent->window()->size() : QSize(768, 480);
    return {std::clamp(room.width() - 2 * kMargin, 300, 900),
            std::clamp(room.height() - 2 * kMargin, 300, 700)};
}

}  // namespace

FolderPicker::FolderPicker(const QString& start_folder, QWidget* parent) : QDialog(parent) {
    setObjectName("FolderPicker");
    setWindowTitle("Select Folder");
    setModal(true);
    setStyleSheet(dialog_style() +
                  "QLabel#PickerTitle { font-size: 18pt; font-weight: bold; }"
                  "QLabel#PathBar { color: #a8e0ff; font-size: 14pt; }");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->setSpacing(10);

    // Kiosk screens run without a window manager, so the picker names itself.
    auto* title = new QLabel("Select Folder", this);
    title->setObjectName("PickerTitle");
    layout->addWidget(title);

    auto* bar = new QHBoxLayout();
    bar->setSpacing(12);
    up_ = new QPushButton(QString::fromUtf8("\u25B2 Up"), this);
    up_->setObjectName("UpButton");
    up_->setAutoDefault(false);
    size_for_finger(up_);
    bar->addWidget(up_);
    path_bar_ = new QLabel(this);
    path_bar_->setObjectName("PathBar");
    path_bar_->setTextFormat(Qt::PlainText);
    path_bar_->setMinimumWidth(1);
    bar->addWidget(path_bar_, 1);
    layout->addLayout(bar);

    list_ = new QListWidget(this);
    list_->setObjectName("FolderList");
    list_->setUniformItemSizes(true);
    list_->setIconSize(QSize(32, 32));
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setTextElideMode(Qt::ElideMiddle);
    QScroller::grabGesture(list_->viewport(), QScroller::TouchGesture);
    layout->addWidget(list_, 1);
    // In the list's place when the folder holds no folders.
    empty_note_ = new QLabel("No folders here", this);
    empty_note_->setObjectName("EmptyNote");
    empty_note_->setAlignment(Qt::AlignCenter);
    layout->addWidget(empty_note_, 1);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(16);
    buttons->addStretch(1);
    cancel_ = new QPushButton("Cancel", this);
    cancel_->setObjectName("CancelButton");
    cancel_->setAutoDefault(false);
    ok_ = new QPushButton("OK", this);
    ok_->setObjectName("OKButton");
    ok_->setDefault(true);
    for (QPushButton* b : {cancel_, ok_}) {
        size_for_finger(b);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);

    connect(up_, &QPushButton::clicked, this, [this] { go_up(); });
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        open_folder(QDir(folder_).filePath(item->data(Qt::UserRole).toString()));
    });

    resize(picker_size(parent));
    const QFileInfo start(start_folder);
    open_folder(start.isDir() ? start.absoluteFilePath() : QDir::homePath());
    if (folder_.isEmpty()) open_folder(QDir::rootPath());
}

QString FolderPicker::folder() const {
    return QString::fromStdString(with_trailing_separator(folder_.toStdString()));
}

void FolderPicker::open_folder(const QString& path) {
    const QFileInfo info(path);
    if (!info.isDir()) return;
    folder_ = QDir::cleanPath(info.absoluteFilePath());
    list_->clear();
    // Folders only, by name as an operator reads them; the names are shown, never run.
    const QFileInfoList folders = QDir(folder_).entryInfoList(
        QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    const QIcon icon(named_image("Folder64"));
    for (const QFileInfo& sub : folders) {
        auto* item = new QListWidgetItem(icon, sub.fileName(), list_);
        item->setData(Qt::UserRole, sub.fileName());
        item->setSizeHint(QSize(0, kFingerRow + 12));
    }
    empty_note_->setVisible(folders.isEmpty());
    list_->setVisible(!folders.isEmpty());
    up_->setEnabled(!QDir(folder_).isRoot());
    show_path();
}

void FolderPicker::go_up() {
    QDir dir(folder_);
    if (dir.cdUp()) open_folder(dir.absolutePath());
}

void FolderPicker::show_path() {
    // A deep path keeps its start and the folder's own name.
    const QString path = folder();
    path_bar_->setToolTip(path);
    path_bar_->setText(QFontMetrics(path_bar_->font())
                           .elidedText(path, Qt::ElideMiddle, std::max(1, path_bar_->width())));
}

void FolderPicker::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Over the middle of the window it serves, also where no window manager places it.
    if (const QWidget* parent = parentWidget()) {
        const QWidget* window = parent->window();
        move(window->mapToGlobal(window->rect().center()) - rect().center());
    }
    show_path();
}

void FolderPicker::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    show_path();
}

std::string pick_folder(QWidget* parent, const std::string& start_folder) {
    // The picker is answered with its own buttons; the keyboard would stand over them.
    put_keyboards_away();
    FolderPicker picker(QString::fromStdString(start_folder), parent);
    if (picker.exec() != QDialog::Accepted) return {};
    return picker.folder().toStdString();
}

}  // namespace perfora
