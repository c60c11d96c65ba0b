/*
 * Builds the terminal's parts, ties them together through references and callbacks, and then
 * passes calls between them. Nearly every method hands its call to the part that holds the state,
 * so little is kept here beyond first_start_, which decides whether shutting down records the
 * current format. The work done here is mostly ordering: the constructor finishes the wiring
 * before any callback may run, and the end of a transfer unlocks the editor, buttons, caret and
 * Resume in a set sequence. Calls from the engine, a script or the Mazatrol exchange arrive
 * through the overrides in the second half and run straight through to a part, the surface or the
 * event loop.
 */
#include "terminal/terminal.h"

#include "config/message_boxes.h"
#include "config/translations.h"
#include "script/script_host.h"
#include "serial/port_mapping.h"
#include "serial/serial_link.h"
#include "text/text_file.h"

namespace perfora {

// Members are built in the order the header declares them, whatever the order here, so moving a
// declaration can break this list. The environment is moved into its member first, and product_
// then reads that member because the parameter has been emptied. The data folder must end in a
// separator, as none is added: "/data/" gives "/data/dnc.ini", while "/data" would give
// "/datadnc.ini". files_ takes references to parts built after it, and its callbacks use folders_
// and transfers_, so none of these may be called while the members are still being built.
Terminal::Terminal(ProductEnvironment environment, OperatorSurface& surface, EditorText& editor,
                   SerialPort& port, EventLoop& loop)
    : surface_(surface),
      editor_(editor),
      loop_(loop),
      environment_(std::move(environment)),
      product_(load_product_info(environment_)),
      ini_(product_.user_data_folder + "dnc.ini"),
      browser_(settings_),
      status_(surface, live_),
      link_(std::make_unique<SerialLink>(loop)),
      journal_(loop),
      mazatrol_(*this),
      scripts_(std::make_unique<ScriptHost>(*this, live_)),
      files_(editor, surface, status_, settings_, live_, ini_, browser_, overlays_, engine_,
             mazatrol_, journal_,
             FileSession::Links{
                 .relist_folder = [this] { folders_.list_current_folder(); },
                 .program_changed = [this] { transfers_.refresh_resume(); },
                 .program_loaded = [this] { transfers_.show_kept_stop_line(); },
                 .buttons_enabled = [this] { return transfers_.buttons_enabled(); },
             }),
      folders_(browser_, overlays_, surface, live_, files_, *this),
      formats_(ini_, product_.user_data_folder, settings_, live_, surface, overlays_, *link_,
               engine_, folders_, [this] { return transfers_.buttons_enabled(); }),
      transfers_(engine_, *scripts_, files_, formats_.store(), live_, surface, status_,
                 product_.user_data_folder, journal_, *link_, ini_, browser_, mazatrol_, loop),
      engine_(*link_, live_, settings_, files_, *this, transfers_, loop),
      first_dir_timer_(create_one_shot_timer(loop, 10, [this] { on_first_dir_timeout(); })) {
    std::error_code no_file;
    // Must be read before anything writes dnc.ini, or a new folder would pass for one already set
    // up. The error code keeps a failed check from throwing; such a failure counts as no file,
    // hence as a first start.
    first_start_ = !std::filesystem::exists(ini_.path(), no_file);
    link_->attach(port, live_, *this);
    // The default applies when dnc.ini has no ScriptMemoryMB entry.
    scripts_->set_memory_limit_mb(
        ini_.read_integer(kTapehouseSection, "ScriptMemoryMB", ScriptHost::kDefaultMemoryMB));
    // The engine's constructor is not given the scripts, the Mazatrol exchange or the journal, so
    // these three calls must come before the first transfer.
    engine_.set_scripts(scripts_.get());
    engine_.set_mazatrol(&mazatrol_);
    engine_.set_journal(&journal_);
    // Subscribed only now, so setting changes made while the members were being built do not mark
    // the settings as changed.
    settings_.subscribe_changes(
        [this](SettingsControl control) { settings_control_changed(control); });
    // A stop line is kept per format: Resume, and the place on the progress line, follow it.
    formats_.on_format_switched = [this] { transfers_.refresh_resume(); };
}

// Defined here because the header only forward-declares SerialLink and ScriptHost, and their
// unique_ptr members need the complete types to delete them. Members go in reverse order, so the
// timer and the engine end before the parts they refer to.
Terminal::~Terminal() = default;

// --- start-up and shutdown --------------------------------------------------------------

void Terminal::start_up() {
    // A save killed half-way leaves its hidden temporary file behind; the next start clears
    // those of dnc.ini away.
    remove_stale_temporary_files(product_.user_data_folder);
    // A new data folder gets the operator's guide, where Help looks for it.
    provide_help_guide(environment_.program_path, product_.user_data_folder);
    system_menu_.add_system_menu_entries("about,helpfile,journal");
    // Needs the port that the constructor attached to the link.
    settings_.set_com_port_items(list_serial_ports(link_->port()->present_devices(), ini_));
    formats_.store().list_machine_formats();
    folders_.update_caption();
    formats_.load_shortcuts();
}

void Terminal::apply_last_format() {
    const std::string last_machine =
        ini_.read_string(kTapehouseSection, "LastMachine", kDefaultFormatName);
    settings_.set_mazatrol_visible(true);
    formats_.store().switch_machine_format(last_machine);
    // From here on shut_down records the format's name, so this stays after the switch: if the
    // switch throws, the start still counts as a first one.
    first_start_ = false;
}

void Terminal::window_shown() {
    browser_.set_window_shown();
    surface_.size_button_bar();
    // The first listing waits for the timer, so this method returns to the event loop before the
    // folder is read.
    first_dir_timer_->start();
}

void Terminal::on_first_dir_timeout() {
    folders_.list_current_folder();
    // Sized a second time, now that the listing is in place.
    surface_.size_button_bar();
}

bool Terminal::may_close() {
    switch (files_.ask_save_text()) {
        case kAnswerCancel:
            return false;
        case kAnswerYes:
            // Yes starts the save but keeps the window open, so the operator has to close it again
            // afterwards. Cancel keeps it open too, and any other answer lets it close.
            files_.save();
            return false;
        default:
            return true;
    }
}

void Terminal::shut_down() {
    // Comes before the first-start return, so a running receive is cut short in either case.
    engine_.cut_short_receive();
    // Closed before anything was set up: the next start is a first start again.
    if (first_start_) return;
    ini_.write_string(kTapehouseSection, "LastMachine", formats_.store().current_machine_name());
}

// False means the menu did not take the key and the caller may handle it. A key the menu took
// gives true even when its action is kNone and nothing is shown.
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
        // The result of the attempt in start_up is not kept, so the guide is asked for again at
        // each request; on failure the box is shown and no document is opened.
        case SystemMenuAction::kOpenHtmlHelp:
            // A Help that does nothing leaves the operator wondering whether it was tapped.
            if (!provide_help_guide(environment_.program_path, product_.user_data_folder)) {
                surface_.message_box("Help Not Found",
                                     html_help_path(product_.user_data_folder) +
                                         " is missing: copy PerforaMobile.htm there, or install "
                                         "the package again.",
                                     kBoxWarningOk);
                break;
            }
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

void Terminal::settings_control_changed(SettingsControl control) {
    // Set for every control, the file filter included; only that filter also changes what the
    // browser lists.
    settings_.settings_changed = true;
    if (control == SettingsControl::FilterFiles) folders_.list_current_folder();
}

// --- what the engine shows ----------------------------------------------------------------

void Terminal::show_status(const std::string& text) {
    status_.show(text);
}

void Terminal::show_held_status(const std::string& text) {
    status_.show_held(text);
}

void Terminal::set_xon_indicator(bool on) {
    surface_.display_xon_indicator(on);
}

// The counterpart of disable_buttons, but it does more: that one only turns the buttons off, while
// this one also unlocks the editor, drops a pending send and places the caret.
void Terminal::enable_buttons() {
    engine_.end_of_file_timer().stop();
    files_.set_editor_editable(true);
    engine_.drop_pending_send();
    // Comes before refresh_resume, so Resume is worked out with the buttons already on.
    transfers_.set_buttons_enabled(true);
    files_.set_caret_line(1);
    formats_.update_subprogram_label();
    transfers_.refresh_resume();
    // A send cut short leaves the caret where it stopped: the operator looks there first, to
    // compare it with the control's screen, and Resume starts there.
    if (const auto stop = transfers_.kept_stop_line()) files_.set_caret_line(stop->cut_line);
}

void Terminal::disable_buttons() {
    transfers_.set_buttons_enabled(false);
}

void Terminal::close_settings() {
    formats_.close_settings();
}

void Terminal::show_progress(const std::string& text) {
    status_.show_progress(text);
}

void Terminal::show_port_problem(const std::string& reason) {
    surface_.display_port_problem(reason);
}

void Terminal::set_caret_line(int n) {
    files_.set_caret_line(n);
}

void Terminal::focus_editor() {
    files_.focus_editor();
}

void Terminal::set_editor_editable(bool editable) {
    files_.set_editor_editable(editable);
}

// --- what a script and the Mazatrol exchange reach ----------------------------------------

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

void Terminal::process_messages() {
    loop_.process_messages();
}

void Terminal::warning_box(const std::string& message) {
    // Goes through message_box with an empty detail, and the answer is dropped because the box
    // only informs.
    message_box(message, "", kBoxWarningOk);
}

std::string Terminal::edit_refusal() const {
    return files_.edit_refusal();
}

void Terminal::wait_for_whole_program() {
    files_.wait_for_whole_program();
}

void Terminal::set_current_file(const std::string& path) {
    files_.set_current_file(path);
}

const std::string& Terminal::current_file() const {
    return files_.current_file();
}

std::string Terminal::file_name_from_list() {
    return folders_.file_name_from_list();
}

std::string Terminal::selected_file_path() const {
    return browser_.selected_file_path();
}

void Terminal::clear_editor_text() {
    files_.clear_editor_text();
}

void Terminal::set_editor_text(const std::string& text) {
    files_.set_text(text);
}

int Terminal::line_count() const {
    return files_.line_count();
}

void Terminal::set_text_modified(bool modified) {
    files_.set_text_modified(modified);
}

void Terminal::list_current_folder() {
    folders_.list_current_folder();
}

void Terminal::open_save_as(int kind) {
    files_.open_save_as(kind);
}

void Terminal::write_string(std::string_view bytes) {
    // Goes straight to the link and not through the engine, so the engine is not told of these
    // bytes here.
    link_->write_string(bytes);
}

void Terminal::start_loop_timer() {
    engine_.loop_timer().start();
}

}  // namespace perfora
