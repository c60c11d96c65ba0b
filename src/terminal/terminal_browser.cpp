// The file browser's handlers: taps, double taps, long taps and the filter.
#include "terminal/terminal.h"
#include "text/path_util.h"
#include "mazatrol/mazatrol_view.h"

namespace perfora {

void Terminal::set_current_folder(const std::string& folder) {
    browser_.set_current_folder(folder);
}

void Terminal::list_folder(const std::string& folder) {
    browser_.list_folder(folder);
    if (!browser_.window_shown()) return;
    overlays_.folder_label = path_for_label(browser_.current_folder());
    overlays_.changed();
    update_caption();
}

void Terminal::file_tapped(int index) {
    browser_.tap(index);
    const BrowserItem* item = browser_.last_tapped_item();
    if (!item) return;
    const std::string folder = browser_.current_folder();
    if (item->kind == kBrowserFolder) {
        list_folder(folder + item->text);
    } else if (item->text.find("Up Level") != std::string::npos) {
        list_folder(parent_folder(folder));
    } else {
        const std::string path = folder + item->text;
        if (overlays_.delete_visible) overlays_.delete_filename_label = path_for_label(path);
        if (overlays_.save_visible) {
            overlays_.folder_label = path_for_label(folder);
            overlays_.save_filename = item->text;
            // The save goes to the tapped file; the header keeps showing the loaded one.
            current_file_ = path;
        }
        overlays_.changed();
    }
}

void Terminal::file_double_tapped() {
    if (overlays_.save_visible || overlays_.delete_visible) return;
    open_list_item(browser_.last_tapped());
}

void Terminal::open_list_item(int index) {
    if (index < 0 || index >= static_cast<int>(browser_.items().size())) return;
    const BrowserItem item = browser_.items()[static_cast<std::size_t>(index)];
    const std::string folder = browser_.current_folder();
    if (item.kind == kBrowserFolder) {
        list_folder(folder + item.text);
        return;
    }
    if (item.kind == kBrowserUpLevel) {
        list_folder(parent_folder(folder));
        return;
    }
    browser_.select(index);
    const std::string path = folder + item.text;
    if (live_.file_type == FileType::kMazatrol) {
        show_mazatrol_file(*this, path);
        return;
    }
    if (live_.file_type != FileType::kText) return;
    // The editor is locked while a transfer runs: replacing the text under a running send
    // would put another program's lines on the wire.
    if (editor_locked_) return;
    if (is_text_modified()) {
        switch (ask_save_text()) {
            case kAnswerYes:
                save();
                return;
            case kAnswerNo:
                load_program(path);
                return;
            default:
                return;
        }
    }
    load_program(path);
}

void Terminal::load_program(const std::string& path) {
    if (load_large_program(path)) {
        set_text_modified(false);
        set_current_file(path);
        warn_of_control_bytes(control_bytes_at_start(path), " in its first megabyte");
        return;
    }
    editor_.load_file(path);
    set_text_modified(false);
    set_current_file(path);
    // After a restart the place is shown again with the program it belongs to.
    if (const auto stop = kept_stop_line()) show_progress(stopped_at_text(*stop));
    warn_of_control_bytes(editor_.control_bytes(), "");
}

void Terminal::warn_of_control_bytes(const ControlBytes& controls, const std::string& where) {
    // A binary file opened by mistake would put NULs and handshake codes on the wire; the
    // operator is told before anything is sent, and may still send it.
    if (controls.count() == 0) return;
    message_box("Not a Text Program",
                std::to_string(controls.count()) + " control character" +
                    (controls.count() == 1 ? "" : "s") + where + ", the first on line " +
                    std::to_string(controls.first_line()) + ". It can still be sent.",
                kBoxWarningOk);
}

void Terminal::file_long_tapped(int index) {
    // The press selects the item and makes it the last one touched, without opening it.
    browser_.tap(index);
    if (browser_.selected() < 0) return;
    overlays_.delete_filename_label = path_for_label(browser_.selected_file_path());
    surface_.close_keyboard();
    show_delete_layout(true);
}

void Terminal::file_list_released(bool left_button, bool ctrl_held) {
    if (!left_button || !ctrl_held) return;
    const std::string path = browser_.selected_file_path();
    if (path.empty()) return;
    overlays_.delete_filename_label = path_for_label(path);
    surface_.close_keyboard();
    show_delete_layout(true);
}

std::string Terminal::file_name_from_list() {
    const BrowserItem* item = browser_.last_tapped_item();
    if (browser_.selected() < 0 || !item) return {};
    return browser_.current_folder() + item->text;
}

void Terminal::filter_changed(const std::string& text) {
    browser_.set_filter_text(text);
    list_folder(browser_.current_folder());
}

void Terminal::clear_filter() {
    filter_changed("");
}

}  // namespace perfora
