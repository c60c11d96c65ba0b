#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

namespace perfora {

class FileBrowser;

// The browser's items as a list model; reset whenever the folder is listed again.
class FileListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    explicit FileListModel(FileBrowser& browser, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    enum Role { KindRole = Qt::UserRole + 1, DetailRole };

  private:
    FileBrowser& browser_;
};

// Draws an item 55 high: the name on top, the detail line small and right-aligned at the
// bottom, the folder picture at the left of folders with their name indented to clear it.
class FileListDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// FilesListView: taps, double taps, a real tap-and-hold gesture, and Ctrl-click for the mouse.
class FileListView : public QListView {
    Q_OBJECT
  public:
    explicit FileListView(QWidget* parent = nullptr);

  signals:
    void item_tapped(int row);
    void double_tapped();
    void long_tapped(int row);
    void released(bool left_button, bool ctrl_held);

  protected:
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    // The release that ends a long tap is not also a tap.
    bool swallow_release_ = false;
};

}  // namespace perfora
