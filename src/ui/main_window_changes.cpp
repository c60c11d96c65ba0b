// The main window's side of Changes: the comparison over the window, ending on the button bar
// so that Reset stays in reach while a transfer runs beside it.
#include "terminal/terminal.h"
#include "ui/changes_window.h"
#include "ui/keyboard_window.h"
#include "ui/main_window.h"

namespace perfora {

void MainWindow::build_changes_window() {
    changes_window_ = new ChangesWindow(this);
    changes_window_->bottom_edge = [this] { return button_bar_->mapTo(this, QPoint(0, 0)).y(); };
}

std::string MainWindow::changes_program() const {
    // The file the operator tapped in the browser is the one asked about; without one, the
    // program in the editor.
    const std::string selected = terminal_->browser().selected_file_path();
    return selected.empty() ? terminal_->files().current_file() : selected;
}

void MainWindow::show_changes() {
    // Nothing to type into, and the rows need the room on a small screen.
    if (keyboard_shown()) {
        keyboard_->hide_keyboard();
        restore_bar_height();
    }
    changes_window_->open(changes_program());
}

}  // namespace perfora
