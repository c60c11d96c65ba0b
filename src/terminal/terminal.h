#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "config/control_presets.h"
#include "config/ini_file.h"
#include "config/machine_format.h"
#include "config/product_info.h"
#include "config/settings_model.h"
#include "mazatrol/mazatrol_host.h"
#include "mazatrol/mazatrol_transfer.h"
#include "script/script_services.h"
#include "serial/event_loop.h"
#include "serial/journal_recorder.h"
#include "serial/transfer_engine.h"
#include "serial/transfer_host.h"
#include "serial/transfer_state.h"
#include "terminal/browser_session.h"
#include "terminal/file_browser.h"
#include "terminal/file_session.h"
#include "terminal/format_session.h"
#include "terminal/operator_surface.h"
#include "terminal/overlays.h"
#include "terminal/status_line.h"
#include "terminal/system_menu.h"
#include "terminal/transfer_controller.h"
#include "text/editor_text.h"

namespace perfora {

class ScriptHost;
class SerialLink;
class SerialPort;

// The system's core as one object, wired to a front end's operator surface, editor and event
// loop: the configuration, the live settings, the serial link, the transfer engine, the
// format's scripts, the Mazatrol exchange and the journal, and the parts that turn the
// operator's actions into work for them:
//   files()      the program in the editor and its file: load, save, the Save As and Delete
//                boxes, large programs (FileSession);
//   folders()    the file browser's listing and taps (BrowserSession);
//   formats()    the machine formats, the settings panel and the directory shortcuts
//                (FormatSession);
//   transfers()  Send, Receive, Reset, Clear, the restart, the stop line and Resume, the
//                received copies and the journal's context (TransferController).
// The GUI and the CLI are two front ends on it; their widgets only draw this state and call
// these operations.
//
// Terminal itself is what the engine tells the operator (TransferDisplay) and what a script
// (ScriptServices) and the Mazatrol exchange (MazatrolHost) reach. Those cut across the parts,
// so it answers each call itself (the dialogs, the event loop, the status line) or hands it to
// the part that owns it, and it carries the buttons' coming back to every part concerned. The
// other seams belong to one part each: the program a send reads to the file session
// (ProgramSource), what a transfer changes in it and the ends it reports to the transfer
// controller (ProgramKeeper), what applying a format reaches to the format session
// (FormatStoreHost). The overrides are private: a front end calls the parts, and a test that
// plays the engine reaches them through the interface.
//
// Start-up and shutdown are its methods, called by the front end in creation order:
//   constructor (the serial link), start_up, apply_last_format, window_shown, ...,
//   may_close, shut_down.
class Terminal : public TransferDisplay, public ScriptServices, public MazatrolHost {
  public:
    Terminal(ProductEnvironment environment, OperatorSurface& surface, EditorText& editor,
             SerialPort& port, EventLoop& loop);
    ~Terminal() override;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // --- start-up and shutdown (terminal.cpp) ---
    void start_up();
    void apply_last_format();
    void window_shown();
    // True when the window may close.
    bool may_close();
    void shut_down();

    // --- the first start (terminal_first_start.cpp) ---
    // The data folder had no dnc.ini when the terminal was made, and no format has been
    // applied or made since: nothing is set up yet, and shutting down writes nothing.
    bool first_start() const { return first_start_; }
    // The demo's formats and programs put into the data folder and listed; the front end
    // applies its format once the emulator is on the demo's line. False, with the reason.
    bool set_up_demo(const std::filesystem::path& demo_folder, std::string& error);
    // A format made from a preset for a port (a number, a device or a server's address) and
    // a programs folder, and switched to. False when the name is empty or taken, or the port
    // is neither a number from 1 to 255 nor a usable address.
    bool make_format_from_preset(const std::string& name, const ControlPreset& preset,
                                 const std::string& port, const std::string& folder);
    // What the current format's port opens.
    std::string current_port_address() const;

    // The key handler's share of the window menu: true when the code came from the menu.
    bool key_down(int key_code);

