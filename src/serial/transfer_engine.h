#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "config/machine_format.h"
#include "serial/event_loop.h"
#include "serial/send_progress.h"
#include "serial/transfer_state.h"

namespace perfora {

class EventLoop;
class JournalRecorder;
class SettingsModel;
class SerialLink;
class TransferHost;
struct LiveSettings;

// What a transfer asks of the script filters of the format: the event scripts run once per
// transfer and the filters run on every line. Without scripts lines pass unchanged.
class TransferScripts {
  public:
    virtual ~TransferScripts() = default;
    virtual void clear_script_globals() = 0;
    virtual void prepare_send() = 0;     // the send-event script and the output filter
    virtual void prepare_receive() = 0;  // the receive-event script and the input filter
    virtual bool output_filter_named() const = 0;
    // The line through the output filter (8-bit text in and out).
    virtual std::string filter_output_line(const std::string& line) = 0;
    virtual bool input_filter_named() const = 0;
    virtual std::string filter_input_line(const std::string& line) = 0;  // UTF-8
};

// The Mazatrol side of Send, Receive, Reset and the receive handler.
class MazatrolTransfers {
  public:
    virtual ~MazatrolTransfers() = default;
    virtual void reset_exchange() = 0;
    // Opens the selected file for sending; false (after telling the operator) when there is
    // none.
    virtual bool prepare_send_file() = 0;
    virtual void start_receive() = 0;
    // Handles ETX or EOT of a received chunk; true when the rest of the chunk is to be dropped.
    virtual bool frame_character(char byte) = 0;
    virtual void send_step(const std::string& reply) = 0;
    // Closes the files of an exchange cut short; the path of a receive file that got no byte.
    virtual std::string close_files_on_reset() = 0;
};

// Line results of the send loop's filter stage and character output.
inline constexpr int kLineSent = 0;
inline constexpr int kLineCancelled = 1;
inline constexpr int kLineWriteFailed = 3;
inline constexpr int kClearToSend = -1;  // not a line result: the byte may go

// The transfer engine: the drip-feed send, character output under the machine's handshake,
// the receive, and the Reset and Clear controls. It owns the rules of TransferState; everything
// it shows or changes on screen goes through its host.
//
// It runs on the user-interface thread. Long loops pump events before every line and byte, so
// Reset, Clear, an arriving XOFF or a CTS change reach a running send through the state.
class TransferEngine {
  public:
    TransferEngine(TransferState& state, SerialLink& link, const LiveSettings& live,
                   SettingsModel& settings, TransferHost& host, EventLoop& loop);

    void set_scripts(TransferScripts* scripts) { scripts_ = scripts; }
    void set_mazatrol(MazatrolTransfers* mazatrol) { mazatrol_ = mazatrol; }
    // Where every send and receive is recorded when it ends; none records nothing.
    void set_journal(JournalRecorder* journal) { journal_ = journal; }

    // --- drip-feed send (send_engine.cpp) ---
    void send();
    void send_start();
    void enter_wait_for_signal();
    void punch();
    int punch_line_main(const std::string& line);
    void finished_sending();

    // --- character output (character_output.cpp) ---
    int punch_line_chars(const std::string& line);
    // The wire bytes of one line to a sink port in one write (whole_line_output.cpp).
    int punch_line_whole(const std::string& bytes);
    bool check_xon();
    bool check_cts();
    void on_cts_changed();
    void send_xoff();
    void start_sending();
    void char_delay();

    // --- receive (receive_engine.cpp) ---
    void receive();
    void receive_arming();
    void on_bytes_arrived();
    void add_received_line(const std::string& line);
    void report_lost_port_in_receive();
    void end_receive();
    // The receive is over, whichever way: received_.open goes and the host hears of it.
    void close_receive();
    void keep_cut_short_text();
    void show_finished_receiving();
    void on_end_of_file_timeout();
    void on_finished_receiving_timeout();
    // Reset, Clear or shutdown during a receive that has taken bytes and seen no end mark:
    // what arrived goes into the editor whole (the cut line too), marked unsaved, and the host
    // keeps a copy (receive_cut_short.cpp).
    void cut_short_receive();

    // --- transfer control (transfer_control.cpp) ---
    void reset();
    void clear();
    void on_loop_timeout();

    // The receive's end-of-file wait (End Receive Timer), the deferred end of a receive, and
    // the deferred next step of a Mazatrol send.
    Timer& end_of_file_timer() { return *end_of_file_timer_; }
    Timer& finished_receiving_timer() { return *finished_receiving_timer_; }
    Timer& loop_timer() { return *loop_timer_; }

    // How the last receive ended, for a front end that reports it.
    bool receive_lost() const { return received_.lost; }
    bool receive_ended_by_silence() const { return received_.ended_by_silence; }

    TransferState& state() { return state_; }
    const SendProgress& progress() const { return progress_; }

  private:
    Handshake mode() const;
    bool strip_blank_lines() const;
    void end_line_loop_on_write_failure();
    // The handshake checks before one byte: kClearToSend, or the line result to return.
    int wait_for_clearance();
    void track_hold(bool held);
    // The journal's end of the send or receive under way (transfer_engine_journal.cpp).
    void journal_send_end(const std::string& result);
    void journal_receive_end(const std::string& result);
    // Reset or Clear gave up the transfer under way; a running send loop records its own end.
    void journal_cancelled();

    TransferState& state_;
    SerialLink& link_;
    const LiveSettings& live_;
    SettingsModel& settings_;
    TransferHost& host_;
    EventLoop& loop_;
    TransferScripts* scripts_ = nullptr;
    MazatrolTransfers* mazatrol_ = nullptr;
    JournalRecorder* journal_ = nullptr;
    SendProgress progress_;
    std::int64_t held_status_second_ = -1;  // the hold time the status shows; -1 for none
    // The line loop's place for the end of a send: the last line whose every byte went out,
    // and whether the line on the wire is still part-way.
    int last_whole_line_ = 0;
    bool line_cut_ = false;
    void report_send_end(const std::string& result);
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
};

// The after-file string with every <n> turned into the byte n (low 8 bits): M30<13><10> ends
// in CR LF. A "<" without a closing ">", or with no decimal number before it, stays as it is.
std::string expand_after_string(std::string_view text);

// The line as character output puts it on the wire: 8 NUL bytes before the first "%" when a
// "$" comes before it, then CR LF.
std::string wire_line(const std::string& line);

}  // namespace perfora
