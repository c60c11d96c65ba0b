#pragma once

#include <QFrame>

class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolButton;

namespace perfora {

class DirectoryShortcuts;

// The Directory Shortcuts box: the grid of shortcuts, the buttons that change it and the two
// fields of the row being written. It draws the core's shortcuts and hands every button to the
// main window.
class ShortcutsEditor : public QFrame {
    Q_OBJECT
  public:
    ShortcutsEditor(DirectoryShortcuts& shortcuts, QWidget* parent = nullptr);

    void refresh();

    QTableWidget* grid() const { return grid_; }
    QLineEdit* description_edit() const { return description_; }
    QLineEdit* path_edit() const { return path_; }
    QPushButton* button(const char* name) const;
    QToolButton* up_button() const { return up_; }
    QToolButton* down_button() const { return down_; }

  private:
    DirectoryShortcuts& shortcuts_;
    QTableWidget* grid_ = nullptr;
    QLineEdit* description_ = nullptr;
    QLineEdit* path_ = nullptr;
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
    bool refreshing_ = false;
};

}  // namespace perfora
