#pragma once

#include <QFrame>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "terminal/restart_plan.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace perfora {

class DetachedProgram;
class RestartScan;
class Terminal;

// Restarting part-way, over the whole main window: first the program's tool changes as a list
// of finger-sized rows; a tap on one opens the set-up box, with the block that goes before
// that line (editable: the operator knows the machine better than any rebuild) and the line
// the program restarts at. Only the box's Send sends, and it sends what the box holds.
//
// A program of more than kLinesReadAtOnce lines, and every large program, is read on a thread
// of its own (a copy of the editor's text, or the large program's file through a reader of its
// own) while the window shows how far it has come and a Cancel that stops it.
class RestartWindow : public QFrame {
    Q_OBJECT
  public:
    // Up to this many lines are read on the window's thread: a few milliseconds.
    static constexpr int kLinesReadAtOnce = 50'000;

    RestartWindow(Terminal& terminal, QWidget* parent);

    // Reads the program in the editor and shows its tool changes. Not while a transfer runs.
    void open_list();
    // The set-up box for the tool change in that row of the list.
    void pick(int row);
    // The set-up box for any line of the program.
    void show_plan(int line);
    void send_plan();
    void close_all();
    // The program in the editor changes, or another one takes its place: a reading of it
    // under way stops and says so, since its line numbers would no longer be the program's.
    void program_changed();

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
    // While the program is read on its thread: what it is doing and how far it has come, or
    // why it stopped.
    bool reading_shown() const;
    QLabel* reading_label() const { return reading_label_; }
    QPushButton* reading_cancel_button() const { return reading_cancel_; }
    const RestartScan& scan() const { return *scan_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    ProgramLines program() const;
    // The program for a reading on its thread; nothing for a short one in the editor, which
    // is read where it is. Raises FileError when a large program's file cannot be opened again.
    std::shared_ptr<DetachedProgram> detached_program();
    void show_list(const ToolChangeList& changes);
    void show_box(int line, const RestartPlan& plan);
    void show_reading(const QString& title, bool back_to_list);
    void show_reading_problem(const std::string& problem);
    void update_reading();
    void raise_over_parent();

    Terminal& terminal_;
    RestartSettings settings() const;
    static QString machine_text(const RestartSettings& settings, std::optional<MachineType> read_as);
    // Saves the format's machine type and reads the program again by its rules.
    void set_machine(MachineType type);
    ToolChangeList changes_;
    RestartSettings settings_;  // the format's, read as the list opens
    int line_ = 0;
    // What the thread reads, kept from the list for the set-up boxes picked from it.
    std::shared_ptr<DetachedProgram> detached_;
    RestartScan* scan_ = nullptr;
    QTimer* reading_timer_ = nullptr;
    int reading_line_ = 0;  // the line a set-up is read for; 0 while the list is
    QLabel* reading_title_ = nullptr;
    QLabel* reading_label_ = nullptr;
    QPushButton* reading_back_ = nullptr;
    QPushButton* reading_cancel_ = nullptr;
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
