#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "serial/event_loop.h"
#include "serial/journal_recorder.h"
#include "serial/transfer_host.h"
#include "terminal/running_copy.h"
#include "terminal/stop_record.h"

namespace perfora {

class FileBrowser;
class FileSession;
class IniFile;
class MachineFormatStore;
class MazatrolTransfer;
class OperatorSurface;
class ScriptHost;
class SerialLink;
class StatusLine;
class TransferEngine;
struct LiveSettings;

// The transfer buttons and what a transfer leaves behind: Send, Receive, Reset and Clear, a
// restart after a set-up block, the stop line of a send that did not finish and Resume from
// it, the copies of a receive (the running one, and the one a receive cut short leaves), and
// the journal's record of every transfer with the format, the port and the file of the moment.
// It is what the engine changes in the program held: those changes go on to the file session.
//
// The files: transfer_controller.cpp (the buttons and the restart),
// transfer_controller_stop_line.cpp (the stop line and Resume),
// transfer_controller_received.cpp (the copy a cut-short receive leaves),
// transfer_controller_running_copy.cpp (the copy on disk while a receive runs),
// transfer_controller_journal.cpp (the journal wired to the link, the engine and the exchange).
class TransferController : public ProgramKeeper {
  public:
    TransferController(TransferEngine& engine, ScriptHost& scripts, FileSession& files,
                       const MachineFormatStore& store, const LiveSettings& live,
                       OperatorSurface& surface, StatusLine& status, std::string user_data_folder,
                       JournalRecorder& journal, SerialLink& link, const IniFile& ini,
                       const FileBrowser& browser, MazatrolTransfer& mazatrol, EventLoop& loop);

    // --- the transfer buttons (transfer_controller.cpp) ---
    // Send from the caret's line with Select Start, else from line 1; or from `start_line`
    // when a front end names one (beyond the last line too: then only the after-file string).
    void send(int start_line = 0);
    // The Send button: as send(), but a send that would not begin at the top, or that would
    // put a binary file's control characters on the wire, is asked about first, No the
    // default. A program loaded with control characters was warned about once, at loading;
    // the tap on Send may come an hour later.
    void send_pressed();
    // A restart part-way: the set-up block (lines at any line end), then the program from
    // `line`, as one send started as Select Start starts one.
    void send_with_setup(int line, const std::string& block);
    void receive();
    // Reset and Clear also end a script that is running (the event pump of a long script run
    // is where they arrive).
    void reset();
    void clear();
    // Send, Receive, Save and Clear are free: no transfer holds them.
    bool buttons_enabled() const { return buttons_enabled_; }
    void set_buttons_enabled(bool enabled);

    // --- the stop line and Resume (transfer_controller_stop_line.cpp) ---
    // The stop line kept for the current format and the program in the editor, if any.
    std::optional<StopRecord> kept_stop_line() const;
    // Shows where a send of the program in the editor stopped, when one did; a stop line of
    // another program goes from the progress.
    void show_kept_stop_line();
    // Resume: offers the cut line and the lines sent before it for the operator to pick.
    void resume();
    // The pick: sends from `line` as Select Start does, when it is one Resume offers for the
    // stop line kept now; anything else sends nothing.
    void resume_at(int line);
    // Shows or hides Resume for the current format, file and text, and takes a stop line that
    // is no longer theirs from the progress.
    void refresh_resume();
    // A dry run's sends reach no machine: how they end says nothing of where the machine is,
    // so they leave the kept stop line as it is.
    void set_sends_reach_machine(bool reach) { sends_reach_machine_ = reach; }

    // --- received programs (transfer_controller_received.cpp) ---
    // Writes the editor text as a new copy in received/ of the user data folder.
    void keep_received_text() override;
    // The copy the last cut-short receive left; empty when none was written.
    const std::string& last_received_copy() const { return last_received_copy_; }
    // The copy on disk of the text receive under way; empty when none runs.
    const std::string& running_copy_path() const { return running_copy_.path(); }

    // --- a program asked for from the control (transfer_controller_request.cpp) ---
    // Where a request looks for the program it names; empty (the default): the format's
    // DefaultDir. A server's line names its own folders.
    void set_request_folders(std::vector<std::string> folders) {
        request_folders_ = std::move(folders);
    }
    // True from a request's end until its answer goes (or is dropped).
    bool answer_waiting() const { return answer_timer_ && answer_timer_->is_active(); }

    // --- the journal (transfer_controller_journal.cpp) ---
    // What the journal names as the port when the port opens something other than its
    // number's mapping (the CLI's --port); empty: the mapping.
    void set_journal_port(std::string port) { journal_port_ = std::move(port); }

  private:
    // ProgramKeeper: the ends of a transfer are kept here, its changes to the program held go
    // on to the file session.
    void add_editor_line(const std::string& text) override;
    void clear_editor_text() override;
    void set_text_modified(bool modified) override;
    void clear_current_file() override;
    void clear_button() override;
    int ask_save_text() override;
    void save() override;
    void send_began(int start_line) override;
    void send_stopped(int cut_line, const std::string& result) override;
    void send_completed() override;
    void received_bytes_began() override;
    void received_line_added(const std::string& line) override;
    void receive_closed() override;
    // A received program that is a request by the format's rules is answered, after the
    // format's delay, with the program it asks for, or with one that says why not
    // (transfer_controller_request.cpp).
    void answer_if_request();
    void send_answer();

    JournalContext journal_context(std::string_view direction);
    // True when the record is for the current format and the program held now.
    bool is_for_program_held(const StopRecord& record) const;
    // Takes the stop line from the progress once the program held is not the one it is of.
    void hide_stop_line_of_another_program();

    TransferEngine& engine_;
    ScriptHost& scripts_;
    FileSession& files_;
    const MachineFormatStore& store_;
    const LiveSettings& live_;
    OperatorSurface& surface_;
    StatusLine& status_;
    std::string user_data_folder_;
    JournalRecorder& journal_;
    SerialLink& link_;
    const IniFile& ini_;
    const FileBrowser& browser_;
    std::string journal_port_;
    std::string last_received_copy_;
    RunningCopy running_copy_;
    // The answer to a request, waiting for the operator to put the control into input.
    std::unique_ptr<Timer> answer_timer_;
    std::vector<std::string> request_folders_;
    std::string answer_file_;                  // the program asked for; empty: the refusal
    std::vector<std::string> answer_refusal_;
    int running_copy_lines_ = 0;
    bool buttons_enabled_ = true;
    bool resume_shown_ = false;
    bool sends_reach_machine_ = true;
    // The set-up block of the restart being sent and the line it leads into, for its stop
    // record; empty for any other send.
    std::string setup_block_;
    int setup_line_ = 0;
    // What the send under way is of, as it was when its line loop began: its stop line is
    // kept for that format and that file.
    std::string send_format_;
    std::string send_file_;
    int send_start_line_ = 1;
    // The stop line the progress shows, as it was recorded (kept on disk or not).
    std::optional<StopRecord> stop_line_shown_;
};

}  // namespace perfora
