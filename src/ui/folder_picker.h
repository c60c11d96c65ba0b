#pragma once

#include <QDialog>
#include <QString>
#include <string>

class QLabel;
class QListWidget;
class QPushButton;

namespace perfora {

// The folder picker, "Select Folder", in the window's own touch style: a path bar with Up
// above the list of the shown folder's sub-folders, in rows a finger can hit; a tap on a row
// opens that folder, OK takes the folder shown, Cancel takes none. Only folders are listed.
class FolderPicker : public QDialog {
    Q_OBJECT
  public:
    // Starts at `start_folder`, or at the home folder when that is not a folder.
    explicit FolderPicker(const QString& start_folder, QWidget* parent = nullptr);

    // The folder shown, with its trailing separator.
    QString folder() const;
    // Shows a folder's sub-folders; a path that is no folder changes nothing.
    void open_folder(const QString& path);
    // The folder above the one shown; nothing at the top.
    void go_up();

    QLabel* path_bar() const { return path_bar_; }
    QListWidget* folder_list() const { return list_; }
    QPushButton* up_button() const { return up_; }
    QPushButton* ok_button() const { return ok_; }
    QPushButton* cancel_button() const { return cancel_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void show_path();

    QString folder_;  // absolute, without a trailing separator except for the root
    QLabel* path_bar_ = nullptr;
    QLabel* empty_note_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* up_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// The picker as the window offers it: the folder chosen, ending in the separator, or empty
// when the operator cancels.
std::string pick_folder(QWidget* parent, const std::string& start_folder);

}  // namespace perfora
