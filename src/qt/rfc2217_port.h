#pragma once

#include <cstdint>
#include <optional>

#include "qt/com_port_option.h"
#include "qt/liveness_probe.h"
#include "qt/network_port.h"
#include "qt/telnet_codec.h"
#include "qt/telnet_options.h"

namespace perfora {

// A serial device server spoken to by RFC 2217: telnet in BINARY both ways with the
// COM-PORT option, through which the terminal sets the server's line to the format (baud
// rate, data size, parity, stop size, flow off, hardware or the server's own XON/XOFF, DTR and
// RTS), hears of CTS from
// the modem-state notifications and purges the server's buffers. Byte 255 is doubled on the
// way out and undoubled on the way in, so every byte value passes.
//
// The open waits for the server to take the COM-PORT option: a server that refuses it, or
// never answers (a raw port given as rfc2217://), fails the open with that reason. What the
// server does not confirm (a pty has no DTR or RTS, so ser2net leaves SET-CONTROL for them
// unanswered) is not an error: the transfer goes on, as a local port's does when a line is
// refused.
class Rfc2217Port : public NetworkPort {
    Q_OBJECT
  public:
    explicit Rfc2217Port(DeviceResolver resolver, QObject* parent = nullptr);

    // The line settings the server answered with at the last open; one it did not answer
    // stays empty.
    struct ServerLine {
        std::optional<std::uint32_t> baud_rate;
        std::optional<std::uint32_t> data_size;
        std::optional<char> parity;
        std::optional<std::uint32_t> stop_size;
    };
    const ServerLine& server_line() const { return server_line_; }

  protected:
    bool start_session() override;
    void take_input(std::string_view bytes) override;
    std::string frame_output(std::string_view data) override;
    void send_flow() override;
    void send_dtr(bool on) override;
    void send_rts(bool on) override;
    void send_purge(bool both_directions) override;

  private:
    void handle(const TelnetEvent& event);
    void handle(const ComPortMessage& message);
    bool negotiation_done() const;
    void check_server_line();
    std::string closed_reason() const;

    TelnetDecoder decoder_;
    TelnetOptions options_;
    ServerLine server_line_;
    LivenessProbe liveness_;  // a telnet NOP when the line is quiet
    bool inbound_xon_xoff_ = false;  // this session asked the server for inbound XON/XOFF
};

}  // namespace perfora
