#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QPoint>

namespace perfora {

class LargeProgram;

// The lines of a large program on the screen: line numbers, the NC colouring, the caret line
// and the send marker, panned by a finger or by the big scroll bar.
//
// It never walks the program: a paint reads the lines on the screen and nothing else, and the
// scroll bar counts lines, so a program of forty million lines costs what a screenful does.
// The program's own caret is the caret here: a tap puts it on a line, and where the core moves
// it (the line being sent) the view follows.
class LargeProgramLines : public QAbstractScrollArea {
    Q_OBJECT
  public:
    explicit LargeProgramLines(QWidget* parent = nullptr);

    // The program shown (nullptr: none); the view starts at its first line.
    void set_program(LargeProgram* program);
    // Takes in what changed in the program since: lines counted by the index, the caret moved
    // by the core, the core's lock (which shows the send marker). Reads no line.
    void refresh();

    // The first line on the screen, from 1.
    int first_shown_line() const;
    // Lines the screen has room for, the last perhaps in part.
    int rows() const;
    int row_height() const { return row_height_; }
    // The line under a point of the viewport; 0 where there is none.
    int line_at(QPoint point) const;
    // The line the send marker is on; 0 when no send holds the program.
    int send_marker_line() const { return marker_line_; }

    // Puts the caret on line n (clamped to the lines counted) and shows it in the middle of the
    // screen.
    void go_to_line(int n);

  signals:
    // The operator put the caret on a line with a tap.
    void line_tapped(int line);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    void update_scroll_range();
    // Scrolls the least that shows line n with a few lines around it.
    void keep_in_view(int n);
    int full_rows() const;
    int number_margin_width() const;

    LargeProgram* program_ = nullptr;
    QFont font_;
    int row_height_ = 1;
    int char_width_ = 1;
    int known_count_ = -1;
    int known_caret_ = 0;
    bool known_lock_ = false;
    int marker_line_ = 0;
    int margin_digits_ = 0;
    QPoint press_at_;
    bool panned_since_press_ = false;
};

}  // namespace perfora
