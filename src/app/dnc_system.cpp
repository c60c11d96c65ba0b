/*
 * Ties the operator's window to the stored settings, the machine formats and the current folder,
 * reaching the screen, editor and timers only through the interfaces passed in. Start-up fills the
 * format list, selects the format used last and then shows the window; closing writes that
 * format's name back for the next run. Folder changes go through list_folder, which merely records
 * the folder until form_show has run. Status text and message boxes likewise pass through a few
 * shared methods, so their wording and colour are decided in one place.
 */
#include "app/dnc_system.h"

#include "app/path_util.h"
#include "app/translations.h"
#include "serial/data_module.h"

namespace perfora {

std::string message_box_text(const std::string& message, const std::string& detail) {
    return message + "\r\n" + detail;
}

// Both callbacks capture this, so the object must stay at one address while they can still fire.
// The ini path is joined without a separator, so the user data folder has to end in one.
DncSystem::DncSystem(ProductEnvironment environment, OperatorSurface& surface, EditorText& editor,
                     EventLoop& loop)
    : surface_(surface),
      editor_(editor),
      loop_(loop),
      environment_(std::move(environment)),
      product_(load_product_info(environment_)),
      ini_(product_.user_data_folder + "dnc.ini"),
      store_(ini_, product_.user_data_folder, settings_, live_, *this),
      data_module_(std::make_unique<TDataModule1>(loop)) {
    settings_.subscribe_changes(
        [this](SettingsControl control) { settings_control_changed(control); });
    data_module_->set_first_dir_handler([this] { first_dir_timer(); });
}

// Defined here because unique_ptr needs the complete TDataModule1 to destroy it, and this file
// includes its header.
DncSystem::~DncSystem() = default;

// --- start-up and shutdown --------------------------------------------------------------

void DncSystem::main_form_create() {
    system_menu_.add_system_menu_entries("about,helpfile");
    store_.list_machine_formats();
    update_caption();
}

void DncSystem::last_form_create() {
    // Reads the key that form_close writes, and falls back to the default format when there is
    // none.
    const std::string last_machine =
        ini_.read_string(kTapehouseSection, "LastMachine", kDefaultFormatName);
    settings_.set_mazatrol_visible(true);
    store_.switch_machine_format(last_machine);
}

void DncSystem::form_show() {
    // Must be set before the timer fires, or list_folder would return early and the first listing
    // would be lost.
    window_shown_ = true;
    surface_.size_button_bar();
    data_module_->FirstDIRTimer().set_interval(10);
    data_module_->FirstDIRTimer().start();
}

void DncSystem::first_dir_timer() {
    // Lists the folder recorded during start-up, when list_folder could not yet do more than
    // remember it.
    list_folder(current_folder_);
    surface_.size_button_bar();
}

// Returns true only when the window may close. Yes starts the save and still answers false, so the
// window stays open and closing has to be asked for again.
bool DncSystem::form_close_query() {
    switch (ask_save_text()) {
        case kAnswerCancel:
            return false;
        case kAnswerYes:
            // The handler may be unset, and calling an empty std::function would throw.
            if (save_button_click) save_button_click();
            return false;
        default:
            return true;
    }
}

void DncSystem::form_close() {
    ini_.write_string(kTapehouseSection, "LastMachine", store_.current_machine_name());
}

bool DncSystem::key_down(int key_code) {
    SystemMenuAction action = SystemMenuAction::kNone;
    // False means the menu did not take the key. Once it has, the answer is true even when no
    // action follows.
    if (!system_menu_.key_down(key_code, action)) return false;
    switch (action) {
        case SystemMenuAction::kShowAbout:
            surface_.show_about_box();
            break;
        case SystemMenuAction::kOpenCompiledHelp:
            surface_.open_document(compiled_help_path(product_.user_data_folder));
            break;
        case SystemMenuAction::kOpenHtmlHelp:
            surface_.open_document(html_help_path(product_.user_data_folder));
            break;
        case SystemMenuAction::kNone:
            break;
    }
    return true;
}

void DncSystem::update_caption() {
    surface_.set_caption(window_caption(current_folder_));
}

// --- status display and dialogs -----------------------------------------------------------

void DncSystem::show_status(const std::string& text) {
    // File type 2 is the Mazatrol format, whose status gets a prefix and its own colour.
    if (live_.file_type == 2) {
        surface_.display_status("Mazatrol- " + text, kStatusOrange);
    } else {
        surface_.display_status(text, kStatusYellow);
    }
}

void DncSystem::set_xon_indicator(bool on) {
    surface_.display_xon_indicator(on);
}

void DncSystem::update_subprogram_label() {
    // The subprogram option is hidden and always clear, so the label stays empty.
    surface_.set_subprogram_label("");
}

int DncSystem::message_box(const std::string& message, const std::string& detail, int kind) {
    return surface_.message_box(message, detail, kind);
}

void DncSystem::warning_box(const std::string& message) {
    message_box(message, "", kBoxWarningOk);
}

int DncSystem::ask_save_text() {
    // Unchanged text answers No without a box, so form_close_query goes straight to its default
    // branch and lets the window close.
    if (!editor_.is_text_modified()) return kAnswerNo;
    return message_box("Text Not Saved. Do You Want to Save it?", "", kBoxYesNoCancel);
}

// --- file browser -------------------------------------------------------------------------

void DncSystem::set_current_folder(const std::string& folder) {
    current_folder_ = with_trailing_separator(folder);
}

void DncSystem::list_folder(const std::string& folder) {
    // Recorded before the early return, so the folder chosen last during start-up is the one the
    // timer lists.
    set_current_folder(folder);
    // Before the first show only the folder is recorded; the first listing waits for the
    // window's final size.
    if (!window_shown_) return;
    update_caption();
}

void DncSystem::show_folder_with_shortcut(const std::string& folder) {
    // An empty folder is ignored and the current one stays in place.
    if (folder.empty()) return;
    list_folder(normalise_path(folder, ""));
}

void DncSystem::settings_control_changed(SettingsControl control) {
    // Any control marks the settings as changed, but only the file filter affects the listing, so
    // only it lists the folder again.
    settings_.settings_changed = true;
    if (control == SettingsControl::FilterFiles) list_folder(current_folder_);
}

// --- serial port --------------------------------------------------------------------------
// The port layer is not part of this build yet: the port never opens, and its state reads as
// the closed-port status.

bool DncSystem::comm_active() {
    return false;
}

bool DncSystem::comm_open() {
    return false;
}

void DncSystem::comm_close() {}

void DncSystem::comm_ready() {
    show_status(std::string{Translations::ui_cannot_initialize} + ": " + "Comm " +
                std::to_string(live_.comm_port));
}

void DncSystem::reset_transfer() {
    comm_ready();
}

}  // namespace perfora
