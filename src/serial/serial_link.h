#pragma once

#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "serial/event_loop.h"
#include "serial/serial_port.h"

namespace perfora {

struct LiveSettings;
class TransferDisplay;

// The serial link: owner of the serial port. Every other part reaches the port through its
// small wrappers.
//
// The port's events are delivered one at a time: while a port event's handler runs (a send
// started by DC1 inside the receive handler runs for hours) no further port event is handed
// out, even when that handler pumps events; one that came meanwhile is delivered after it.
class SerialLink : private SerialPortListener {
  public:
    explicit SerialLink(EventLoop& loop);
    ~SerialLink() override;

    // The port and what its wrappers read and report. Until attached there is no port.
    void attach(SerialPort& port, const LiveSettings& live, TransferDisplay& display);
    SerialPort* port() const { return port_; }

    // The port opened through reopen_port, and the two port events: the engine's handlers.
    std::function<void()> on_port_opened;
    std::function<void()> on_bytes_arrived;
    std::function<void()> on_cts_changed;
    // Every byte the port took, and every byte read from it: the journal hashes them here,
    // where they pass the port.
    std::function<void(std::string_view bytes)> on_wrote;
    std::function<void(std::string_view bytes)> on_read;
    // While held, port events wait as they do while a handler runs. A long script run lets
    // the event pump run for the window and Reset; the port's bytes wait for the end of the
    // run, as they did when a script held the thread. Holds nest: every hold is released once.
    void hold_port_events(bool hold);
    // True while a port event's handler runs.
    bool in_port_event() const { return in_port_handler_; }

    // --- wrappers ---
    int write_string(std::string_view bytes);         // 8-bit text, one write; returns 0
    int write_unicode_string(std::string_view utf8);  // converted to the 8-bit code page first
    int write_char(char byte);                        // returns 0; the outcome stays here
    // A byte of the send's loop, written only if the machine has sent nothing since the last
    // read and the device does not hold the output: false when it was not written (read, look
    // again, write it then).
    bool write_paced_char(char byte);
    // True while the device holds our output under its own XON/XOFF.
    bool output_held() const;
    // The network's round trip to the device, where the port has one.
    std::optional<double> round_trip_ms() const;
    void wait_for_wire();
    int write_unicode_char(char32_t character);  // its low 8 bits
    // True when the last write failed for real (not a time-out): the device went away.
    bool last_write_failed() const { return last_write_failed_; }
    void purge_read();
    void purge_read_write();
    bool read_available(std::string& out);
    void set_monitored_events(unsigned events);
    std::string last_error() const;
    int port_number() const;
    bool port_is_open() const;
    bool port_lost() const;
    // Every byte a write took (one that did not fail), ever: the offsets the port's
    // undelivered count is reckoned against.
    std::int64_t bytes_written() const { return bytes_written_; }
    std::optional<std::int64_t> undelivered_at_loss() const;
    std::int64_t queue_bound() const;
    bool cts_hold() const;
    bool port_is_sink() const { return port_ && port_->is_sink(); }
    bool set_dtr(bool on);
    bool set_rts(bool on);
    void set_flow(const FlowSettings& flow);
    FlowSettings flow() const;

    // The loaded format's line settings, put on the port in one call before it opens: values
    // the port does not take leave the ones it had, and modes other than 0, 1 and 4 leave the
    // flow as it was.
    void apply_line_settings();
    // True when the port is open with other line settings than the loaded format asks for
    // (another port number, rate, frame or flow): it must be opened again to serve it.
    bool line_settings_differ() const;
    // What the handshake mode asks of a port that has just opened.
    void after_open();
    bool open_port();
    bool reopen_port();
    void close_port();
    void report_port_state();

  private:
    LineSettings line_settings_for_format() const;
    void noted_written(std::string_view bytes, WriteResult result);
    void characters_arrived() override;
    void cts_changed() override;
    void deliver(bool& pending, const std::function<void()>& handler);
    void deliver_held_events();

    EventLoop& loop_;
    SerialPort* port_ = nullptr;
    const LiveSettings* live_ = nullptr;
    TransferDisplay* display_ = nullptr;
    bool last_write_failed_ = false;
    std::int64_t bytes_written_ = 0;
    bool port_problem_shown_ = false;

    bool in_port_handler_ = false;
    int event_holds_ = 0;
    bool rx_held_ = false;
    bool cts_held_ = false;

    std::unique_ptr<Timer> held_events_timer_;
};

// Holds the link's port events for as long as it lives, exceptions included.
class HeldPortEvents {
  public:
    explicit HeldPortEvents(SerialLink& link) : link_(link) { link_.hold_port_events(true); }
    ~HeldPortEvents() { link_.hold_port_events(false); }
    HeldPortEvents(const HeldPortEvents&) = delete;
    HeldPortEvents& operator=(const HeldPortEvents&) = delete;

  private:
    SerialLink& link_;
};

// Baud rates the port is set to; any other rate leaves the port at the rate it had.
bool is_understood_baud_rate(int rate);

}  // namespace perfora
