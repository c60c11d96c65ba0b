#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "serial/serial_port.h"

namespace perfora::testing {

// A serial port with knobs: it records every byte written (the wire), takes bytes "from the
// machine" into its input, holds output for CTS, refuses to open, fails writes or goes away.
// Events are raised the way a real port raises them: when the event loop pumps (pump()).
class FakeSerialPort : public SerialPort {
  public:
    void set_listener(SerialPortListener* listener) override { listener_ = listener; }

    void configure(const LineSettings& line) override { line_ = line; }
    const LineSettings& line_settings() const override { return line_; }
    void set_monitored_events(unsigned events) override { events_ = events; }
    unsigned monitored_events() const override { return events_; }

    bool open() override;
    void close() override;
    bool is_open() const override { return open_; }
    std::string last_error() const override { return last_error_; }

    bool set_dtr(bool on) override;
    bool set_rts(bool on) override;

    WriteResult write(std::string_view bytes) override;
    // As a port that looks at its input last: nothing is written while input waits unread, nor
    // while the device holds the output under its own XON/XOFF (device_holds).
    WriteResult write_paced(char byte) override;
    bool output_held() const override { return line_.flow.xon_xoff_in_device && device_holds; }
    std::optional<double> round_trip_ms() const override { return round_trip; }
    bool read_available(std::string& out) override;
    void purge_input() override;
    void purge_input_output() override { purge_input(); }
    bool cts_hold() const override { return cts_hold_; }
    bool lost() const override { return lost_; }
    std::optional<std::int64_t> undelivered_at_loss() const override {
        return lost_ ? undelivered : std::nullopt;
    }
    std::int64_t queue_bound() const override { return bound; }

    // --- the test's side ---
    // Bytes from the machine; the characters-arrived event follows at the next pump.
    void receive(const std::string& bytes);
    // CTS: held means the driver holds output; the CTS-changed event follows at the next pump.
    void hold_cts(bool held);
    // Raises the events that are due, as the port's event thread would.
    void pump();
    void go_away() { lost_ = true; }
    // Writes stall as a line held by the driver does: what is written waits in `held`, off the
    // wire, and the write reports a time-out. resume_writes() lets it go, in order.
    void stall_writes() { stalled_ = true; }
    void resume_writes();
    // The next write fails with this error, as a driver error on a live port does.
    void inject_error(std::string text);
    void come_back() { lost_ = false; }

    std::string wire;   // every byte written while open
    std::string input;  // bytes waiting to be read
    std::string held;   // bytes written while writes stall
    bool open_fails = false;
    std::string open_error = "Specified device not found (COM1).";
    bool writes_fail = false;
    bool read_fails = false;
    // A read hands what waits to the listener's handler, which reads it, and returns nothing
    // itself: as a port does whose read lets its own arrival events through.
    bool read_hands_input_to_listener = false;
    // What the port says, once gone, of the bytes it took that never reached the machine.
    std::optional<std::int64_t> undelivered;
    // What it says its queues can hold, for a loss it cannot count.
    std::int64_t bound = 0;
    int opens = 0;
    int closes = 0;
    int purges = 0;
    bool dtr = false;
    bool rts = false;
    // Called after every write, with the port, so a test can play the machine.
    std::function<void(FakeSerialPort&)> after_write;
    // Called as a paced byte is about to go, after the engine's look at the input: the
    // machine's word that comes in between.
    std::function<void(FakeSerialPort&)> before_paced_write;
    // The device stops our output on its own (XON/XOFF in the device) while this is set.
    bool device_holds = false;
    // The network's round trip, for a fake that plays a device server.
    std::optional<double> round_trip;
    int paced_refusals = 0;  // paced bytes not written because input waited or the device held

  private:
    SerialPortListener* listener_ = nullptr;
    LineSettings line_;
    unsigned events_ = kEventLineError | kEventRxChar | kEventTxEmpty;
    bool open_ = false;
    std::string last_error_;
    bool cts_hold_ = false;
    bool stalled_ = false;
    bool error_injected_ = false;
    bool lost_ = false;
    bool rx_event_due_ = false;
    bool handing_input_ = false;
    bool cts_event_due_ = false;
};

}  // namespace perfora::testing
