// The main window's side of restarting part-way: the restart window over it, and the
// on-screen keyboard typing into the set-up block.
#include <QPlainTextEdit>

#include "terminal/screen_keyboard.h"
#include "ui/keyboard_window.h"
#include "ui/main_window.h"
#include "ui/nc_editor.h"
#include "ui/restart_window.h"

namespace perfora {

void MainWindow::build_restart_window() {
    restart_window_ = new RestartWindow(*terminal_, this);
    // A reading of the program on its thread stops when the program changes under it (a
    // large program swapped goes through show_large_program).
    connect(editor_, &NcEditor::about_to_change, restart_window_, &RestartWindow::program_changed);
    restart_window_->room_below = [this] {
        return keyboard_shown() ? keyboard_->keyboard_height() : 0;
    };
    // The keyboard's editor keys (arrows, backspace, return) work on any text view, so the
    // block takes the editor's place while the box is open.
    restart_window_->on_block_tapped = [this](QPlainTextEdit* block) {
        if (!keyboard_ || !terminal_->settings().auto_keyboard()) return;
        keyboard_->set_editor(block);
        keyboard_->set_target(kTargetEditor);
        if (!keyboard_shown()) keyboard_->show_keyboard(kKeyboardLetters);
        restart_window_->fit_to_parent();
        // The box got shorter: the line being typed on stays in sight above the keys.
        block->ensureCursorVisible();
    };
    restart_window_->on_closed = [this] {
        if (!keyboard_) return;
        keyboard_->set_editor(editor_);
        if (keyboard_shown() && keyboard_->target() == kTargetEditor) {
            keyboard_->hide_keyboard();
            restore_bar_height();
        }
    };
}

}  // namespace perfora
