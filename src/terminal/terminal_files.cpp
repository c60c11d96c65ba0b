// Saving the editor text, the unsaved-text question, deleting programs, and the two overlay
// boxes that do it by touch.
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "terminal/terminal.h"
#include "text/path_util.h"
#include "text/text_util.h"
#include "config/translations.h"
#include "serial/serial_link.h"

namespace perfora {

int Terminal::ask_save_text() {
    if (!editor_.is_text_modified()) return kAnswerNo;
    return message_box("Text Not Saved. Do You Want to Save it?", "", kBoxYesNoCancel);
}

void Terminal::save() {
    engine_.set_select_start_once(false);
    if (!editable("Save")) return;
    const bool empty =
        editor_.line_count() == 0 || (editor_.line_count() == 1 && editor_.line(1).empty());
    // Mazatrol programs are saved by their receive, straight into a file.
    if (empty || live_.file_type == FileType::kMazatrol) return;
    open_save_as(0);
}

void Terminal::open_save_as(int kind) {
    overlays_.save_title = kind == 2 ? "Save Mazatrol To:" : "Save As:";
    engine_.end_of_file_timer().stop();
    surface_.close_settings();
    // A received text belongs to no file yet: the program's own name is the one to propose.
    overlays_.save_filename =
        current_file_.empty() ? proposed_program_file_name() : name_part(current_file_);
    overlays_.folder_label = path_for_label(browser_.current_folder());
    show_save_layout(true);
}

void Terminal::hide_overlays() {
    const bool locked_by_overlay = overlays_.save_visible || overlays_.delete_visible;
    overlays_.save_visible = false;
    overlays_.delete_visible = false;
    overlays_.new_machine_visible = false;
    overlays_.shortcuts_visible = false;
    overlays_.changed();
    if (locked_by_overlay) release_overlay_lock();
    surface_.close_settings();
}

void Terminal::release_overlay_lock() {
    if (buttons_enabled_) set_editor_editable(true);
}

void Terminal::show_save_layout(bool visible) {
    hide_overlays();
    overlays_.save_visible = visible;
    overlays_.changed();
    if (visible) {
        if (settings_.auto_keyboard()) surface_.show_keyboard_for_save_name();
        surface_.focus_save_filename();
        set_editor_editable(false);
    } else {
        release_overlay_lock();
    }
}

void Terminal::show_delete_layout(bool visible) {
    hide_overlays();
    overlays_.delete_visible = visible;
    overlays_.changed();
    if (visible) {
        set_editor_editable(false);
    } else {
        release_overlay_lock();
    }
}

void Terminal::set_save_filename(const std::string& name) {
    overlays_.save_filename = name;
}

bool Terminal::save_from_layout() {
    if (overlays_.save_filename.empty()) overlays_.save_filename = name_part(current_file_);
    if (overlays_.save_filename.empty()) return false;
    overlays_.save_filename =
        add_default_extension(overlays_.save_filename, settings_.default_extension());
    overlays_.changed();
    const std::string path = browser_.current_folder() + overlays_.save_filename;
    std::error_code ec;
    if (std::filesystem::exists(path, ec) &&
        message_box("File Exists. Overwrite?", path, kBoxYesNo) != kAnswerYes) {
        return false;
    }
    if (live_.file_type == FileType::kText) save_text_file(path);
    if (live_.file_type == FileType::kMazatrol) open_mazatrol_output(path);
    return true;
}

void Terminal::open_mazatrol_output(const std::string& path) {
    mazatrol_.open_mazatrol_output(path);
}

void Terminal::save_text_file(const std::string& path) {
    editor_.save_file(path);
    set_text_modified(false);
    set_current_file(path);
    show_status(std::string{Translations::ui_file_saved});
    // A Linux folder's name is its exact bytes, so the browser lists its own folder again
    // rather than the upper-cased name the comparison uses.
    if (to_upper_ascii(folder_part(path)) == to_upper_ascii(browser_.current_folder())) {
        list_folder(browser_.current_folder());
    }
}

void Terminal::confirm_save_as() {
    if (!save_from_layout()) return;
    show_save_layout(false);
    surface_.close_keyboard();
}

void Terminal::cancel_save_as() {
    if (status_text_.find("Saved") != std::string::npos) show_status("");
    show_save_layout(false);
    surface_.close_keyboard();
}

void Terminal::confirm_delete() {
    if (overlays_.delete_filename_label.empty()) {
        surface_.show_message(std::string{Translations::ui_no_file_selected});
        return;
    }
    const std::string path = path_from_label(overlays_.delete_filename_label);
    std::error_code ignored;
    const bool current =
        !current_file_.empty() && std::filesystem::equivalent(path, current_file_, ignored);
    if (::unlink(path.c_str()) != 0) throw file_error("Cannot delete file", path, errno);
    // The text stays in the editor, but no longer belongs to a file: the header must not name
    // one, and a Save must ask where to.
    if (current) clear_current_file();
    show_delete_layout(false);
    list_folder(browser_.current_folder());
}

void Terminal::cancel_delete() {
    show_delete_layout(false);
}

}  // namespace perfora
