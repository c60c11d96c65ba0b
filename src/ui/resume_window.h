#pragma once

#include <vector>

#include "ui/bar_overlay.h"

#include "terminal/stop_record.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace perfora {

class Terminal;

// Resume's question, over the main window down to its button bar, so that Reset stays in
// sight and in reach: the question names the cut line, and the rows below it are the cut
// line and the lines sent whole before it, newest first, one finger-sized row each. The cut
// line is picked to begin with; the operator taps the block the control's screen shows, and
// only the window's Resume button sends, from the line picked.
class ResumeWindow : public BarOverlay {
    Q_OBJECT
  public:
    ResumeWindow(Terminal& terminal, QWidget* parent);

    // Shows the question for the stop line, its cut line picked.
    void open(const StopRecord& stop);
    // Picks the line in that row of the list.
    void pick(int row);
    // Closes the window and sends from the line picked.
    void confirm();
    // Closes the window; nothing is sent.
    void close_window();
    // The line picked now; 0 when the window shows no stop line.
    int picked_line() const;

    QLabel* question_label() const { return question_label_; }
    QLabel* advice_label() const { return advice_label_; }
    QListWidget* list() const { return list_; }
    QPushButton* confirm_button() const { return confirm_button_; }
    QPushButton* cancel_button() const { return cancel_button_; }

  private:
    Terminal& terminal_;
    std::vector<NumberedLine> lines_;
    QLabel* question_label_ = nullptr;
    QLabel* advice_label_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* confirm_button_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
};

}  // namespace perfora
