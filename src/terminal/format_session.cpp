// The settings panel's buttons, the format and shortcut choosers, the shortcuts editor, and
// what applying a format reaches.
#include "terminal/format_session.h"

#include "config/message_boxes.h"
#include "config/settings_model.h"
#include "serial/serial_link.h"
#include "serial/transfer_engine.h"
#include "terminal/browser_session.h"
#include "terminal/operator_surface.h"
#include "terminal/overlays.h"

namespace perfora {

FormatSession::FormatSession(IniFile& ini, std::string user_data_folder, SettingsModel& settings,
                             LiveSettings& live, OperatorSurface& surface, Overlays& overlays,
                             SerialLink& link, TransferEngine& engine, BrowserSession& folders,
                             std::function<bool()> buttons_enabled)
    : settings_(settings),
      surface_(surface),
      overlays_(overlays),
      link_(link),
      engine_(engine),
      folders_(folders),
      buttons_enabled_(std::move(buttons_enabled)),
      store_(ini, std::move(user_data_folder), settings, live, *this),
      shortcuts_(ini, DirectoryShortcuts::Host{
                          [this](const std::string& folder) { folders_.list_folder(folder); },
                          [this](const std::string& text) { return store_.measure_text(text); }}) {}

void FormatSession::load_shortcuts() {
    shortcuts_.load_shortcuts(settings_.default_read_directory());
}

void FormatSession::show_folder_with_shortcut(const std::string& folder) {
    shortcuts_.show_folder_with_shortcut(folder);
}

void FormatSession::settings_slide_finished(bool slid_out) {
    // Only a panel that has slid out writes, and only when something was changed in it. A
    // save resets the transfer, so one never runs under an armed or running transfer: the
    // change stays pending until the panel slides out with the buttons free.
    if (slid_out && settings_.settings_changed && buttons_enabled_()) {
        store_.save_machine_format(store_.current_machine_name());
    }
}

void FormatSession::close_settings() {
    // Send and Receive put the panel away at once and save a pending change before the
    // transfer begins, with the reset a save does. Left to the end of the slide, the save
    // would come half a second later and reset the transfer that had just started.
    if (surface_.close_settings_now() && settings_.settings_changed) {
        store_.save_machine_format(store_.current_machine_name());
    }
}

void FormatSession::choose_default_folder() {
    const std::string folder = surface_.select_folder();
    if (!folder.empty()) settings_.set_default_read_directory(folder);
}

void FormatSession::create_format(const std::string& name) {
    if (name.empty() || !buttons_enabled_()) return;
    overlays_.new_machine_visible = false;
    overlays_.changed();
    surface_.close_keyboard();
    store_.new_format(name);
}

void FormatSession::delete_current_format() {
    if (!buttons_enabled_()) return;
    const std::string name = store_.current_machine_name();
    if (surface_.message_box("Delete Machine Format?", name, kBoxYesNoSafe) != kAnswerYes) return;
    store_.delete_format();
}

void FormatSession::choose_machine(int item) {
    // A transfer feeds the machine of the format it began on: the header, the folders and the
    // settings stay that machine's until it ends.
    if (!buttons_enabled_()) return;
    const auto& names = settings_.machine_list();
    if (item < 0 || item >= static_cast<int>(names.size())) return;
    store_.set_machine_dropdown(names[static_cast<std::size_t>(item)]);
    store_.switch_machine_format(store_.current_machine_name());
}

void FormatSession::reload_machine_format() {
    if (!buttons_enabled_()) return;
    store_.switch_machine_format(store_.current_machine_name());
}

void FormatSession::choose_shortcut(int item) {
    shortcuts_.choose(item, settings_.default_read_directory());
    folders_.update_caption();
}

void FormatSession::add_shortcut() {
    surface_.close_keyboard();
    if (!shortcuts_.add_row()) surface_.message_box("Need Description and Path", "", kBoxWarningOk);
}

void FormatSession::save_shortcuts() {
    shortcuts_.save_shortcuts(settings_.default_read_directory());
}

void FormatSession::browse_shortcut_folder() {
    const std::string folder = surface_.select_folder();
    if (folder.empty()) return;
    shortcuts_.path_field = folder;
    shortcuts_.changed();
}

void FormatSession::format_switched() {
    if (on_format_switched) on_format_switched();
}

void FormatSession::update_subprogram_label() {
    // The subprogram option is hidden and always clear, so the label stays empty.
    surface_.set_subprogram_label("");
}

// --- what applying a format reaches -------------------------------------------------------

bool FormatSession::port_is_open() {
    return link_.port_is_open();
}

bool FormatSession::port_settings_differ() {
    return link_.line_settings_differ();
}

bool FormatSession::reopen_port() {
    return link_.reopen_port();
}

void FormatSession::close_port() {
    link_.close_port();
}

void FormatSession::report_port_state() {
    link_.report_port_state();
}

void FormatSession::reset_transfer() {
    engine_.reset_after_reopen();
}

std::string FormatSession::current_folder() {
    return folders_.current_folder();
}

void FormatSession::set_current_folder(const std::string& folder) {
    folders_.set_current_folder(folder);
}

void FormatSession::list_folder(const std::string& folder) {
    folders_.list_folder(folder);
}

}  // namespace perfora