    // --- the parts ---
    FileSession& files() { return files_; }
    BrowserSession& folders() { return folders_; }
    FormatSession& formats() { return formats_; }
    TransferController& transfers() { return transfers_; }

    // --- what the parts and the front ends share ---
    StatusLine& status_line() { return status_; }
    const ProductInfo& product() const { return product_; }
    const ProductEnvironment& product_environment() const { return environment_; }
    const std::string& user_data_folder() const { return product_.user_data_folder; }
    IniFile& ini() { return ini_; }
    SettingsModel& settings() override { return settings_; }
    LiveSettings& live() { return live_; }
    const SystemMenu& system_menu() const { return system_menu_; }
    SerialLink& serial_link() override { return *link_; }
    // The transfer's state, to read: the engine alone changes it.
    const TransferState& transfer() const { return engine_.state(); }
    TransferEngine& engine() override { return engine_; }
    Timer& first_dir_timer() { return *first_dir_timer_; }
    ScriptHost& scripts() { return *scripts_; }
    FileBrowser& browser() { return browser_; }
    Overlays& overlays() { return overlays_; }
    EditorText& editor() override { return editor_; }
    MazatrolTransfer& mazatrol() { return mazatrol_; }
    // The record of every transfer.
    JournalRecorder& journal() { return journal_; }

  private:
    // TransferDisplay: the status line, the lamp, the progress and the transfer buttons.
    void show_status(const std::string& text) override;
    void show_held_status(const std::string& text) override;
    void set_xon_indicator(bool on) override;
    void enable_buttons() override;
    void disable_buttons() override;
    void close_settings() override;
    void show_progress(const std::string& text) override;
    void show_port_problem(const std::string& reason) override;
    void set_caret_line(int n) override;
    void focus_editor() override;
    void set_editor_editable(bool editable) override;

    // ScriptServices and MazatrolHost: the operator's dialogs, the event loop, and the parts'
    // share of what a script or the Mazatrol exchange reaches.
    int message_box(const std::string& message, const std::string& detail, int kind) override;
    void show_plain_message(const std::string& text) override;
    bool ask_abort(const std::string& text) override;
    void shell_open(const std::string& file, const std::string& parameter) override;
    void sleep_ms(int milliseconds) override;
    void process_messages() override;
    void warning_box(const std::string& message) override;
    std::string edit_refusal() const override;
    void wait_for_whole_program() override;
    void set_current_file(const std::string& path) override;
    std::string file_name_from_list() override;
    std::string selected_file_path() const override;
    const std::string& current_file() const override;
    void clear_editor_text() override;
    void set_editor_text(const std::string& text) override;
    int line_count() const override;
    void set_text_modified(bool modified) override;
    void list_current_folder() override;
    void open_save_as(int kind) override;
    void write_string(std::string_view bytes) override;
    void start_loop_timer() override;

    void settings_control_changed(SettingsControl control);
    void on_first_dir_timeout();

    OperatorSurface& surface_;
    EditorText& editor_;
    EventLoop& loop_;
    ProductEnvironment environment_;
    ProductInfo product_;
    IniFile ini_;
    SettingsModel settings_;
    LiveSettings live_;
    SystemMenu system_menu_;
    FileBrowser browser_;
    Overlays overlays_;
    StatusLine status_;
    std::unique_ptr<SerialLink> link_;
    JournalRecorder journal_;
    MazatrolTransfer mazatrol_;
    std::unique_ptr<ScriptHost> scripts_;
    // The parts reach the engine only once it is built; it reads the program from the file
    // session and hands the program's changes and the transfer's ends to the controller.
    FileSession files_;
    BrowserSession folders_;
    FormatSession formats_;
    TransferController transfers_;
    TransferEngine engine_;
    // Lists the first folder once the window is on screen.
    std::unique_ptr<Timer> first_dir_timer_;
    bool first_start_ = false;
};

}  // namespace perfora
