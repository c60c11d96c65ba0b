#pragma once

#include <string>

#include "serial/serial_port.h"

namespace perfora {

// A port with no device behind it that keeps every byte written: what a send would put on the
// wire. It always opens, never holds output and never receives anything.
class CapturePort : public SerialPort {
  public:
    void set_listener(SerialPortListener*) override {}
    void set_port_number(int number) override { port_number_ = number; }
    int port_number() const override { return port_number_; }
    void set_baud_rate(int rate) override { baud_rate_ = rate; }
    int baud_rate() const override { return baud_rate_; }
    void set_data_bits(int bits) override { data_bits_ = bits; }
    int data_bits() const override { return data_bits_; }
    void set_parity(char parity) override { parity_ = parity; }
    char parity() const override { return parity_; }
    void set_stop_bits(int bits) override { stop_bits_ = bits; }
    int stop_bits() const override { return stop_bits_; }
    void set_direct_write(bool) override {}
    void set_monitored_events(unsigned events) override { events_ = events; }
    unsigned monitored_events() const override { return events_; }
    bool open() override { return open_ = true; }
    void close() override { open_ = false; }
    bool is_open() const override { return open_; }
    std::string last_error() const override { return {}; }
    void set_flow(const FlowSettings& flow) override { flow_ = flow; }
    FlowSettings flow() const override { return flow_; }
    bool set_dtr(bool) override { return true; }
    bool set_rts(bool) override { return true; }
    WriteResult write(std::string_view bytes) override {
        if (!open_) return WriteResult::kFailed;
        wire.append(bytes);
        return WriteResult::kWritten;
    }
    bool read_available(std::string&) override { return true; }
    void purge_input() override {}
    void purge_input_output() override {}
    bool cts_hold() const override { return false; }
    bool lost() const override { return false; }

    std::string wire;

  private:
    int port_number_ = 0;
    int baud_rate_ = 1200;
    int data_bits_ = 8;
    char parity_ = 'N';
    int stop_bits_ = 1;
    unsigned events_ = 0;
    bool open_ = false;
    FlowSettings flow_;
};

}  // namespace perfora
