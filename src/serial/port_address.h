#pragma once

#include <string>
#include <string_view>

namespace perfora {

// What the PortN key of the "Tapehouse" section names: a local serial device, or a serial
// device server on the network, spoken to as RFC 2217 (telnet with the COM-PORT option: the
// terminal sets the line) or as raw TCP (the bytes as they are: the box's line settings).
enum class PortKind { kDevice, kRfc2217, kRawTcp };

struct PortAddress {
    PortKind kind = PortKind::kDevice;
    std::string device;  // kDevice: the path as written
    std::string host;    // a network kind: a name, an IPv4 address or an IPv6 address (no [])
    int tcp_port = 0;    // a network kind: 1 to 65535
    // Set when the text asks for the network but cannot be used as written; the port then
    // refuses to open and says this. Nothing is guessed: a connection goes only to an address
    // the operator wrote out in full.
    std::string error;

    bool is_network() const { return kind != PortKind::kDevice; }
    bool usable() const { return error.empty(); }
};

// "rfc2217://HOST:PORT" and "tcp://HOST:PORT" (scheme in any case, an IPv6 host in brackets,
// at most a trailing "/"), else a device path. Text from dnc.ini or the command line is
// anybody's: everything but these forms is refused with a reason.
PortAddress parse_port_address(std::string_view text);

}  // namespace perfora
