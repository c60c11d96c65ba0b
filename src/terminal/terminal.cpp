#include "terminal/terminal.h"

#include <algorithm>

#include "text/path_util.h"
#include "config/translations.h"
#include "mazatrol/mazatrol_file.h"
#include "script/script_host.h"
#include "serial/serial_link.h"
#include "serial/port_mapping.h"

namespace perfora {

std::string message_box_text(const std::string& message, const std::string& detail) {
    return message + "\r\n" + detail;
}

DncSystem::DncSystem(ProductEnvironment environment, OperatorSurface& surface, EditorText& editor,
                     SerialPort& port, EventLoop& loop)
    : surface_(surface),
      editor_(editor),
      loop_(loop),
      environment_(std::move(environment)),
      product_(load_product_info(environment_)),
      ini_(product_.user_data_folder + "dnc.ini"),
      store_(ini_, product_.user_data_folder, settings_, live_, *this),
      browser_(settings_),
      shortcuts_(ini_, DirectoryShortcuts::Host{
                           [this](const std::string& folder) { list_folder(folder); },
                           [this](const std::string& text) { return store_.measure_text(text); }}),
      data_module_(std::make_unique<TDataModule1>(loop)),
      engine_(transfer_, *data_module_, live_, settings_, *this, loop),
      mazatrol_(*this) {
    data_module_->attach(port, live_, transfer_, *this);
    scripts_ = std::make_unique<ScriptHost>(*this, live_);
    engine_.set_scripts(scripts_.get());
    engine_.set_mazatrol(&mazatrol_);
    settings_.subscribe_changes(
        [this](SettingsControl control) { settings_control_changed(control); });
    data_module_->on_first_dir = [this] { first_dir_timer(); };
}

DncSystem::~DncSystem() = default;

// --- start-up and shutdown --------------------------------------------------------------

void DncSystem::main_form_create() {
    system_menu_.add_system_menu_entries("about,helpfile");
    settings_.set_com_port_items(list_serial_ports(data_module_->Comm1->present_devices(), ini_));
    store_.list_machine_formats();
    update_caption();
    LoadDirectories();
}

void DncSystem::last_form_create() {
    const std::string last_machine =
        ini_.read_string(kTapehouseSection, "LastMachine", kDefaultFormatName);
    init_mazatrol_types();
    settings_.set_mazatrol_visible(true);
    store_.switch_machine_format(last_machine);
}

void DncSystem::form_show() {
    browser_.set_window_shown();
    surface_.size_button_bar();
    data_module_->FirstDIRTimer().set_interval(10);
    data_module_->FirstDIRTimer().start();
}

void DncSystem::first_dir_timer() {
    list_folder(browser_.current_folder());
    surface_.size_button_bar();
}

bool DncSystem::form_close_query() {
    switch (ask_save_text()) {
        case kAnswerCancel:
            return false;
        case kAnswerYes:
            SaveButtonClick();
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
    surface_.set_caption(window_caption(browser_.current_folder()));
}

// --- status display and dialogs -----------------------------------------------------------

void DncSystem::show_status(const std::string& text) {
    if (live_.file_type == 2) {
        status_text_ = "Mazatrol- " + text;
        surface_.display_status(status_text_, kStatusOrange);
    } else {
        status_text_ = text;
        surface_.display_status(status_text_, kStatusYellow);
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

void DncSystem::show_plain_message(const std::string& text) {
    surface_.show_message(text);
}

bool DncSystem::ask_abort(const std::string& text) {
    return surface_.ask_abort(text);
}

void DncSystem::shell_open(const std::string& file, const std::string& parameter) {
    surface_.shell_open(file, parameter);
}

void DncSystem::sleep_ms(int milliseconds) {
    loop_.sleep_ms(milliseconds);
}

void DncSystem::warning_box(const std::string& message) {
    message_box(message, "", kBoxWarningOk);
}

void DncSystem::enable_buttons() {
    data_module_->EndOfFileTimer().stop();
    set_editor_editable(true);
    transfer_.send_start_pending = false;
    buttons_enabled_ = true;
    surface_.set_transfer_buttons_enabled(true);
    set_caret_line(1);
    update_subprogram_label();
}

void DncSystem::disable_buttons() {
    buttons_enabled_ = false;
    surface_.set_transfer_buttons_enabled(false);
}

void DncSystem::process_messages() {
    loop_.process_messages();
}

void DncSystem::wait_for_events(int max_ms) {
    loop_.wait_for_events(max_ms);
}

void DncSystem::close_settings() {
    surface_.close_settings();
}

void DncSystem::show_progress(const std::string& text) {
    surface_.display_progress(text);
}

int popup_list_height(int item_count, int client_height) {
    const int rows = std::max(item_count, 2);
    const int fit = static_cast<int>(client_height / 60.0 - 1.0);
    return 60 * std::max(0, std::min(rows, fit));
}

double button_bar_height(bool wrapped, double button_height) {
    return (wrapped ? 2.6 : 1.5) * button_height;
}

void DncSystem::settings_control_changed(SettingsControl control) {
    settings_.settings_changed = true;
    if (control == SettingsControl::FilterFiles) list_folder(browser_.current_folder());
}

// --- serial port ---------------------------------------------------------------------------

bool DncSystem::comm_active() {
    return data_module_->comm_active();
}

bool DncSystem::comm_open() {
    return data_module_->comm_open();
}

void DncSystem::comm_close() {
    data_module_->comm_close();
}

void DncSystem::comm_ready() {
    data_module_->comm_ready();
}

void DncSystem::reset_transfer() {
    engine_.ResetButtonClick();
}

// --- the Mazatrol exchange's reach --------------------------------------------------------

void DncSystem::set_editor_text(const std::string& text) {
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

void DncSystem::write_string(std::string_view bytes) {
    data_module_->write_string(bytes);
}

void DncSystem::start_loop_timer() {
    data_module_->LoopTimer().start();
}

}  // namespace perfora
