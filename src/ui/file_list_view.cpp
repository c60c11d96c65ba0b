/*
 * Shows the file browser's items as a touch list: the model reads them straight from the browser,
 * the delegate paints each row from the model's roles, and the view turns mouse and gesture events
 * into signals. A long tap or a double tap is reported before the finger lifts, so both set a
 * shared flag that makes the next release silent. A new press clears that flag.
 */
#include "ui/file_list_view.h"

#include <QGestureEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScroller>
#include <QTapAndHoldGesture>

#include "terminal/file_browser.h"
#include "ui/images.h"

namespace perfora {

FileListModel::FileListModel(FileBrowser& browser, QObject* parent)
    : QAbstractListModel(parent), browser_(browser) {
    browser_.subscribe([this] {
        // The model keeps no copy of the items, so a reset is enough to make the views ask for
        // everything again.
        beginResetModel();
        endResetModel();
    });
}

int FileListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the root has rows, and an item has no children.
    return parent.isValid() ? 0 : static_cast<int>(browser_.items().size());
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    // An index kept from a longer listing may point past the present items.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const BrowserItem& item = browser_.items()[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(item.text);
        case KindRole:
            return item.kind;
        case DetailRole:
            return QString::fromStdString(browser_.detail_line(item));
        default:
            return {};
    }
}

void FileListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    painter->save();
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(r, selected ? QColor(70, 120, 180) : QColor(38, 56, 74));
    painter->setPen(QColor(20, 30, 40));
    painter->drawLine(r.bottomLeft(), r.bottomRight());

    const int kind = index.data(FileListModel::KindRole).toInt();
    // A name starts 4 from the left edge, or 39 beside a folder picture, which covers 2 to 33.
    int text_left = r.left() + 4;
    if (kind == kBrowserFolder || kind == kBrowserUpLevel) {
        // Loaded once, when the first folder row is painted; by then the application object that
        // QPixmap needs exists.
        static const QPixmap folder = named_image("Folder64");
        painter->drawPixmap(QRect(r.left() + 2, r.top() + 12, 32, 32), folder);
        text_left = r.left() + 35 + 4;
    }
    QFont name_font = option.font;
    name_font.setPointSize(14);
    painter->setFont(name_font);
    painter->setPen(Qt::white);
    const QString name = index.data(Qt::DisplayRole).toString();
    // Cutting in the middle keeps both the start of a long name and its extension in sight.
    painter->drawText(
        QRect(text_left, r.top() + 4, r.right() - text_left, 30), Qt::AlignLeft | Qt::AlignVCenter,
        painter->fontMetrics().elidedText(name, Qt::ElideMiddle, r.right() - text_left));
    if (kind == kBrowserFile) {
        QFont detail_font = option.font;
        detail_font.setPointSize(11);
        painter->setFont(detail_font);
        painter->setPen(QColor(190, 205, 220));
        // From 12 down, 42 high, the box ends just above the separator on the row's last pixel
        // line.
        painter->drawText(QRect(r.left() + 2, r.top() + 12, r.width() - 8, 42),
                          Qt::AlignRight | Qt::AlignBottom,
                          index.data(FileListModel::DetailRole).toString());
    }
    painter->restore();
}

QSize FileListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // The offsets in paint are laid out for this height, so the two change together.
    return {option.rect.width(), 55};
}

FileListView::FileListView(QWidget* parent) : QListView(parent) {
    setObjectName("FilesListView");
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Touches arrive at the viewport, not at the list itself, so both gestures are grabbed there.
    viewport()->grabGesture(Qt::TapAndHoldGesture);
    QScroller::grabGesture(viewport(), QScroller::TouchGesture);
}

bool FileListView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Gesture) {
        auto* gestures = static_cast<QGestureEvent*>(event);
        if (auto* hold =
                static_cast<QTapAndHoldGesture*>(gestures->gesture(Qt::TapAndHoldGesture))) {
            // The gesture also reports its start and its cancelling; only a completed hold counts.
            if (hold->state() == Qt::GestureFinished) {
                const QModelIndex index =
                    indexAt(viewport()->mapFromGlobal(hold->position().toPoint()));
                if (index.isValid()) {
                    // The held row becomes current before the signal, so a listener that reads the
                    // current index finds it.
                    setCurrentIndex(index);
                    swallow_release_ = true;
                    emit long_tapped(index.row());
                }
            }
            // Accepted in every state, so that the gesture is not offered to the parent widgets.
            gestures->accept(hold);
            return true;
        }
    }
    return QListView::viewportEvent(event);
}

void FileListView::mousePressEvent(QMouseEvent* event) {
    // A new touch: whatever release was to be swallowed has passed.
    swallow_release_ = false;
    QListView::mousePressEvent(event);
}

void FileListView::mouseReleaseEvent(QMouseEvent* event) {
    // The base class does not see this release either, so it emits no click of its own.
    if (swallow_release_) {
        swallow_release_ = false;
        event->accept();
        return;
    }
    // Looked up before the base class runs, since its click signals may cause the list to be
    // filled anew.
    const QModelIndex index = indexAt(event->position().toPoint());
    QListView::mouseReleaseEvent(event);
    if (index.isValid() && event->button() == Qt::LeftButton) emit item_tapped(index.row());
    // Sent for every release not swallowed, even on empty space or with another button, and after
    // item_tapped.
    emit released(event->button() == Qt::LeftButton,
                  event->modifiers().testFlag(Qt::ControlModifier));
}

// Qt sends press, release, double click, release: the first tap has already been reported as
// item_tapped. The second press arrives here instead of in mousePressEvent, so the flag set below
// lasts until the final release.
void FileListView::mouseDoubleClickEvent(QMouseEvent* event) {
    QListView::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton) return;
    // The release that ends a double tap is no third tap: on a folder it would open the
    // folder now under the finger.
    swallow_release_ = true;
    emit double_tapped();
}

}  // namespace perfora
