// The main window's side of Resume: the question over the window, ending on the button bar so
// that Reset stays in reach while the operator compares the lines with the control's screen.
#include <QPushButton>

#include "ui/keyboard_window.h"
#include "ui/main_window.h"
#include "ui/resume_window.h"

namespace perfora {

void MainWindow::build_resume_window() {
    resume_window_ = new ResumeWindow(*terminal_, this);
    resume_window_->bottom_edge = [this] { return button_bar_->mapTo(this, QPoint(0, 0)).y(); };
    // Reset leaves everything as a quiet terminal: no question stays open behind it.
    connect(button("ResetButton"), &QPushButton::clicked, resume_window_,
            &ResumeWindow::close_window);
}

void MainWindow::show_resume_choice(const StopRecord& stop) {
    // The question has nothing to type into, and the rows need the room on a small screen:
    // the keyboard goes, and the bar comes down to the window's foot.
    if (keyboard_shown()) {
        keyboard_->hide_keyboard();
        restore_bar_height();
    }
    resume_window_->open(stop);
}

}  // namespace perfora
