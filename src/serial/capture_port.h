#pragma once

#include <functional>
#include <string>

#include "serial/serial_port.h"

namespace perfora {

// A port with no device behind it that keeps every byte written: what a send would put on the
// wire. It always opens, never holds output and never receives anything.
class CapturePort : public SerialPort {
  public:
    void set_listener(SerialPortListener*) override {}
    void configure(const LineSettings& line) override { line_ = line; }
    const LineSettings& line_settings() const override { return line_; }
    void set_monitored_events(unsigned events) override { events_ = events; }
    unsigned monitored_events() const override { return events_; }
    bool open() override { return open_ = true; }
    void close() override { open_ = false; }
    bool is_open() const override { return open_; }
    std::string last_error() const override { return {}; }
    bool set_dtr(bool) override { return true; }
    bool set_rts(bool) override { return true; }
    WriteResult write(std::string_view bytes) override {
        if (!open_) return WriteResult::kFailed;
        wire.append(bytes);
        if (on_write) on_write();
        return WriteResult::kWritten;
    }
    bool read_available(std::string&) override { return true; }
    void purge_input() override {}
    void purge_input_output() override {}
    bool cts_hold() const override { return false; }
    bool lost() const override { return false; }
    bool is_sink() const override { return true; }

    std::string wire;
    // Called after every write: a caller that cannot hold the whole wire takes it away here.
    std::function<void()> on_write;

  private:
    LineSettings line_;
    unsigned events_ = 0;
    bool open_ = false;
};

}  // namespace perfora
