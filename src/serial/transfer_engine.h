#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/machine_format.h"
#include "serial/event_loop.h"
#include "serial/line_end_offsets.h"
#include "serial/send_progress.h"
#include "serial/transfer_host.h"
#include "serial/transfer_phase.h"
#include "serial/transfer_state.h"

namespace perfora {

class EventLoop;
class JournalRecorder;
class SettingsModel;
class SerialLink;
struct LiveSettings;

// What a transfer asks of the script filters of the format: the event scripts run once per
// transfer and the filters run on every line. Without scripts lines pass unchanged.
class TransferScripts {
  public:
    virtual ~TransferScripts() = default;
    virtual void clear_script_globals() = 0;
    // The send-event script and the output filter; false when the format names an output
    // filter that could not be loaded (the Script Error has told why).
    virtual bool prepare_send() = 0;
    // The receive-event script and the input filter; false as above for the input filter.
    virtual bool prepare_receive() = 0;
    virtual bool output_filter_named() const = 0;
    // The line through the output filter (8-bit text in and out).
    virtual std::string filter_output_line(const std::string& line) = 0;
    virtual bool input_filter_named() const = 0;
    virtual std::string filter_input_line(const std::string& line) = 0;  // UTF-8
};

// The Mazatrol side of Send, Receive, Reset and the receive handler. The exchange keeps its
// own place in the protocol; the transfer's state stays the engine's, which it asks.
class MazatrolTransfers {
  public:
    virtual ~MazatrolTransfers() = default;
    // A new exchange in this direction: whatever the last one left goes.
    enum class Direction { kNone, kReceive, kSend };
    virtual void reset_exchange(Direction direction) = 0;
    // Opens the selected file for sending; false (after telling the operator) when there is
    // none.
    virtual bool prepare_send_file() = 0;
    virtual void start_receive() = 0;
    // Handles ETX or EOT of a received chunk, `message` being what came of the message so
    // far; true when the rest of the chunk is to be dropped.
    virtual bool frame_character(char byte, std::string& message) = 0;
    // The send side's answer to the control's last message, from the loop timer.
    virtual void send_step() = 0;
    // Closes the files of an exchange cut short; the path of a receive file that got no byte.
    virtual std::string close_files_on_reset() = 0;
};

// The transfer engine of one machine line: the drip-feed send, character output under the
// machine's XON/XOFF or CTS handshake, the receive, and the Reset and Clear controls. It owns
// the transfer's phase and the rules of TransferState; everything it shows or changes on
// screen goes through its host, and everything it waits for comes to it as an event from its
// event loop.
//
// The send's line loop never holds the thread: every byte is one turn of the event loop (a
// zero-time timer), so a DC3 that arrives between two bytes stops the next one, a Reset lands
// before the next byte, and the window or the other lines of a server go on meanwhile. A held
// feed comes back to the loop every millisecond, or at once when the machine releases it.
//
// The files: transfer_engine.cpp (events and the ways out: Reset, Clear),
// transfer_engine_send.cpp (Send, the start, the line loop), transfer_engine_output.cpp (one
// byte under the handshake, the character delay), whole_line_output.cpp (a line to a sink
// port), transfer_engine_receive.cpp (Receive), transfer_engine_cut_short.cpp (what a cut
// receive keeps), transfer_engine_journal.cpp (the journal's record of each end).
class TransferEngine {
  public:
    TransferEngine(SerialLink& link, const LiveSettings& live, SettingsModel& settings,
                   ProgramSource& program, TransferDisplay& display, ProgramKeeper& keeper,
                   EventLoop& loop);
    // A front end that is all three parts of the host.
    TransferEngine(SerialLink& link, const LiveSettings& live, SettingsModel& settings,
                   TransferHost& host, EventLoop& loop)
        : TransferEngine(link, live, settings, host, host, host, loop) {}
    ~TransferEngine();
    TransferEngine(const TransferEngine&) = delete;
    TransferEngine& operator=(const TransferEngine&) = delete;

