/*
 * Starting a session needs no handshake with the server here: the code logs that the format's rate
 * and frame merely pace the sending, and returns true to report success.
 */
#include "qt/tcp_port.h"

namespace perfora {

TcpPort::TcpPort(DeviceResolver resolver, QObject* parent)
    : NetworkPort(std::move(resolver), PortKind::kRawTcp, parent) {}

bool TcpPort::start_session() {
    const LineSettings& line = line_settings();
    log_once(LogLevel::info, address_text() +
             " is a raw TCP port: its baud rate, frame and handshake lines are set in the "
             "device server; " +
             std::to_string(line.baud_rate) + " " + std::to_string(line.data_bits) + line.parity +
             std::to_string(line.stop_bits) + " only paces the sending");
    return true;
}

}  // namespace perfora
