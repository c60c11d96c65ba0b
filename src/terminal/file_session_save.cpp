// Saving the editor text, the unsaved-text question, deleting programs, and the two overlay
// boxes that do it by touch.
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "config/machine_format.h"
#include "config/message_boxes.h"
#include "config/settings_model.h"
#include "config/translations.h"
#include "mazatrol/mazatrol_transfer.h"
#include "serial/transfer_engine.h"
#include "terminal/file_browser.h"
#include "terminal/file_session.h"
#include "terminal/operator_surface.h"
#include "terminal/overlays.h"
#include "terminal/status_line.h"
#include "text/editor_text.h"
#include "text/path_util.h"
#include "text/text_file.h"
#include "text/text_util.h"

namespace perfora {

int FileSession::ask_save_text() {
    if (!editor_.is_text_modified()) return kAnswerNo;
    return surface_.message_box("Text Not Saved. Do You Want to Save it?", "", kBoxYesNoCancel);
}

void FileSession::save() {
    engine_.set_select_start_once(false);
    if (!editable("Save")) return;
    const bool empty =
        editor_.line_count() == 0 || (editor_.line_count() == 1 && editor_.line(1).empty());
    // Mazatrol programs are saved by their receive, straight into a file.
    if (empty || live_.file_type == FileType::kMazatrol) return;
    open_save_as(0);
}

void FileSession::open_save_as(int kind) {
    overlays_.save_title = kind == 2 ? "Save Mazatrol To:" : "Save As:";
    engine_.end_of_file_timer().stop();
    surface_.close_settings();
    // A received text belongs to no file yet: the program's own name is the one to propose.
    overlays_.save_filename =
        current_file_.empty() ? proposed_program_file_name() : name_part(current_file_);
    overlays_.folder_label = path_for_label(browser_.current_folder());
    show_save_layout(true);
}

void FileSession::hide_overlays() {
    const bool locked_by_overlay = overlays_.save_visible || overlays_.delete_visible;
    overlays_.save_visible = false;
    overlays_.delete_visible = false;
    overlays_.new_machine_visible = false;
    overlays_.shortcuts_visible = false;
    overlays_.changed();
    if (locked_by_overlay) release_overlay_lock();
    surface_.close_settings();
}

void FileSession::release_overlay_lock() {
    if (links_.buttons_enabled()) set_editor_editable(true);
}

void FileSession::show_save_layout(bool visible) {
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

void FileSession::show_delete_layout(bool visible) {
    hide_overlays();
    overlays_.delete_visible = visible;
    overlays_.changed();
    if (visible) {
        set_editor_editable(false);
    } else {
        release_overlay_lock();
    }
}

void FileSession::open_delete_box(const std::string& path) {
    overlays_.delete_filename_label = path_for_label(path);
    surface_.close_keyboard();
    show_delete_layout(true);
}

void FileSession::file_tapped_for_box(const std::string& folder, const std::string& name) {
    const std::string path = folder + name;
    if (overlays_.delete_visible) overlays_.delete_filename_label = path_for_label(path);
    if (overlays_.save_visible) {
        overlays_.folder_label = path_for_label(folder);
        overlays_.save_filename = name;
        // The save goes to the tapped file; the header keeps showing the loaded one.
        current_file_ = path;
    }
    overlays_.changed();
}

void FileSession::set_save_filename(const std::string& name) {
    overlays_.save_filename = name;
}

bool FileSession::save_from_layout() {
    if (overlays_.save_filename.empty()) overlays_.save_filename = name_part(current_file_);
    if (overlays_.save_filename.empty()) return false;
    overlays_.save_filename =
        add_default_extension(overlays_.save_filename, settings_.default_extension());
    overlays_.changed();
    const std::string path = browser_.current_folder() + overlays_.save_filename;
    std::error_code ec;
    if (std::filesystem::exists(path, ec) &&
        surface_.message_box("File Exists. Overwrite?", path, kBoxYesNoSafe) != kAnswerYes) {
        return false;
    }
    if (live_.file_type == FileType::kText) save_text_file(path);
    if (live_.file_type == FileType::kMazatrol) open_mazatrol_output(path);
    return true;
}

void FileSession::open_mazatrol_output(const std::string& path) {
    mazatrol_.open_mazatrol_output(path);
}

void FileSession::save_text_file(const std::string& path) {
    editor_.save_file(path);
    set_text_modified(false);
    set_current_file(path);
    status_.show(std::string{Translations::ui_file_saved});
    // A Linux folder's name is its exact bytes, so the browser lists its own folder again
    // rather than the upper-cased name the comparison uses.
    if (to_upper_ascii(folder_part(path)) == to_upper_ascii(browser_.current_folder())) {
        links_.relist_folder();
    }
}

void FileSession::confirm_save_as() {
    if (!save_from_layout()) return;
    show_save_layout(false);
    surface_.close_keyboard();
}

void FileSession::cancel_save_as() {
    if (status_.text().find("Saved") != std::string::npos) status_.show("");
    show_save_layout(false);
    surface_.close_keyboard();
}

void FileSession::confirm_delete() {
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
    links_.relist_folder();
}

void FileSession::cancel_delete() {
    show_delete_layout(false);
}

}  // namespace perfora
