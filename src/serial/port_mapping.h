#pragma once

#include <string>
#include <vector>

namespace perfora {

class IniFile;

// Port numbers stand for devices: port N is the device named by the key PortN of the
// "Tapehouse" section (Port3=/dev/ttyUSB0), else /dev/ttyS<N-1>, as COM1 is ttyS0.
std::string port_device_path(int port_number, const IniFile& ini);

// The numbers of the ports the computer has, for the port choice: the ttyS devices present
// and the mapped ports whose device is present or exists, in ascending order.
std::vector<std::string> list_serial_ports(const std::vector<std::string>& present_devices,
                                           const IniFile& ini);

}  // namespace perfora
