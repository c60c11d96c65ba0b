#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qt/qt_serial_port.h"
#include "qt/rfc2217_port.h"
#include "qt/tcp_port.h"
#include "serial/serial_port.h"

namespace perfora {

// The one port object of a front end. Port N is what the resolver names for it at the moment
// of the open: a local device (QtSerialPort), rfc2217://HOST:PORT or tcp://HOST:PORT (a
// serial device server). The choice is made again at every open, so a changed PortN key
// takes effect at the next transfer as a changed device path does.
class AddressedPort : public SerialPort {
  public:
    using DeviceResolver = std::function<std::string(int port_number)>;

    explicit AddressedPort(DeviceResolver resolver);
    ~AddressedPort() override;

    // For tests: how long a network open waits (NetworkPort::kDefaultConnectTimeoutMs).
    void set_connect_timeout(int milliseconds);

    void set_listener(SerialPortListener* listener) override;
    void configure(const LineSettings& line) override;
    const LineSettings& line_settings() const override { return line_; }
    void set_monitored_events(unsigned events) override;
    unsigned monitored_events() const override { return events_; }

    bool open() override;
    void close() override;
    bool is_open() const override { return active_->is_open(); }
    std::string last_error() const override;

    bool set_dtr(bool on) override { return active_->set_dtr(on); }
    bool set_rts(bool on) override { return active_->set_rts(on); }

    void wait_until_writable() override { active_->wait_until_writable(); }
    WriteResult write(std::string_view bytes) override { return active_->write(bytes); }
    WriteResult write_paced(char byte) override { return active_->write_paced(byte); }
    bool output_held() const override { return active_->output_held(); }
    std::optional<double> round_trip_ms() const override { return active_->round_trip_ms(); }
    bool read_available(std::string& out) override { return active_->read_available(out); }
    void purge_input() override { active_->purge_input(); }
    void purge_input_output() override { active_->purge_input_output(); }
    bool cts_hold() const override { return active_->cts_hold(); }
    bool lost() const override { return active_->lost(); }
    std::optional<std::int64_t> undelivered_at_loss() const override {
        return active_->undelivered_at_loss();
    }
    std::int64_t queue_bound() const override { return active_->queue_bound(); }

    std::vector<std::string> present_devices() const override;

  private:
    DeviceResolver resolver_;
    std::string resolved_;  // what the resolver named at the last open
    LineSettings line_;
    unsigned events_ = kEventLineError | kEventRxChar | kEventTxEmpty;
    SerialPortListener* listener_ = nullptr;
    QtSerialPort local_;
    Rfc2217Port rfc2217_;
    TcpPort tcp_;
    SerialPort* active_ = &local_;
};

}  // namespace perfora
