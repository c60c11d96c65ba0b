#pragma once

#include <QFrame>
#include <functional>
#include <vector>

#include "terminal/restart_plan.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace perfora {

class Terminal;

// Restarting part-way, over the whole main window: first the program's tool changes as a list
// of finger-sized rows; a tap on one opens the set-up box, with the block that goes before
// that line (editable: the operator knows the machine better than any rebuild) and the line
// the program restarts at. Only the box's Send sends, and it sends what the box holds.
class RestartWindow : public QFrame {
    Q_OBJECT
  public:
    RestartWindow(Terminal& terminal, QWidget* parent);

    // Reads the program in the editor and shows its tool changes. Not while a transfer runs.
    void open_list();
    // The set-up box for the tool change in that row of the list.
    void pick(int row);
    // The set-up box for any line of the program.
    void show_plan(int line);
    void send_plan();
    void close_all();

    // Called when the block is tapped, so the window can bring up the on-screen keyboard.
    std::function<void(QPlainTextEdit*)> on_block_tapped;
    // Called when the box closes, so the keyboard can go back to the editor.
    std::function<void()> on_closed;
    // The height at the bottom of the main window that the on-screen keyboard covers.
    std::function<int()> room_below;
    // Covers the main window above the keyboard; after every resize and keyboard change.
    void fit_to_parent();

    QListWidget* list() const { return list_; }
    QLabel* empty_label() const { return empty_label_; }
    QPlainTextEdit* block_edit() const { return block_edit_; }
    QLabel* box_title() const { return box_title_; }
    QLabel* restart_line_label() const { return restart_line_label_; }
    QLabel* reason_label() const { return reason_label_; }
    QPushButton* send_button() const { return send_button_; }
    QPushButton* machine_button() const { return machine_button_; }
    bool box_shown() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    ProgramLines program() const;

    Terminal& terminal_;
    RestartSettings settings() const;
    void show_machine(const RestartSettings& settings, MachineType machine);
    // Saves the format's machine type and reads the program again by its rules.
    void set_machine(MachineType type);
    ToolChangeList changes_;
    int line_ = 0;
    QStackedWidget* pages_ = nullptr;
    QListWidget* list_ = nullptr;
    QLabel* list_title_ = nullptr;
    QPushButton* machine_button_ = nullptr;
    QLabel* machine_title_ = nullptr;
    QLabel* box_machine_label_ = nullptr;
    QLabel* empty_label_ = nullptr;
    QLabel* box_title_ = nullptr;
    QPlainTextEdit* block_edit_ = nullptr;
    QLabel* restart_line_label_ = nullptr;
    QLabel* reason_label_ = nullptr;
    QPushButton* send_button_ = nullptr;
};

}  // namespace perfora
