#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <string>

#include "ui/large_program_search.h"

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace perfora {

class LargeProgram;
class LargeProgramLines;

// The window's place for a program too big for the editor: a header that says it is read-only
// and why, with the lines counted so far; a touch bar to go to a line and to find a word; and
// the lines themselves. Nothing here is edited; the caret (where Select Start begins) is the
// program's.
//
// The program's index grows in the background: the view looks at it a few times a second
// (line count, progress, the caret the core moves during a send) and reads no line but those
// on the screen. A find runs on a thread of its own and can be stopped.
class LargeProgramView : public QWidget {
    Q_OBJECT
  public:
    explicit LargeProgramView(QWidget* parent = nullptr);
    ~LargeProgramView() override;

    // The program shown, nullptr for none. A find still running on the previous one is
    // cancelled before this returns, so the caller may then drop that program.
    void set_program(LargeProgram* program);
    LargeProgram* program() const { return program_; }

    // Takes in what changed in the program; the view's timer calls it.
    void refresh();

    // "read-only: 41,234,567 lines, 1.0 GB — too big to edit here".
    static QString header_text(int lines, std::int64_t size_bytes);

    // For tests and the screenshots: the parts by their design names.
    LargeProgramLines* lines() const { return lines_; }
    QLabel* header_label() const { return header_label_; }
    QLabel* index_label() const { return index_label_; }
    QLabel* find_note() const { return find_note_; }
    QLineEdit* line_edit() const { return line_edit_; }
    QLineEdit* find_edit() const { return find_edit_; }
    QPushButton* go_button() const { return go_button_; }
    QPushButton* mode_button() const { return mode_button_; }
    QPushButton* next_button() const { return next_button_; }
    QPushButton* previous_button() const { return previous_button_; }
    QPushButton* stop_button() const { return stop_button_; }
    LargeProgramSearch& search() { return search_; }
    // The on-screen keyboard types into this field of the view (nullptr: none): when the view
    // gets short, the field and its buttons stay and the lines give way.
    void set_typed_field(QLineEdit* field);

    // The wrapped header would make the window ask for its height at the view's width, more
    // than the keyboard leaves on a small screen; fit_height gives way instead.
    bool hasHeightForWidth() const override { return false; }

  signals:
    // The operator tapped a line: the caret is on it.
    void line_tapped(int line);
    // The operator tapped the line number or the find field (for the on-screen keyboard).
    void field_tapped(QLineEdit* field);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void lay_out_bar(bool one_row);
    // Gives the lines the room when the view gets short (the keyboard is up): the bar goes
    // first, then the header.
    void fit_height(int height);
    void go();
    void find(bool forward);
    void find_finished(int line, bool stopped);
    void show_find_state();
    FindMode mode() const;

    LargeProgram* program_ = nullptr;
    LargeProgramSearch search_;
    QTimer* timer_ = nullptr;
    LargeProgramLines* lines_ = nullptr;
    QLabel* header_label_ = nullptr;
    QLabel* index_label_ = nullptr;
    QLineEdit* typed_field_ = nullptr;
    QWidget* bar_ = nullptr;
    QBoxLayout* bar_layout_ = nullptr;
    QHBoxLayout* header_row_ = nullptr;
    QHBoxLayout* go_group_ = nullptr;
    QHBoxLayout* find_group_ = nullptr;
    int bar_rows_ = 0;
    QLineEdit* line_edit_ = nullptr;
    QPushButton* go_button_ = nullptr;
    QLineEdit* find_edit_ = nullptr;
    QPushButton* mode_button_ = nullptr;
    QPushButton* previous_button_ = nullptr;
    QPushButton* next_button_ = nullptr;
    QPushButton* stop_button_ = nullptr;
    QLabel* find_note_ = nullptr;
    // A line asked for that the index has not reached yet: gone to once it has.
    int pending_line_ = 0;
    // The line the last find put the caret on: the next find goes on from there, while a caret
    // put elsewhere is searched from its own line on.
    int found_line_ = 0;
    QString header_shown_;
};

}  // namespace perfora