    void set_scripts(TransferScripts* scripts) { scripts_ = scripts; }
    void set_mazatrol(MazatrolTransfers* mazatrol) { mazatrol_ = mazatrol; }
    // Where every send and receive is recorded when it ends; none records nothing.
    void set_journal(JournalRecorder* journal) { journal_ = journal; }

    // --- the operator's buttons ---
    void send(SendRequest request = {});
    // The line a send started now without a line of its own would begin at: the caret's
    // with Select Start, else 1.
    int start_line_of_next_send() const;
    void receive();
    void reset();
    void clear();
    // Holds a send where it stands, as a machine's XOFF would, until released; the machine's
    // own DC1 does not release it. Used from afar (the DNC server's pause); nothing else of
    // the transfer changes.
    void set_paused(bool paused);
    bool paused() const { return paused_; }
    // The reset that follows a reopen of the port for a saved format.
    void reset_after_reopen();

    // --- what the rest of the system asks of the transfer ---
    // Reset, a script's Stop, the end of an exchange: the transfer under way gives up at its
    // next line, byte or chunk, and the machine's messages go unanswered.
    void request_cancel();
    // A Mazatrol receive has its file: the control's messages are answered from now on.
    void allow_exchange() { state_.cancel_requested = false; }
    // The Mazatrol exchange is over (finished, or stopped by a file that failed): nothing more
    // is answered.
    void end_exchange();
    // The line is no send's any more (Clear, the end of a Mazatrol send).
    void end_output() { state_.sending = false; }
    // Buttons given back: a send waiting for its port to open is given up.
    void drop_pending_send() { state_.send_start_pending = false; }
    // Select Start for this send only (a script's DNCSetting), or no longer (a save).
    void set_select_start_once(bool on) { state_.select_start_override = on; }
    // The operator tapped a line: the line a send with Select Start starts from.
    void set_current_line(int line) { state_.current_line = line; }
    // "Receiving Data" (or "Sending Data" of a Mazatrol send) is shown once, at the first
    // message of a transfer: true the first time it is asked after a start.
    bool take_first_data();

    // --- the port's events (the serial link hands them here) ---
    void on_port_opened();
    void on_bytes_arrived();
    void on_cts_changed();

    // --- the drip-feed send (transfer_engine_send.cpp) ---
    // The one way into the line loop: from the start of a send, from the machine's DC1 or
    // CTS, or from a script. It returns at once; the loop runs on the event loop's turns.
    void punch();
    // A script's own output goes out before the script goes on, letting events run between
    // the bytes as a script's long run does. Punch: the send starts here and now, whatever
    // armed it, and runs to its end.
    void punch_from_script();
    // One line of a script's own output; `filtered` runs it through the output filter.
    LineResult punch_line_now(const std::string& line, bool filtered = true);
    // A script's FinishedSending: the send ends as finished, and nothing more goes out.
    void finish_send_from_script();
    // Runs the line loop's turns right here until it ends, with the event loop's pump between
    // two turns: for a caller that has nothing else to do meanwhile (a script, a dry run).
    void drive_line_loop();

    // Reset, Clear or shutdown during a receive that has taken bytes and seen no end mark:
    // what arrived goes into the editor whole (the cut line too), marked unsaved, and the host
    // keeps a copy (transfer_engine_cut_short.cpp).
    void cut_short_receive();

    // The receive's end-of-file wait (End Receive Timer), the deferred end of a receive, and
    // the deferred next step of a Mazatrol send.
    Timer& end_of_file_timer() { return *end_of_file_timer_; }
    Timer& finished_receiving_timer() { return *finished_receiving_timer_; }
    Timer& loop_timer() { return *loop_timer_; }

    TransferPhase phase() const { return phase_; }
    // True while the line loop runs or waits for the machine: its next turn is due.
    bool line_loop_running() const { return line_loop_.running; }
    // How the last receive ended, for a front end that reports it.
    bool receive_lost() const { return received_.lost; }
    // Bytes the receive under way (or the last one) has taken from the machine.
    std::int64_t received_bytes() const { return received_.bytes; }
    bool receive_ended_by_silence() const { return received_.ended_by_silence; }

    const TransferState& state() const { return state_; }
    const SendProgress& progress() const { return progress_; }

