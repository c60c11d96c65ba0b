#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace perfora {

// Driver-level line control, as a Windows serial driver offers it. Only the combinations of
// the system's handshake modes are ever set; software XON/XOFF is done by the system itself and
// driver XON/XOFF stays off.
enum class LineControl { kDisabled, kEnabled, kHandshake };

struct FlowSettings {
    bool out_cts_flow = false;  // the driver holds output while CTS is low
    bool out_dsr_flow = false;
    LineControl dtr = LineControl::kEnabled;
    LineControl rts = LineControl::kEnabled;
    bool xon_xoff_out = false;
    bool xon_xoff_in = false;
    bool dsr_sensitivity = false;
    bool tx_continue_on_xoff = false;
    friend bool operator==(const FlowSettings&, const FlowSettings&) = default;
};

// Handshake mode 4: the driver holds output while CTS is low and drives RTS itself.
inline void use_rts_cts_flow(FlowSettings& flow) {
    flow.out_cts_flow = true;
    flow.out_dsr_flow = false;
    flow.dtr = LineControl::kDisabled;
    flow.rts = LineControl::kHandshake;
    flow.xon_xoff_out = false;
    flow.xon_xoff_in = false;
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

enum class WriteResult { kWritten, kTimedOut, kFailed };

// Receives the port's two events. The port calls them on the user-interface thread.
class SerialPortListener {
  public:
    virtual ~SerialPortListener() = default;
    virtual void characters_arrived() = 0;
    virtual void cts_changed() = 0;
};

// What the system needs of a serial port. The QSerialPort adapter, the capture port of a dry
// run and the tests' fake stand behind it. Line settings are set while the port is closed and
// take effect at the next open; flow settings and DTR/RTS act at once on an open port.
class SerialPort {
  public:
    virtual ~SerialPort() = default;

    virtual void set_listener(SerialPortListener* listener) = 0;

    virtual void set_port_number(int number) = 0;
    virtual int port_number() const = 0;
    virtual void set_baud_rate(int rate) = 0;
    virtual int baud_rate() const = 0;
    virtual void set_data_bits(int bits) = 0;
    virtual int data_bits() const = 0;
    virtual void set_parity(char parity) = 0;  // 'E', 'N' or 'O'
    virtual char parity() const = 0;
    virtual void set_stop_bits(int bits) = 0;
    virtual int stop_bits() const = 0;
    virtual void set_direct_write(bool direct) = 0;
    virtual void set_monitored_events(unsigned events) = 0;
    virtual unsigned monitored_events() const = 0;

    // Opens the device of the port number. On failure the error text says why; a device that
    // does not exist gives a text containing "not found".
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool is_open() const = 0;
    virtual std::string last_error() const = 0;

    virtual void set_flow(const FlowSettings& flow) = 0;
    virtual FlowSettings flow() const = 0;
    // Raise or drop a line; refused (false) while the line is under handshake control.
    virtual bool set_dtr(bool on) = 0;
    virtual bool set_rts(bool on) = 0;

    // Waits until the line can take another byte without the bytes on their way growing past
    // one or two. The send calls it before it looks at the machine's handshake, so that the
    // look is as late as possible before the byte goes.
    virtual void wait_until_writable() {}
    // Writes the bytes. A closed port writes nothing.
    virtual WriteResult write(std::string_view bytes) = 0;
    // Appends every byte waiting in the input; false when the read failed.
    virtual bool read_available(std::string& out) = 0;
    virtual void purge_input() = 0;
    virtual void purge_input_output() = 0;
    // True while the driver holds output back waiting for CTS.
    virtual bool cts_hold() const = 0;
    // True once the device has gone away (a pulled USB adapter, a closed pseudo-terminal).
    virtual bool lost() const = 0;

    // The device paths of the serial ports the computer has.
    virtual std::vector<std::string> present_devices() const { return {}; }
};

}  // namespace perfora
