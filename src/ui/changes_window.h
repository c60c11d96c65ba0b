#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/bar_overlay.h"

class QLabel;
class QListView;
class QPushButton;

namespace perfora {

class ProgramChanges;
class ChangeRowsModel;

// What changed between two revisions of a program, over the main window down to its button
// bar, so that Reset stays in sight and in reach while a transfer runs: the pair's names, a
// count of what changed, then the hunks line by line, read-only. A removed line is marked by
// a "-" and a red ground, an added one by a "+" and a green ground: the sign says it to an
// eye that cannot tell the colours apart. Older and Newer step to the neighbouring pair; one
// big Close ends it.
class ChangesWindow : public BarOverlay {
    Q_OBJECT
  public:
    explicit ChangesWindow(QWidget* parent);
    ~ChangesWindow() override;

    // True when the program at `path` has a revision to compare with: the window then shows
    // the path's revision against the one before it (for the file itself, the newest against
    // the one before that). A file that cannot be read is said in the window.
    static bool has_revisions(const std::string& path);
    bool open(const std::string& path);
    void show_older_pair();
    void show_newer_pair();
    void close_window();

    const ProgramChanges* changes() const { return changes_.get(); }
    QLabel* caption_label() const { return caption_label_; }
    QLabel* summary_label() const { return summary_label_; }
    QListView* rows_view() const { return rows_view_; }
    QPushButton* older_button() const { return older_button_; }
    QPushButton* newer_button() const { return newer_button_; }
    QPushButton* close_button() const { return close_button_; }

  private:
    // Compares the pair `compare` picks and shows it; a file that cannot be read is said.
    void show_pair(const std::function<void(ProgramChanges&)>& compare);

    std::unique_ptr<ProgramChanges> changes_;
    ChangeRowsModel* model_ = nullptr;
    QLabel* caption_label_ = nullptr;
    QLabel* summary_label_ = nullptr;
    QListView* rows_view_ = nullptr;
    QPushButton* older_button_ = nullptr;
    QPushButton* newer_button_ = nullptr;
    QPushButton* close_button_ = nullptr;
};

}  // namespace perfora
