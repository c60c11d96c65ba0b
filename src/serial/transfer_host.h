#pragma once

#include <string>

namespace perfora {

// What a machine line's transfer engine needs from the front end that runs it (the main
// window, the command line, a server's line), in three parts: the program it reads, what it
// tells the operator, and what a transfer changes in the program held. Its events come from
// its own event loop, never through here.

// The program a send reads, and where it starts.
class ProgramSource {
  public:
    virtual ~ProgramSource() = default;
    virtual int line_count() const = 0;
    virtual std::string editor_line(int n) const = 0;  // UTF-8
    // The line the caret stands on: where a send with Select Start starts.
    virtual int caret_line() const = 0;
    // Why the lines read so far are not the program's own: its file, read as the send goes,
    // was cut short on disk ("at line N: NAME", N the first line not whole); empty when they
    // are.
    virtual std::string read_problem() const { return {}; }
};

// What the engine tells the operator: the status line, the XON lamp, the progress, the
// transfer buttons and the caret that follows the send.
class TransferDisplay {
  public:
    virtual ~TransferDisplay() = default;
    virtual void show_status(const std::string& text) = 0;
    // The status while the machine holds the feed, in the colour that says "waiting for it".
    virtual void show_held_status(const std::string& text) = 0;
    virtual void set_xon_indicator(bool on) = 0;
    virtual void enable_buttons() = 0;
    virtual void disable_buttons() = 0;
    virtual void close_settings() = 0;
    // Progress of a send, for the operator's display beside the status line.
    virtual void show_progress(const std::string& text) = 0;
    // Why the port did not open, in the port's own words, under the status line that says it
    // did not; empty once a port has opened.
    virtual void show_port_problem(const std::string& reason) = 0;
    virtual void set_caret_line(int n) = 0;
    virtual void focus_editor() = 0;
    virtual void set_editor_editable(bool editable) = 0;
};

// What a transfer changes in the program held, and the ends it reports: a receive fills it,
// Clear empties it, and the text not saved is guarded by the file operations.
class ProgramKeeper {
  public:
    virtual ~ProgramKeeper() = default;
    virtual void add_editor_line(const std::string& text) = 0;
    virtual void clear_editor_text() = 0;
    virtual void set_text_modified(bool modified) = 0;
    virtual void clear_current_file() = 0;
    virtual void clear_button() = 0;
    virtual int ask_save_text() = 0;
    virtual void save() = 0;

    // A send's line loop begins at `start_line`: what the send is of (the format, the file)
    // is what it is now, whatever changes before it ends.
    virtual void send_began(int start_line) { (void)start_line; }
    // The end of a send that went into its line loop. Stopped: `cut_line` is the first line
    // that did not go out whole (lines before it did), `result` the status it ended with.
    // Completed: every line went out whole.
    virtual void send_stopped(int cut_line, const std::string& result) {
        (void)cut_line;
        (void)result;
    }
    virtual void send_completed() {}
    // A receive ended without its end mark (Reset, Clear, a lost port, silence, shutdown) and
    // the program holds what arrived, whole: the front end keeps a copy of it before anything
    // can clear it.
    virtual void keep_received_text() {}
    // A text receive as it goes, for a copy on disk that outlives a crash of the terminal:
    // its first bytes came, a line went to the program (as the program holds it), it is over.
    virtual void received_bytes_began() {}
    virtual void received_line_added(const std::string& line) { (void)line; }
    virtual void receive_closed() {}
};

// All three, for a front end that is all of them.
class TransferHost : public ProgramSource, public TransferDisplay, public ProgramKeeper {};

}  // namespace perfora
