#pragma once

#include <chrono>

#include <QObject>
#include <QTcpSocket>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <QTimer>

#include "qt/wire_pacer.h"
#include "qt/wire_priority.h"
#include "serial/acknowledged_bytes.h"
#include "serial/port_address.h"
#include "serial/serial_port.h"
#include "text/log.h"

namespace perfora {

// A serial line reached through a serial device server on the network, on QTcpSocket; the
// two ways of speaking to the server (RFC 2217 and raw TCP) derive from it.
//  - port N connects to the address the resolver names for it, within the connect time-out;
//    a refused, unreachable or silent address fails the open with the system's reason;
//  - the network has buffers of its own (socket buffers, the server's queue) that an XOFF
//    from the machine cannot reach: writes are paced by the line's character time exactly as
//    on a local port, Nagle is off so each byte leaves at once, and a byte the socket does not
//    take at once is waited for, so about one character is ever unsent and unpaced;
//  - while a send writes, the writing thread runs at real-time priority where it may, as on a
//    local port: the pacing's wake-ups are as late over a network as over a cable;
//  - where the format puts XON/XOFF in the device, the server's own line stops on the DC3, and
//    the bytes we wrote meanwhile wait in its buffers: a hold shows as output that no longer
//    drains (the socket keeps bytes unsent, as the server's window is shut) or as the server's
//    FLOWCONTROL-SUSPEND;
//  - a connection that ends (the server closes it, an error, keepalive) is noticed at the
//    next pump: the port reports lost, announces the loss to a receive by a last arrival,
//    and opens again (reconnects) at the next open.
class NetworkPort : public QObject, public SerialPort {
    Q_OBJECT
  public:
    using DeviceResolver = std::function<std::string(int port_number)>;
    static constexpr int kDefaultConnectTimeoutMs = 5000;

    NetworkPort(DeviceResolver resolver, PortKind kind, QObject* parent = nullptr);
    ~NetworkPort() override;

    // How long an open waits for the connection and for the server's first answers.
    void set_connect_timeout(int milliseconds) { connect_timeout_ms_ = milliseconds; }

    void set_listener(SerialPortListener* listener) override { listener_ = listener; }
    void configure(const LineSettings& line) override;
    const LineSettings& line_settings() const override { return line_; }
    void set_monitored_events(unsigned events) override { events_ = events; }
    unsigned monitored_events() const override { return events_; }

    bool open() override;
    void close() override;
    bool is_open() const override { return session_open_; }
    std::string last_error() const override { return last_error_; }

    bool set_dtr(bool on) override;
    bool set_rts(bool on) override;

    void wait_until_writable() override;
    WriteResult write(std::string_view bytes) override;
    WriteResult write_paced(char byte) override;
    bool output_held() const override;
    std::optional<double> round_trip_ms() const override;
    bool read_available(std::string& out) override;
    void purge_input() override;
    void purge_input_output() override;
    bool cts_hold() const override;
    bool lost() const override { return lost_; }
    std::optional<std::int64_t> undelivered_at_loss() const override {
        return lost_ ? undelivered_ : std::nullopt;
    }

  protected:
    // After the connection is up: the protocol's own start. False (with last_error set
    // through fail_open) refuses the open.
    virtual bool start_session() = 0;
    // Bytes as they came from the socket; the protocol hands the data in them to add_data.
    virtual void take_input(std::string_view bytes) = 0;
    // Data bytes as they go to the socket.
    virtual std::string frame_output(std::string_view data) = 0;
    // The line's flow, DTR and RTS, and a purge of the server's buffers, where the protocol
    // can say them to the server.
    virtual void send_flow() {}
    virtual void send_dtr(bool) {}
    virtual void send_rts(bool) {}
    virtual void send_purge(bool /*both_directions*/) {}

    void add_data(std::string_view data) {
        input_.append(data);
        bytes_in_ += data.size();
    }
    void send_raw(std::string_view bytes);
    // Waits up to `milliseconds` for bytes from the server and takes them in; false once the
    // connection is gone.
    bool wait_for_input(int milliseconds);
    bool connected() const;
    // The modem lines the server reported: CTS, for the hardware handshake.
    void cts_reported(bool cts);
    // The server asks us to stop sending for a while (its buffer is full), and to go on.
    void set_suspended(bool on) { suspended_ = on; }
    bool fail_open(const std::string& why);
    // Writes `text` to the perfora.network log once per port (the same remark at every reopen
    // is noise).
    void log_once(LogLevel level, const std::string& text);

    const PortAddress& address() const { return address_; }
    const std::string& address_text() const { return address_text_; }
    int connect_timeout_ms() const { return connect_timeout_ms_; }
    // What came in as data so far during the open, for a failure text.
    const std::string& input() const { return input_; }

  private:
    void take_socket_bytes();
    // Takes what the peer has acknowledged so far from the socket's unacknowledged queue.
    void sample_acknowledged();
    void connection_ended();
    void announce();
    void schedule_announce();

    DeviceResolver resolver_;
    PortKind kind_;
    QTcpSocket socket_;
    SerialPortListener* listener_ = nullptr;
    LineSettings line_;
    unsigned events_ = kEventLineError | kEventRxChar | kEventTxEmpty;
    PortAddress address_;
    std::string address_text_;
    std::string last_error_;
    std::string input_;
    std::uint64_t bytes_in_ = 0;  // data bytes taken in, ever
    int connect_timeout_ms_ = kDefaultConnectTimeoutMs;
    bool session_open_ = false;
    bool opening_ = false;
    bool lost_ = false;
    bool loss_announced_ = false;
    bool reading_ = false;
    bool announcing_ = false;
    bool announce_pending_ = false;
    bool cts_ = false;
    bool cts_known_ = false;
    bool cts_event_due_ = false;
    bool suspended_ = false;
    WirePacer pacer_;
    WirePriority priority_;
    WirePacer::Clock::time_point last_write_{};
    QTimer idle_timer_;  // lowers the priority once the line has stood idle
    std::set<std::string> logged_;
    // What became of our bytes, for the count at a loss: the kernel may drop its queue when it
    // gives the connection up, so the acknowledgements are taken while sending.
    std::int64_t socket_bytes_ = 0;   // handed to the socket since the open
    std::int64_t program_bytes_ = 0;  // data bytes of the writes that did not fail
    AcknowledgedBytes acknowledged_;
    // When the socket's queue was last asked: at most every kSampleEvery, since the send asks
    // before and after every byte and each ask is two system calls. An older sample only
    // counts fewer bytes delivered (Resume then sends a line again, never skips one).
    static constexpr auto kSampleEvery = std::chrono::milliseconds(2);
    std::chrono::steady_clock::time_point last_sample_{};
    std::optional<std::int64_t> undelivered_;
};

}  // namespace perfora
