#pragma once

#include <QFrame>
#include <cstddef>
#include <string_view>

#include "nc/nc_find.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace perfora {

class NcEditor;

// The bar over the editor that takes the operator to a line or to a text: a line number with
// Go, a text with Previous and Next, the mode (an NC word or any text) and a close button, all
// large enough for a gloved finger. Messages stand in the bar itself: nothing here stops the
// operator with a box.
//
// A find starts at the caret (Next after the selection, Previous before it). One that meets the
// end of the program without a match says so and leaves the caret; the next press in the same
// direction starts again from the other end. A text found nowhere says so at once.
class FindBar : public QFrame {
    Q_OBJECT
  public:
    FindBar(NcEditor& editor, QWidget* parent);

    // Shows the bar, the line field or the text field ready to type into.
    void open_at_line_field();
    void open_at_text_field();
    void close_bar();

    void go_to_line();
    void find_next();
    void find_previous();
    FindMode mode() const { return mode_; }
    void set_mode(FindMode mode);

    // Lays the bar out in `width`: one row where everything fits, else two. Returns the height.
    int lay_out_for_width(int width);

    // How many of the editor's lines from the top the bar covers while it stands over them.
    int covered_lines() const;

    QLineEdit* line_edit() const { return line_edit_; }
    QLineEdit* text_edit() const { return text_edit_; }
    QPushButton* go_button() const { return go_button_; }
    QPushButton* next_button() const { return next_button_; }
    QPushButton* previous_button() const { return previous_button_; }
    QPushButton* word_button() const { return word_button_; }
    QPushButton* any_button() const { return any_button_; }
    QPushButton* close_button() const { return close_button_; }
    QLabel* message_label() const { return message_; }

  signals:
    // The bar was opened or closed: its owner places it.
    void opened_or_closed();
    // The caret went to a line or a match, as a tap there would put it: the line a send from
    // the caret (Select Start) begins with.
    void caret_placed();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    enum class Wrap { kNone, kFromTop, kFromEnd };
    // A match: where it starts in the document and how long it is there. One in the part of a
    // cut line that is not shown is the line's marker.
    struct Hit {
        std::size_t at = std::string_view::npos;
        long length = 0;
        bool hidden = false;
    };
    // The first match at or after `place`, or the last one before it.
    Hit search(std::string_view text, std::string_view needle, bool forward,
               std::size_t place) const;
    void find(bool forward);
    void show_found(long position, long length);
    // Puts the caret's line in view below the bar, where the operator looks for it.
    void reveal_caret();
    void say(const QString& text, bool problem);

    NcEditor& editor_;
    QLineEdit* line_edit_;
    QPushButton* go_button_;
    QLineEdit* text_edit_;
    QPushButton* word_button_;
    QPushButton* any_button_;
    QPushButton* previous_button_;
    QPushButton* next_button_;
    QPushButton* close_button_;
    QLabel* message_;
    FindMode mode_ = FindMode::kNcWord;
    Wrap wrap_ = Wrap::kNone;
};

}  // namespace perfora
