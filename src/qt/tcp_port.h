#pragma once

#include "qt/network_port.h"

namespace perfora {

// A serial device server's raw TCP port: the bytes as they are, both ways. The server's line
// settings are its own (set in the box); the format's rate and frame only pace the sending,
// and the port says so in the log once. DTR, RTS and purges have no way to the server.
class TcpPort : public NetworkPort {
    Q_OBJECT
  public:
    explicit TcpPort(DeviceResolver resolver, QObject* parent = nullptr);

  protected:
    bool start_session() override;
    void take_input(std::string_view bytes) override { add_data(bytes); }
    std::string frame_output(std::string_view data) override { return std::string(data); }
};

}  // namespace perfora
