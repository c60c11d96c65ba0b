#include "terminal/terminal.h"

#include <algorithm>

#include "text/path_util.h"
#include "text/program_text.h"
#include "text/text_file.h"
#include "config/translations.h"
#include "mazatrol/mazatrol_file.h"
#include "script/script_host.h"
#include "serial/serial_link.h"
#include "serial/port_mapping.h"

namespace perfora {

Terminal::Terminal(ProductEnvironment environment, OperatorSurface& surface, EditorText& editor,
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
      link_(std::make_unique<SerialLink>(loop)),
      engine_(*link_, live_, settings_, *this, loop),
      mazatrol_(*this),
      journal_(loop),
      first_dir_timer_(create_one_shot_timer(loop, 10, [this] { on_first_dir_timeout(); })) {
    link_->attach(port, live_, *this);
    scripts_ = std::make_unique<ScriptHost>(*this, live_);
    scripts_->set_memory_limit_mb(
        ini_.read_integer(kTapehouseSection, "ScriptMemoryMB", ScriptHost::kDefaultMemoryMB));
    engine_.set_scripts(scripts_.get());
    engine_.set_mazatrol(&mazatrol_);
    wire_journal();
    settings_.subscribe_changes(
        [this](SettingsControl control) { settings_control_changed(control); });
    program_ = dynamic_cast<ProgramText*>(&editor_);
    if (program_) {
        program_->on_large_program_changed(
            [this](LargeProgram* program) { surface_.show_large_program(program); });
    }
}

Terminal::~Terminal() = default;

// --- start-up and shutdown --------------------------------------------------------------

void Terminal::start_up() {
    // A save killed half-way leaves its hidden temporary file behind; the next start clears
    // those of dnc.ini away.
    remove_stale_temporary_files(product_.user_data_folder);
    system_menu_.add_system_menu_entries("about,helpfile,journal");
    settings_.set_com_port_items(list_serial_ports(link_->port()->present_devices(), ini_));
    store_.list_machine_formats();
    update_caption();
    load_shortcuts();
}

void Terminal::apply_last_format() {
    const std::string last_machine =
        ini_.read_string(kTapehouseSection, "LastMachine", kDefaultFormatName);
    settings_.set_mazatrol_visible(true);
    store_.switch_machine_format(last_machine);
}

void Terminal::window_shown() {
    browser_.set_window_shown();
    surface_.size_button_bar();
    first_dir_timer_->start();
}

void Terminal::on_first_dir_timeout() {
    list_folder(browser_.current_folder());
    surface_.size_button_bar();
}

bool Terminal::may_close() {
    switch (ask_save_text()) {
        case kAnswerCancel:
            return false;
        case kAnswerYes:
            save();
            return false;
        default:
            return true;
    }
}

void Terminal::shut_down() {
    engine_.cut_short_receive();
    ini_.write_string(kTapehouseSection, "LastMachine", store_.current_machine_name());
}

bool Terminal::key_down(int key_code) {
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
        case SystemMenuAction::kGoToLine:
            surface_.open_find_bar(OperatorSurface::FindBarField::kLine);
            break;
        case SystemMenuAction::kFind:
            surface_.open_find_bar(OperatorSurface::FindBarField::kText);
            break;
        case SystemMenuAction::kShowJournal:
            surface_.show_journal();
            break;
        case SystemMenuAction::kNone:
            break;
    }
    return true;
}

void Terminal::update_caption() {
    surface_.set_caption(window_caption(browser_.current_folder()));
}

// --- status display and dialogs -----------------------------------------------------------

void Terminal::show_status(const std::string& text) {
    if (live_.file_type == FileType::kMazatrol) {
        status_text_ = "Mazatrol- " + text;
        surface_.display_status(status_text_, kStatusOrange);
    } else {
        status_text_ = text;
        surface_.display_status(status_text_, kStatusYellow);
    }
}

void Terminal::show_held_status(const std::string& text) {
    status_text_ = text;
    surface_.display_status(status_text_, kStatusHeld);
}

void Terminal::set_xon_indicator(bool on) {
    surface_.display_xon_indicator(on);
}

void Terminal::update_subprogram_label() {
    // The subprogram option is hidden and always clear, so the label stays empty.
    surface_.set_subprogram_label("");
}

int Terminal::message_box(const std::string& message, const std::string& detail, int kind) {
    return surface_.message_box(message, detail, kind);
}

void Terminal::show_plain_message(const std::string& text) {
    surface_.show_message(text);
}

bool Terminal::ask_abort(const std::string& text) {
    return surface_.ask_abort(text);
}

void Terminal::shell_open(const std::string& file, const std::string& parameter) {
    surface_.shell_open(file, parameter);
}

void Terminal::sleep_ms(int milliseconds) {
    loop_.sleep_ms(milliseconds);
}

void Terminal::warning_box(const std::string& message) {
    message_box(message, "", kBoxWarningOk);
}

void Terminal::enable_buttons() {
    engine_.end_of_file_timer().stop();
    set_editor_editable(true);
    engine_.drop_pending_send();
    buttons_enabled_ = true;
    surface_.set_transfer_buttons_enabled(true);
    set_caret_line(1);
    update_subprogram_label();
    refresh_resume();
}

void Terminal::disable_buttons() {
    buttons_enabled_ = false;
    surface_.set_transfer_buttons_enabled(false);
}

void Terminal::process_messages() {
    loop_.process_messages();
}

void Terminal::close_settings() {
    // Send and Receive put the panel away at once and save a pending change before the
    // transfer begins, with the reset a save does. Left to the end of the slide, the save
    // would come half a second later and reset the transfer that had just started.
    if (surface_.close_settings_now() && settings_.settings_changed) {
        store_.save_machine_format(store_.current_machine_name());
    }
}

void Terminal::show_progress(const std::string& text) {
    progress_text_ = text;
    surface_.display_progress(text);
}

void Terminal::show_port_problem(const std::string& reason) {
    surface_.display_port_problem(reason);
}

void Terminal::settings_control_changed(SettingsControl control) {
    settings_.settings_changed = true;
    if (control == SettingsControl::FilterFiles) list_folder(browser_.current_folder());
}

// --- serial port ---------------------------------------------------------------------------

bool Terminal::port_is_open() {
    return link_->port_is_open();
}

bool Terminal::port_settings_differ() {
    return link_->line_settings_differ();
}

bool Terminal::reopen_port() {
    return link_->reopen_port();
}

void Terminal::close_port() {
    link_->close_port();
}

void Terminal::report_port_state() {
    link_->report_port_state();
}

void Terminal::reset() {
    scripts_->request_halt();
    engine_.reset();
}

void Terminal::clear() {
    scripts_->request_halt();
    engine_.clear();
}

void Terminal::reset_transfer() {
    engine_.reset_after_reopen();
}

// --- the Mazatrol exchange's reach --------------------------------------------------------

void Terminal::set_editor_text(const std::string& text) {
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

void Terminal::write_string(std::string_view bytes) {
    link_->write_string(bytes);
}

void Terminal::start_loop_timer() {
    engine_.loop_timer().start();
}

}  // namespace perfora
