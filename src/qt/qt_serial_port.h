#pragma once

#include <QObject>
#include <QSerialPort>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "qt/wire_pacer.h"
#include "qt/wire_priority.h"
#include "serial/serial_port.h"

namespace perfora {

// The serial port on Qt SerialPort, for Linux:
//  - port N opens the device the resolver names (a mapped PortN, else /dev/ttyS<N-1>);
//  - no driver flow control in the software modes (never Qt's software control: it sets IXANY,
//    so any byte from the machine would restart output); RTS/CTS from the driver in mode 4;
//    the tty's own IXON and IXOFF (never IXANY) when the format puts XON/XOFF in the device;
//  - a byte of the send leaves by the descriptor straight after a last look at the input, so
//    that a DC3 that came after the engine's read stops it (Qt's blocking write would read the
//    DC3 into its buffer and then write the byte all the same);
//  - writes are paced by the line's character time, and on a real UART by its output queue
//    and transmitter, so that an XOFF stops the machine's input within a character or two; the
//    thread that paces runs at real-time priority while the writes come, where it may;
//  - a DTR or RTS request the device refuses (a pseudo-terminal has no modem lines) is ignored;
//  - CTS is polled, as Qt reports no change of it;
//  - a device that hangs up (adapter pulled, emulator gone) is noticed within a fifth of a
//    second: the port closes itself, so nothing spins on a dead descriptor, and reports lost.
class QtSerialPort : public QObject, public SerialPort {
    Q_OBJECT
  public:
    using DeviceResolver = std::function<std::string(int port_number)>;

    explicit QtSerialPort(DeviceResolver resolver, QObject* parent = nullptr);
    ~QtSerialPort() override;

    void set_listener(SerialPortListener* listener) override { listener_ = listener; }

    // The flow acts at once on an open port; the other values at the next open.
    void configure(const LineSettings& line) override;
    const LineSettings& line_settings() const override { return line_; }
    void set_monitored_events(unsigned events) override;
    unsigned monitored_events() const override { return events_; }

    bool open() override;
    void close() override;
    bool is_open() const override { return port_.isOpen(); }
    std::string last_error() const override { return last_error_; }

    bool set_dtr(bool on) override;
    bool set_rts(bool on) override;

    void wait_until_writable() override;
    WriteResult write(std::string_view bytes) override;
    WriteResult write_paced(char byte) override;
    bool output_held() const override;
    bool read_available(std::string& out) override;
    void purge_input() override;
    void purge_input_output() override;
    bool cts_hold() const override;
    bool lost() const override { return lost_; }
    std::optional<std::int64_t> undelivered_at_loss() const override {
        return lost_ ? undelivered_ : std::nullopt;
    }
    // A tty's output buffer in the kernel is a page; a USB adapter's chip adds its own FIFO.
    std::int64_t queue_bound() const override { return 4096 + 512; }

    std::vector<std::string> present_devices() const override;

  private:
    void apply_flow();
    void check_hang_up();
    void poll_cts();
    void mark_lost();
    WriteResult write_bytes(std::string_view bytes);
    // Bookkeeping after a write of `bytes` that did not fail: the queue's count for a loss.
    void note_written(std::int64_t bytes);
    // True when the machine has sent something the engine has not read yet; a descriptor
    // that has hung up marks the port lost.
    bool input_waiting();
    // What the UART (or the adapter's chip) holds of our bytes, its transmitter included.
    std::optional<int> uart_backlog() const;
    // What the driver and Qt still held of our bytes, at the loss: neither reached the line.
    std::optional<std::int64_t> queued_output() const;
    // Hands the arrival to the listener; see the body for why it may come back by itself.
    void announce_input();
    // Waits until the UART has sent what it holds but `allowance` bytes.
    void wait_for_uart(int allowance);

    DeviceResolver resolver_;
    mutable QSerialPort port_;  // reading the modem lines is not const in Qt
    SerialPortListener* listener_ = nullptr;
    LineSettings line_;
    unsigned events_ = kEventLineError | kEventRxChar | kEventTxEmpty;
    std::string last_error_;
    std::string device_;
    bool lost_ = false;
    std::optional<std::int64_t> undelivered_;
    // What the driver's queue held at the last look, and what was written since.
    std::optional<std::int64_t> queue_at_last_look_;
    std::int64_t written_since_look_ = 0;
    WirePacer::Clock::time_point last_queue_look_{};
    // Bytes of the write under way that Qt took: a write that fails counts none of its own.
    std::int64_t taken_in_write_ = 0;
    bool reading_ = false;
    bool reannounce_pending_ = false;
    std::uint64_t bytes_taken_ = 0;  // by read_available, ever
    bool is_uart_ = false;
    bool last_cts_ = false;
    WirePacer pacer_;
    WirePriority priority_;
    WirePacer::Clock::time_point last_write_{};
    QTimer hang_up_timer_;
    QTimer cts_timer_;
};

}  // namespace perfora
