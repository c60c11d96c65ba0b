#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "config/directory_shortcuts.h"
#include "text/editor_text.h"
#include "serial/event_loop.h"
#include "terminal/file_browser.h"
#include "terminal/file_fingerprinter.h"
#include "config/format_store_host.h"
#include "config/ini_file.h"
#include "config/machine_format.h"
#include "config/machine_format_store.h"
#include "terminal/operator_surface.h"
#include "terminal/overlays.h"
#include "terminal/running_copy.h"
#include "terminal/stop_record.h"
#include "config/product_info.h"
#include "config/settings_model.h"
#include "terminal/system_menu.h"
#include "mazatrol/mazatrol_host.h"
#include "mazatrol/mazatrol_transfer.h"
#include "script/script_services.h"
#include "serial/journal_recorder.h"
#include "serial/transfer_engine.h"
#include "serial/transfer_host.h"
#include "serial/transfer_state.h"

namespace perfora {

class SerialPort;
class SerialLink;

// The system's core as one object: the configuration, the machine formats, the live settings,
// the transfer state, the file browser and the overlays, and the main window's operations on
// the editor text and on files, wired to a front end's operator surface, editor and event
// loop. The GUI and the CLI are two front ends on it; their widgets only draw this state and
// call these operations.
//
// Start-up and shutdown are its methods, called by the front end in creation order:
//   constructor (the serial link), start_up, apply_last_format, window_shown, ...,
//   may_close, shut_down.
class ScriptHost;
class ProgramText;
class LargeProgram;

class Terminal : private FormatStoreHost,
                  public TransferHost,
                  public ScriptServices,
                  private MazatrolHost {
  public:
    Terminal(ProductEnvironment environment, OperatorSurface& surface, EditorText& editor,
              SerialPort& port, EventLoop& loop);
    ~Terminal() override;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // --- start-up and shutdown (dnc_system.cpp) ---
    void start_up();
    void apply_last_format();
    void window_shown();
    // True when the window may close.
    bool may_close();
    void shut_down();

    // The key handler's share of the window menu: true when the code came from the menu.
    bool key_down(int key_code);
    void update_caption();

    // --- status display and dialogs (dnc_system.cpp) ---
    void show_status(const std::string& text) override;
    void show_held_status(const std::string& text) override;
    const std::string& status_text() const { return status_text_; }
    void set_xon_indicator(bool on) override;
    void show_progress(const std::string& text) override;
    void show_port_problem(const std::string& reason) override;
    void update_subprogram_label() override;
    int message_box(const std::string& message, const std::string& detail, int kind) override;
    void show_plain_message(const std::string& text) override;
    bool ask_abort(const std::string& text) override;
    void shell_open(const std::string& file, const std::string& parameter) override;
    void sleep_ms(int milliseconds) override;
    void warning_box(const std::string& message) override;
    void enable_buttons() override;
    void disable_buttons() override;
    bool buttons_enabled() const { return buttons_enabled_; }
    void process_messages() override;
    void close_settings() override;

    // --- the editor text (editor_operations.cpp) ---
    int line_count() const override;
    std::string editor_line(int n) const override;
    int caret_line() const override;
    void set_caret_line(int n) override;
    void add_editor_line(const std::string& text) override;
    void clear_editor_text() override;
    void set_text_modified(bool modified) override;
    bool is_text_modified() const;
    void set_editor_editable(bool editable) override;
    void focus_editor() override;
    void set_current_file(const std::string& path) override;
    void clear_current_file() override;
    const std::string& current_file() const override { return current_file_; }
    void editor_clicked();
    void editor_key_released();
    void clear_button() override;

    // --- the transfer buttons (the transfer engine) ---
    // Send from the caret's line with Select Start, else from line 1; or from `start_line`
    // when a front end names one (beyond the last line too: then only the after-file string).
    void send(int start_line = 0) {
        setup_block_.clear();
        setup_line_ = 0;
        engine_.send(SendRequest{.start_line = start_line});
    }
    // A restart part-way (terminal_restart.cpp): the set-up block (lines at any line end),
    // then the program from `line`, as one send started as Select Start starts one.
    void send_with_setup(int line, const std::string& block);
    void receive() { engine_.receive(); }
    // Reset and Clear also end a script that is running (the event pump of a long script run
    // is where they arrive).
    void reset();
    void clear();

    // --- the stop line and Resume (terminal_stop_line.cpp) ---
    void send_stopped(int cut_line, const std::string& result) override;
    void send_completed() override;
    // The stop line kept for the current format and the program in the editor, if any.
    std::optional<StopRecord> kept_stop_line() const;
    // Resume: asks, then sends from the kept stop line as Select Start does.
    void resume();
    // Shows or hides Resume for the current format, file and text.
    void refresh_resume();

    // --- the file browser (browser_operations.cpp) ---
    std::string current_folder() override { return browser_.current_folder(); }
    void set_current_folder(const std::string& folder) override;
    void list_folder(const std::string& folder) override;
    void file_tapped(int index);
    void file_double_tapped();
    // A long tap on the item at `index`.
    void file_long_tapped(int index);
    void file_list_released(bool left_button, bool ctrl_held);
    void filter_changed(const std::string& text);
    std::string file_name_from_list() override;
    void clear_filter();
    void open_list_item(int index);
    // Loads a program into the editor as a double tap does: unchanged, named in the header,
    // with a warning when it is not text.
    void load_program(const std::string& path);
    // Opens the file as a large program, read-only from the file, when it is at least as big
    // as dnc.ini's LargeProgramMB says; true when it did. A file it cannot show that way is
    // refused with a box saying why (false then: it goes into the editor as before).
    bool load_large_program(const std::string& path);
    // The size from which a program opens as a large program.
    std::int64_t large_program_threshold() const;
    // The large program shown, or nullptr.
    LargeProgram* large_program() const;
    // An edit of a large program asked for: false, after telling the operator why not, when
    // one is shown; true when the edit may go ahead.
    bool editable(const std::string& what);

    // --- saving and deleting (file_operations.cpp) ---
    int ask_save_text() override;
    void save() override;
    void open_save_as(int kind) override;
    void show_save_layout(bool visible);
    void show_delete_layout(bool visible);
    void hide_overlays();
    bool save_from_layout();
    void save_text_file(const std::string& path);
    void confirm_save_as();
    void cancel_save_as();
    void confirm_delete();
    void cancel_delete();
    void set_save_filename(const std::string& name);
    // The Save Mazatrol To box confirmed: the receive goes into the file.
    void open_mazatrol_output(const std::string& path);

    // --- received programs (terminal_received.cpp) ---
    // The program's own name from the editor's first lines with the format's default
    // extension; empty when the text names no program.
    std::string proposed_program_file_name() const;
    // Writes the editor text as a new copy in received/ of the user data folder.
    void keep_received_text() override;
    // The copy the last cut-short receive left; empty when none was written.
    const std::string& last_received_copy() const { return last_received_copy_; }
    // The copy on disk of the text receive under way (terminal_running_copy.cpp); empty when
    // none runs.
    const std::string& running_copy_path() const { return running_copy_.path(); }
    void received_bytes_began() override;
    void received_line_added(const std::string& line) override;
    void receive_closed() override;

    // --- the settings panel, the format chooser and the shortcuts (settings_operations.cpp) ---
    void load_shortcuts();
    // The panel has finished sliding; `slid_out` when it ran back out of sight.
    void settings_slide_finished(bool slid_out);
    void choose_default_folder();
    void create_format(const std::string& name);
    void delete_current_format();
    void choose_machine(int item);
    void reload_machine_format();
    void choose_shortcut(int item);
    void add_shortcut();
    void save_shortcuts();
    void browse_shortcut_folder();

    const ProductInfo& product() const { return product_; }
    const std::string& user_data_folder() const { return product_.user_data_folder; }
    IniFile& ini() { return ini_; }
    SettingsModel& settings() override { return settings_; }
    LiveSettings& live() { return live_; }
    MachineFormatStore& store() { return store_; }
    const SystemMenu& system_menu() const { return system_menu_; }
    SerialLink& serial_link() override { return *link_; }
    // The transfer's state, to read: the engine alone changes it.
    const TransferState& transfer() const { return engine_.state(); }
    // The editor is locked while a transfer holds it.
    bool editor_locked() const { return editor_locked_; }
    TransferEngine& engine() override { return engine_; }
    Timer& first_dir_timer() { return *first_dir_timer_; }
    ScriptHost& scripts() { return *scripts_; }
    FileBrowser& browser() { return browser_; }
    Overlays& overlays() { return overlays_; }
    DirectoryShortcuts& shortcuts() { return shortcuts_; }
    EditorText& editor() override { return editor_; }
    std::string edit_refusal() const override;
    void wait_for_whole_program() override;
    MazatrolTransfer& mazatrol() { return mazatrol_; }
    // The record of every transfer (terminal_journal.cpp).
    JournalRecorder& journal() { return journal_; }
    // What the journal names as the port when the port opens something other than its
    // number's mapping (the CLI's --port); empty: the mapping.
    void set_journal_port(std::string port) { journal_port_ = std::move(port); }

  private:
    // "Not a Text Program" when `controls` found any; `where` follows the count.
    void warn_of_control_bytes(const ControlBytes& controls, const std::string& where);
    // FormatStoreHost: the serial port and the directory shortcuts.
    bool port_is_open() override;
    bool port_settings_differ() override;
    bool reopen_port() override;
    void close_port() override;
    void report_port_state() override;
    void reset_transfer() override;
    void show_folder_with_shortcut(const std::string& folder) override;

    // MazatrolHost: what the Mazatrol exchange reaches besides the members above.
    std::string selected_file_path() const override { return browser_.selected_file_path(); }
    void set_editor_text(const std::string& text) override;
    void list_current_folder() override { list_folder(browser_.current_folder()); }
    void write_string(std::string_view bytes) override;
    void start_loop_timer() override;

    void settings_control_changed(SettingsControl control);
    void wire_journal();
    JournalContext journal_context(std::string_view direction);
    void show_journal_problem(const std::string& reason);
    void on_first_dir_timeout();
    // Closing an overlay gives the editor back, but never in the middle of a transfer.
    void release_overlay_lock();
    // A send (or the check before it) that has caught up with a large program's growing index
    // waits for the next line, or for the end, instead of taking the lines so far for all.
    void wait_for_large_program_lines() const;

    OperatorSurface& surface_;
    EditorText& editor_;
    // The editor as a ProgramText when the front end gave one: then large programs open.
    ProgramText* program_ = nullptr;
    EventLoop& loop_;
    ProductEnvironment environment_;
    ProductInfo product_;
    IniFile ini_;
    SettingsModel settings_;
    LiveSettings live_;
    MachineFormatStore store_;
    SystemMenu system_menu_;
    FileBrowser browser_;
    Overlays overlays_;
    DirectoryShortcuts shortcuts_;
    std::unique_ptr<SerialLink> link_;
    TransferEngine engine_;
    std::unique_ptr<ScriptHost> scripts_;
    MazatrolTransfer mazatrol_;
    JournalRecorder journal_;
    std::string journal_port_;
    // The current file as it was on disk when it was loaded or saved.
    FileFingerprinter current_file_print_;
    std::string progress_text_;
    // Lists the first folder once the window is on screen.
    std::unique_ptr<Timer> first_dir_timer_;
    std::string current_file_;
    std::string status_text_;
    std::string last_received_copy_;
    RunningCopy running_copy_;
    int running_copy_lines_ = 0;
    bool buttons_enabled_ = true;
    bool editor_locked_ = false;
    bool resume_shown_ = false;
    // The set-up block of the restart being sent and the line it leads into, for its stop
    // record; empty for any other send.
    std::string setup_block_;
    int setup_line_ = 0;
};

}  // namespace perfora
