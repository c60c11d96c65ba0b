// The main window's operations on the editor text.
#include <algorithm>

#include "terminal/terminal.h"
#include "text/path_util.h"

namespace perfora {

int Terminal::line_count() const {
    wait_for_large_program_lines();
    return editor_.line_count();
}

std::string Terminal::editor_line(int n) const {
    return editor_.line(n);
}

int Terminal::caret_line() const {
    return editor_.caret().line;
}

void Terminal::set_caret_line(int n) {
    editor_.set_caret({n, 0});
}

void Terminal::add_editor_line(const std::string& text) {
    editor_.append_lines({text});
    set_caret_line(editor_.line_count());
}

void Terminal::clear_editor_text() {
    editor_.clear();
    editor_.set_text_modified(false);
}

void Terminal::set_text_modified(bool modified) {
    editor_.set_text_modified(modified);
}

bool Terminal::is_text_modified() const {
    return editor_.is_text_modified();
}

void Terminal::set_editor_editable(bool editable) {
    editor_locked_ = !editable;
    editor_.set_read_only(!editable);
}

void Terminal::focus_editor() {
    editor_.set_focus();
}

void Terminal::set_current_file(const std::string& path) {
    current_file_ = path;
    // Every load and save names its file here: the journal keeps what it was on disk then.
    // A bare name (the Mazatrol exchange shows its file by name alone) is no file to read.
    // Without a journal folder (a dry run) nothing keeps the print.
    current_file_print_.start(path.starts_with('/') && !journal_.folder().empty() ? path
                                                                                : std::string{});
    surface_.display_short_filename(name_part(path));
    refresh_resume();
}

void Terminal::clear_current_file() {
    set_current_file("");
}

void Terminal::editor_clicked() {
    if (editor_locked_) return;
    const int line = caret_line();
    engine_.set_current_line(line);
    if (settings_.select_start()) set_caret_line(line);
}

void Terminal::editor_key_released() {
    set_text_modified(true);
    // An edit at the stop line makes it another program there.
    refresh_resume();
}

void Terminal::clear_button() {
    engine_.end_output();
    // A long received program is dropped at once; a short one stays on the clipboard so that
    // a Clear by mistake can be pasted back.
    // A large program stays in its file and never goes to the clipboard.
    if (!large_program() && editor_.line_count() < 2000) surface_.set_clipboard_text(editor_.text());
    clear_editor_text();
    clear_current_file();
}

}  // namespace perfora
