#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace perfora {

// What the driver does about flow control. Software XON/XOFF is normally the system's own job
// (it reads DC1 and DC3 itself) and the driver's XON/XOFF is off; a format may hand it to the
// device instead.
struct FlowSettings {
    // The driver drives RTS and holds output while CTS is low (hardware handshake).
    bool rts_cts = false;
    // The device stops our output on the machine's DC3 and starts it on DC1 itself: a USB
    // adapter's chip or the UART driver (the tty's IXON and IXOFF), or a device server told by
    // RFC 2217. The one way to bound the slip where the DC3 takes a network's round trip to
    // reach us; the device may then keep DC1 and DC3 to itself.
    bool xon_xoff_in_device = false;
    // The levels DTR and RTS take when the flow is applied; RTS is the driver's under rts_cts.
    bool dtr = true;
    bool rts = true;
    friend bool operator==(const FlowSettings&, const FlowSettings&) = default;
};

// Everything the line is set to: the values take effect at the next open, the flow also at
// once on an open port.
struct LineSettings {
    int port_number = 0;
    int baud_rate = 1200;
    int data_bits = 8;
    char parity = 'N';  // 'E', 'N' or 'O'
    int stop_bits = 1;
    FlowSettings flow;
    friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

// Bits on the wire for one character: a start bit, the data bits, a parity bit unless none,
// and the stop bits. 7E2 is 11, 8N1 is 10.
inline int bits_per_character(int data_bits, char parity, int stop_bits) {
    return 1 + data_bits + (parity == 'N' ? 0 : 1) + stop_bits;
}

// Handshake mode 4: the driver holds output while CTS is low and drives RTS itself; DTR starts
// low and is raised once the port is open.
inline FlowSettings rts_cts_flow() {
    return FlowSettings{.rts_cts = true, .dtr = false, .rts = true};
}

// The events a port can be asked to report. Only characters received and CTS changed have
// handlers; the others are monitored and ignored.
enum PortEvent : unsigned {
    kEventBreak = 1u << 0,
    kEventLineError = 1u << 1,
    kEventRxChar = 1u << 2,
    kEventRxFlag = 1u << 3,
    kEventCts = 1u << 4,
    kEventTxEmpty = 1u << 5,
};

// kNotTaken: nothing was written, and nothing is queued; the caller looks at the line again
// and writes the byte later (only write_paced() says it).
enum class WriteResult { kWritten, kTimedOut, kFailed, kNotTaken };

// Receives the port's two events. The port calls them on the user-interface thread.
class SerialPortListener {
  public:
    virtual ~SerialPortListener() = default;
    virtual void characters_arrived() = 0;
    virtual void cts_changed() = 0;
};

// What the system needs of a serial port. The QSerialPort adapter, the capture port of a dry
// run and the tests' fake stand behind it. DTR and RTS act at once on an open port.
class SerialPort {
  public:
    virtual ~SerialPort() = default;

    virtual void set_listener(SerialPortListener* listener) = 0;

    virtual void configure(const LineSettings& line) = 0;
    virtual const LineSettings& line_settings() const = 0;
    virtual void set_monitored_events(unsigned events) = 0;
    virtual unsigned monitored_events() const = 0;

    // Opens the device of the port number. On failure the error text says why; a device that
    // does not exist gives a text containing "not found".
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool is_open() const = 0;
    virtual std::string last_error() const = 0;

    // Raise or drop a line; refused (false) while the line is under handshake control.
    virtual bool set_dtr(bool on) = 0;
    virtual bool set_rts(bool on) = 0;

    // Waits until the line can take another byte without the bytes on their way growing past
    // one or two. The send calls it before it looks at the machine's handshake, so that the
    // look is as late as possible before the byte goes.
    virtual void wait_until_writable() {}
    // Writes the bytes. A closed port writes nothing.
    virtual WriteResult write(std::string_view bytes) = 0;
    // One byte of the send's byte loop, which has just read the input and found no DC3. The
    // byte leaves straight after a last non-blocking look at the input: when the machine has
    // sent anything since (a DC3 may be in it), or the device holds the output under its own
    // XON/XOFF, nothing is written and the answer is kNotTaken, so that the caller reads first.
    // A port that cannot look writes the byte as write() does.
    virtual WriteResult write_paced(char byte) { return write(std::string_view(&byte, 1)); }
    // True while the device holds our output under its own XON/XOFF (xon_xoff_in_device): what
    // was written does not drain, or the device server said to stop.
    virtual bool output_held() const { return false; }
    // The network's round trip to the device, in milliseconds, as the connection measures it,
    // its jitter included (a round trip that few are longer than); nothing for a port without
    // a network.
    virtual std::optional<double> round_trip_ms() const { return std::nullopt; }
    // Appends every byte waiting in the input; false when the read failed.
    virtual bool read_available(std::string& out) = 0;
    virtual void purge_input() = 0;
    virtual void purge_input_output() = 0;
    // True while the driver holds output back waiting for CTS.
    virtual bool cts_hold() const = 0;
    // True once the device has gone away (a pulled USB adapter, a closed pseudo-terminal).
    virtual bool lost() const = 0;
    // Once lost: how many of the bytes its writes took (counted as they were handed to
    // write()) had not reached the far side when the loss was found, still in a driver's or a
    // socket's queue. Nothing when the port cannot tell; a count it is unsure of errs towards
    // "not delivered", so that a Resume sends a line again rather than skips one.
    virtual std::optional<std::int64_t> undelivered_at_loss() const { return std::nullopt; }
    // The most of its bytes the queues below this port (driver, adapter) can hold. Where the
    // port cannot tell what was undelivered at a loss, this many of the last bytes are taken
    // as not delivered.
    virtual std::int64_t queue_bound() const { return 0; }
    // True for a port with no machine and no line behind it: it never holds output, never
    // receives a byte and takes every write whole or not at all. Nothing can happen between
    // two bytes on it, so the send may hand it a line at once.
    virtual bool is_sink() const { return false; }

    // The device paths of the serial ports the computer has.
    virtual std::vector<std::string> present_devices() const { return {}; }
};

}  // namespace perfora