  private:
    void punch_and_wait();
    void finished_sending();
    // The end of a send that went into its line loop, however it went: the status, the
    // progress's totals, the stop line and the journal record, the buttons back.
    void end_send(const std::string& result, bool completed, bool cut_short = false);
    // True, after ending the send, when the program's file was found cut short on disk.
    bool end_if_program_cut();
    // The receive (transfer_engine_receive.cpp).
    void add_received_line(const std::string& line);
    void report_lost_port_in_receive();
    void end_receive();
    // The receive is over, whichever way: received_.open goes and the host hears of it.
    void close_receive();
    void show_finished_receiving();

    // How long a held feed waits before the handshake is looked at again, so that it does not
    // spin the processor; short against a character time at 19200 baud.
    static constexpr int kHandshakeWaitMs = 1;
    // Where a turn of the line loop goes on from.
    enum class LineStep {
        kTakeLine,    // the next line of the set-up block or of the program
        kStartLine,   // the taken line through the filter, onto the wire
        kWriteBytes,  // the line's bytes, one a turn
    };
    // What one look at the handshake allows for the next byte.
    enum class Clearance { kClear, kHeld, kCancelled, kPortLost };
    // The line loop's place between two turns.
    struct LineLoop {
        bool running = false;
        LineStep step = LineStep::kTakeLine;
        std::vector<std::string> lead_in;  // the set-up block of a restart, sent first
        std::size_t next_lead_in = 0;
        bool in_lead_in = false;
        bool from_program = false;  // the line under way is a program line (it counts)
        std::string line;           // the line taken, 8-bit, before the filter
        std::string wire;           // the line as it goes on the wire
        std::size_t next_byte = 0;
        bool held = false;            // the last look found the feed held
        bool cts_waited = false;      // the last line's one wait under CTS hold is over
        bool holds_port_events = false;
        bool ends_as_output = false;  // started at once by Send: see finished_sending
        bool started_by_reopen = false;  // by an open of the port other than Send's
        int sink_lines = 0;           // lines to a sink port since the last turn
    };
    enum class Taken { kLine, kSkipped, kEnded };
    // Sets a flag for as long as it lives, exceptions included.
    struct FlagDuring {
        explicit FlagDuring(bool& flag) : flag_(flag) { flag_ = true; }
        ~FlagDuring() { flag_ = false; }
        FlagDuring(const FlagDuring&) = delete;
        FlagDuring& operator=(const FlagDuring&) = delete;
        bool& flag_;
    };

    Handshake mode() const;
    bool xon_mode() const;
    bool cts_mode() const;
    bool strip_blank_lines() const;
    void enter_wait_for_signal();
    void send_start();
    void receive_arming();
    void on_end_of_file_timeout();
    void on_finished_receiving_timeout();
    void on_loop_timeout();
    void keep_cut_short_text();
    // The engine's share of a new Mazatrol exchange, then the exchange's own.
    void start_mazatrol_exchange(MazatrolTransfers::Direction direction);
    void start_sending();
    void send_xoff();

