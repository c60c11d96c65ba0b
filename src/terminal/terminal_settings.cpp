// The settings panel's buttons, the format and shortcut choosers, and the shortcuts editor.
#include "terminal/terminal.h"

namespace perfora {

void Terminal::load_shortcuts() {
    shortcuts_.load_shortcuts(settings_.default_read_directory());
}

void Terminal::show_folder_with_shortcut(const std::string& folder) {
    shortcuts_.show_folder_with_shortcut(folder);
}

void Terminal::settings_slide_finished(bool slid_out) {
    // Only a panel that has slid out writes, and only when something was changed in it. A
    // save resets the transfer, so one never runs under an armed or running transfer: the
    // change stays pending until the panel slides out with the buttons free.
    if (slid_out && settings_.settings_changed && buttons_enabled_) {
        store_.save_machine_format(store_.current_machine_name());
    }
}

void Terminal::choose_default_folder() {
    const std::string folder = surface_.select_folder();
    if (!folder.empty()) settings_.set_default_read_directory(folder);
}

void Terminal::create_format(const std::string& name) {
    if (name.empty()) return;
    overlays_.new_machine_visible = false;
    overlays_.changed();
    surface_.close_keyboard();
    store_.new_format(name);
}

void Terminal::delete_current_format() {
    const std::string name = store_.current_machine_name();
    if (message_box("Delete Machine Format?", name, kBoxYesNo) != kAnswerYes) return;
    store_.delete_format();
}

void Terminal::choose_machine(int item) {
    const auto& names = settings_.machine_list();
    if (item < 0 || item >= static_cast<int>(names.size())) return;
    store_.set_machine_dropdown(names[static_cast<std::size_t>(item)]);
    store_.switch_machine_format(store_.current_machine_name());
}

void Terminal::reload_machine_format() {
    store_.switch_machine_format(store_.current_machine_name());
}

void Terminal::choose_shortcut(int item) {
    shortcuts_.choose(item, settings_.default_read_directory());
    update_caption();
}

void Terminal::add_shortcut() {
    surface_.close_keyboard();
    if (!shortcuts_.add_row()) warning_box("Need Description and Path");
}

void Terminal::save_shortcuts() {
    shortcuts_.save_shortcuts(settings_.default_read_directory());
}

void Terminal::browse_shortcut_folder() {
    const std::string folder = surface_.select_folder();
    if (folder.empty()) return;
    shortcuts_.path_field = folder;
    shortcuts_.changed();
}

}  // namespace perfora
