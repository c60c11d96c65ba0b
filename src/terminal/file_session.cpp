// The editor text as the transfers read and change it, the current file, and loading.
#include "terminal/file_session.h"

#include <algorithm>
#include <vector>

#include "config/message_boxes.h"
#include "config/settings_model.h"
#include "serial/journal_recorder.h"
#include "serial/transfer_engine.h"
#include "terminal/operator_surface.h"
#include "terminal/status_line.h"
#include "text/control_bytes.h"
#include "text/editor_text.h"
#include "text/path_util.h"
#include "nc/program_name.h"
#include "text/program_text.h"

namespace perfora {

FileSession::FileSession(EditorText& editor, OperatorSurface& surface, StatusLine& status,
                         const SettingsModel& settings, const LiveSettings& live,
                         const IniFile& ini, const FileBrowser& browser, Overlays& overlays,
                         TransferEngine& engine, MazatrolTransfer& mazatrol,
                         const JournalRecorder& journal, Links links)
    : editor_(editor),
      program_(dynamic_cast<ProgramText*>(&editor)),
      surface_(surface),
      status_(status),
      settings_(settings),
      live_(live),
      ini_(ini),
      browser_(browser),
      overlays_(overlays),
      engine_(engine),
      mazatrol_(mazatrol),
      journal_(journal),
      links_(std::move(links)) {
    if (program_) {
        program_->on_large_program_changed(
            [this](LargeProgram* program) { surface_.show_large_program(program); });
    }
}

// --- the editor text ----------------------------------------------------------------------

int FileSession::line_count() const {
    wait_for_large_program_lines();
    return editor_.line_count();
}

std::string FileSession::editor_line(int n) const {
    return editor_.line(n);
}

std::string FileSession::read_problem() const {
    const LargeProgram* program = large_program();
    if (!program || program->cut_line() == 0) return {};
    // The line first: a long name is cut short on the status line, the line never.
    return "at line " + std::to_string(program->cut_line()) + ": " + name_part(current_file());
}

int FileSession::caret_line() const {
    return editor_.caret().line;
}

void FileSession::set_caret_line(int n) {
    editor_.set_caret({n, 0});
}

void FileSession::add_editor_line(const std::string& text) {
    editor_.append_lines({text});
    set_caret_line(editor_.line_count());
}

void FileSession::clear_editor_text() {
    editor_.clear();
    editor_.set_text_modified(false);
    loaded_controls_ = {};
}

void FileSession::set_text(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) break;
        start = end + 2;
    }
    editor_.clear();
    editor_.append_lines(lines);
    editor_.set_text_modified(false);
    set_caret_line(1);
}

void FileSession::set_text_modified(bool modified) {
    editor_.set_text_modified(modified);
}

bool FileSession::is_text_modified() const {
    return editor_.is_text_modified();
}

void FileSession::set_editor_editable(bool editable) {
    editor_locked_ = !editable;
    editor_.set_read_only(!editable);
}

void FileSession::focus_editor() {
    editor_.set_focus();
}

void FileSession::editor_clicked() {
    if (editor_locked_) return;
    const int line = caret_line();
    engine_.set_current_line(line);
    if (settings_.select_start()) set_caret_line(line);
}

void FileSession::editor_key_released() {
    set_text_modified(true);
    // An edit at the stop line makes it another program there.
    links_.program_changed();
}

void FileSession::clear_button() {
    engine_.end_output();
    // A long received program is dropped at once; a short one stays on the clipboard so that
    // a Clear by mistake can be pasted back.
    // A large program stays in its file and never goes to the clipboard.
    if (!large_program() && editor_.line_count() < 2000)
        surface_.set_clipboard_text(editor_.text());
    clear_editor_text();
    clear_current_file();
}

std::string FileSession::proposed_program_file_name() const {
    std::vector<std::string> first_lines;
    const int count = std::min(editor_.line_count(), static_cast<int>(kProgramNameLines));
    for (int n = 1; n <= count; ++n)
        first_lines.push_back(editor_.line(n));
    const std::string name = program_name_from_lines(first_lines);
    if (name.empty()) return {};
    return with_program_extension(name, settings_.default_extension());
}

// --- the current file ---------------------------------------------------------------------

void FileSession::set_current_file(const std::string& path) {
    current_file_ = path;
    // Every load and save names its file here: the journal keeps what it was on disk then.
    // A bare name (the Mazatrol exchange shows its file by name alone) is no file to read.
    // Without a journal folder (a dry run) nothing keeps the print.
    current_file_print_.start(path.starts_with('/') && !journal_.folder().empty() ? path
                                                                                  : std::string{});
    surface_.display_short_filename(name_part(path));
    links_.program_changed();
}

void FileSession::clear_current_file() {
    set_current_file("");
}

// --- loading ------------------------------------------------------------------------------

void FileSession::load_program(const std::string& path) {
    if (load_large_program(path)) {
        set_text_modified(false);
        set_current_file(path);
        links_.program_loaded();
        warn_of_control_bytes(control_bytes_at_start(path), " in its first megabyte");
        return;
    }
    editor_.load_file(path);
    set_text_modified(false);
    set_current_file(path);
    // After a restart the place is shown again with the program it belongs to.
    links_.program_loaded();
    warn_of_control_bytes(editor_.control_bytes(), "");
}

void FileSession::warn_of_control_bytes(const ControlBytes& controls, const std::string& where) {
    // A binary file opened by mistake would put NULs and handshake codes on the wire; the
    // operator is told before anything is sent, and asked again at Send.
    loaded_controls_ = controls;
    if (controls.count() == 0) return;
    surface_.message_box("Not a Text Program",
                         std::to_string(controls.count()) + " control character" +
                             (controls.count() == 1 ? "" : "s") + where + ", the first on line " +
                             std::to_string(controls.first_line()) + ". It can still be sent.",
                         kBoxWarningOk);
}

}  // namespace perfora