    // The line loop (transfer_engine_send.cpp).
    void line_loop_turn();
    void run_turn();
    Taken take_next_line();
    void finish_program_line();
    void schedule_turn(int after_ms);
    void end_line_loop();
    // The loop is over: the send's end is shown and recorded, and a reset that waited for it
    // follows.
    void finish_line_loop(bool write_failed);
    void end_line_loop_on_write_failure();
    // What reached the machine when the port went away: the first line it did not get whole
    // (the line under way, or an earlier one when bytes the port took never reached it) and
    // how many written bytes did not. A port that cannot count them gives the most its queues
    // hold, and the record says delivery is not known.
    struct Delivery {
        int first_line_not_whole = 0;
        std::int64_t undelivered = 0;
        bool known = true;
    };
    Delivery delivery_at_loss() const;
    // The filter stage of a line: the text that goes (the line itself, or what the filter made
    // of it in `filtered`), or nothing when the filter made nothing of it and blank lines are
    // stripped (the line then counts as sent).
    const std::string* filter_line(const std::string& line, std::string& filtered);
    // A line that goes: its wire bytes, counted as under way (it is cut until its last byte).
    std::string begin_wire_line(const std::string& text);
    // The handshake's one look before a byte (transfer_engine_output.cpp).
    Clearance check_clearance();
    // The wait for the line and the handshake's look before a write: nothing when it may go;
    // kSent with `held` set when the machine holds the feed; else why the line stops.
    std::optional<LineResult> look_before_write(bool& held);
    // One byte of `wire` at `next` when the handshake allows it.
    LineResult write_next_byte(const std::string& wire, std::size_t& next, bool& held);
    // A whole line to a sink port in one write (whole_line_output.cpp).
    LineResult write_whole_line(const std::string& wire, bool& held);
    bool check_xon();
    bool check_cts();
    void track_hold(bool held);
    void report_send_end(const std::string& result, bool cut_short = false);
    // The journal's end of the send or receive under way (transfer_engine_journal.cpp).
    // A stop line given overrides the line the progress stood at.
    void journal_send_end(const std::string& result,
                          std::optional<std::int64_t> stop_line = std::nullopt,
                          std::int64_t undelivered = 0, bool delivery_known = true);
    void journal_receive_end(const std::string& result);
    // Reset or Clear gave up the transfer under way; a running send loop records its own end.
    void journal_cancelled();

    TransferState state_;
    SerialLink& link_;
    const LiveSettings& live_;
    SettingsModel& settings_;
    ProgramSource& program_;
    TransferDisplay& display_;
    ProgramKeeper& keeper_;
    EventLoop& loop_;
    TransferScripts* scripts_ = nullptr;
    MazatrolTransfers* mazatrol_ = nullptr;
    JournalRecorder* journal_ = nullptr;
    TransferPhase phase_ = TransferPhase::kIdle;
    SendProgress progress_;
    LineLoop line_loop_;
    // Set while send() opens the port: a send that starts there starts at once.
    bool in_send_button_ = false;
    bool in_port_opened_ = false;
    bool in_turn_ = false;
    // The loss of the port has been told since it last opened: the port's own news of it,
    // which may come after a write found it, is not told again.
    bool loss_reported_ = false;
    bool paused_ = false;
    bool reset_after_line_loop_ = false;
    // Set while punch_and_wait runs the loop itself: a turn then says how long it waits
    // instead of starting the turn timer.
    bool driven_here_ = false;
    int next_turn_ms_ = 0;
    std::int64_t held_status_second_ = -1;  // the hold time the status shows; -1 for none
    // The line loop's place for the end of a send: the last line whose every byte went out,
    // and whether the line on the wire is still part-way.
    int last_whole_line_ = 0;
    bool line_cut_ = false;
    // Where the recent whole lines ended among the bytes the link wrote.
    LineEndOffsets line_ends_;
    // What a receive took in, for the totals shown at its end.
    struct ReceiveTotals {
        std::int64_t lines = 0;
        std::int64_t bytes = 0;
        std::int64_t first_ms = 0;
        std::int64_t last_ms = 0;
        bool lost = false;              // the port went away during it
        bool ended_by_silence = false;  // the end-of-receive timer ended it, not an end mark
        bool open = false;              // Receive pressed and no end of it yet
    };
    ReceiveTotals received_;
    std::unique_ptr<Timer> end_of_file_timer_;
    std::unique_ptr<Timer> finished_receiving_timer_;
    std::unique_ptr<Timer> loop_timer_;
    std::unique_ptr<Timer> turn_timer_;
};

// What an open of the port is for, from the transfer's pending flags: the first one set, in
// this order. A send pending on a port that had failed starts before anything else.
enum class OpenPurpose { kNothing, kStartSend, kEndReset, kArmReceive };
OpenPurpose purpose_of_open(const TransferState& state);

// The after-file string with every <n> turned into the byte n (low 8 bits): M30<13><10> ends
// in CR LF. A "<" without a closing ">", or with no decimal number before it, stays as it is.
std::string expand_after_string(std::string_view text);

// The line as character output puts it on the wire: 8 NUL bytes before the first "%" when a
// "$" comes before it, then CR LF.
std::string wire_line(const std::string& line);

}  // namespace perfora
