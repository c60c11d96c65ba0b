#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/machine_format.h"
#include "config/settings_model.h"
#include "script/script_services.h"
#include "serial/journal_recorder.h"
#include "serial/serial_link.h"
#include "serial/transfer_engine.h"
#include "serial/transfer_host.h"
#include "text/text_buffer.h"

namespace perfora {

class EventLoop;
class ScriptHost;
class SerialPort;

// One machine line without a window: a format's line settings and transfer options, its port,
// the transfer engine, the format's scripts and the journal writer, with the program to send
// and what the machine punches held in memory. Everything it has comes through its
// constructor, nothing is shared with another line, so a server runs one per machine, each on
// a thread of its own with its own event loop.
//
// No one sits in front of it: a question a script asks takes its safe answer (Cancel, No,
// Abort), a message goes to the status, and a script cannot open programs on the desktop.
class MachineLine : private TransferHost, private ScriptServices {
  public:
    struct Setup {
        std::string name;  // the machine, as the journal names its format
        LiveSettings live;
        bool wait_for_signal = false;
        bool strip_blank_lines = false;
        bool after_receive_timer = false;
        std::string after_string;
        // Where the journal goes; empty journals nothing.
        std::string journal_folder;
        std::string port_name;  // what the journal names as the port
        int script_memory_mb = 0;  // 0: the default cap
    };

    MachineLine(EventLoop& loop, SerialPort& port, Setup setup);
    ~MachineLine() override;
    MachineLine(const MachineLine&) = delete;
    MachineLine& operator=(const MachineLine&) = delete;

    // The program a send puts on the wire, line by line (UTF-8, no line ends).
    void load_program(const std::vector<std::string>& lines);
    // What the machine punched, or the program loaded: the lines the line holds now.
    std::vector<std::string> lines() const;

    // The operator's buttons, from wherever the line is run.
    void send(SendRequest request = {});
    void receive();
    void reset();

    // An error that left a handler of this line (a script that failed in a filter): the
    // transfer stands where it stopped, with the reason on the status, until Reset.
    void unexpected_error(const std::string& what);

    TransferPhase phase() const { return engine_.phase(); }
    // True while a transfer holds the line: Send and Receive wait for it to end.
    bool busy() const { return !buttons_enabled_; }
    const std::string& status() const { return status_; }
    // Told of every status the line shows, as it shows it.
    std::function<void(const std::string&)> on_status;
    bool xon() const { return xon_; }
    const std::string& progress_text() const { return progress_text_; }

    TransferEngine& engine() override { return engine_; }
    SerialLink& serial_link() override { return link_; }
    SettingsModel& settings() override { return settings_; }
    JournalRecorder& journal() { return journal_; }
    ScriptHost& scripts() { return *scripts_; }

  private:
    // TransferHost: what the engine shows and changes.
    void show_status(const std::string& text) override;
    void show_held_status(const std::string& text) override;
    void set_xon_indicator(bool on) override { xon_ = on; }
    void enable_buttons() override;
    void disable_buttons() override { buttons_enabled_ = false; }
    void close_settings() override {}
    int line_count() const override { return program_.line_count(); }
    std::string editor_line(int n) const override { return program_.line(n); }
    int caret_line() const override { return caret_line_; }
    void set_caret_line(int n) override { caret_line_ = n; }
    void add_editor_line(const std::string& text) override;
    void clear_editor_text() override { program_.clear(); }
    void set_editor_editable(bool) override {}
    void set_text_modified(bool modified) override { program_.set_text_modified(modified); }
    void focus_editor() override {}
    void clear_current_file() override { current_file_.clear(); }
    void clear_button() override { program_.clear(); }
    int ask_save_text() override;
    void save() override {}
    void show_progress(const std::string& text) override { progress_text_ = text; }
    void show_port_problem(const std::string& reason) override;

    // ScriptServices: what the format's scripts reach.
    int message_box(const std::string& message, const std::string& detail, int kind) override;
    void show_plain_message(const std::string& text) override { show_status(text); }
    bool ask_abort(const std::string& text) override;
    void shell_open(const std::string& file, const std::string& parameter) override;
    void sleep_ms(int milliseconds) override;
    void process_messages() override;
    EditorText& editor() override { return program_; }
    void set_current_file(const std::string& path) override { current_file_ = path; }
    std::string file_name_from_list() override { return {}; }

    JournalContext journal_context(std::string_view direction) const;

    EventLoop& loop_;
    Setup setup_;
    LiveSettings live_;
    SettingsModel settings_;
    TextBuffer program_;
    SerialLink link_;
    TransferEngine engine_;
    std::unique_ptr<ScriptHost> scripts_;
    JournalRecorder journal_;
    std::string status_;
    std::string progress_text_;
    std::string current_file_;
    int caret_line_ = 1;
    bool buttons_enabled_ = true;
    bool xon_ = false;
};

}  // namespace perfora
