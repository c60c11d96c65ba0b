#pragma once

#include <string>
#include <vector>

#include "config/port_choice.h"

namespace perfora {

class IniFile;

// Port numbers stand for devices: port N is what the key PortN of the "Tapehouse" section
// names, as written (a device path such as /dev/ttyUSB0, or a serial device server's address,
// rfc2217://HOST:PORT or tcp://HOST:PORT; see port_address.h), else /dev/ttyS<N-1>, as COM1
// is ttyS0.
std::string port_device_path(int port_number, const IniFile& ini);

// The ports for the port choice, in ascending order of number, each with what it opens: the
// ttyS devices present, the mapped ports whose device is present or exists, and the mapped
// ports that name a usable server address. A server is never asked: listing the ports sends
// nothing anywhere.
std::vector<PortChoice> list_serial_ports(const std::vector<std::string>& present_devices,
                                          const IniFile& ini);

// The port number that opens `address` (a device path or a server address): the number whose
// PortN names it already, else the lowest number that has no PortN of its own and that no
// format's CommPort uses, which is then mapped to it in the "Tapehouse" section. A format
// made for a device found on the system gets a number that opens that device, and no other
// machine's line.
int map_port_address(IniFile& ini, const std::string& address);

}  // namespace perfora
