#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace perfora {

// The folders the system's serial devices are read from. The program reads the real ones; a
// test lists a tree of its own and never the machine's devices.
struct DeviceFolders {
    std::filesystem::path dev = "/dev";
    std::filesystem::path by_id = "/dev/serial/by-id";
    std::filesystem::path sys_tty = "/sys/class/tty";
};

// A serial device this computer has, for the operator to pick a machine's line from.
struct SystemPort {
    std::string device;  // what a format's port opens: a by-id link, or /dev/ttyUSB0 ...
    std::string label;   // as the adapter calls itself, with the device it is now
    friend bool operator==(const SystemPort&, const SystemPort&) = default;
};

// The adapters under by-id first, named as they call themselves ("FTDI FT232R USB UART
// A10K (ttyUSB0)"): that name stays with the adapter when it is plugged into another socket,
// where ttyUSB0 may become ttyUSB1. Then the ttyUSB* and ttyACM* no by-id link stands for,
// and the ttyS* that have a UART behind them (the kernel makes ttyS0 to ttyS31 whether or
// not; its serial type 0 is none). Nothing is opened: a look at a machine's line must not
// toggle its DTR.
std::vector<SystemPort> list_system_ports(const DeviceFolders& folders = {});

// "usb-FTDI_FT232R_USB_UART_A10K-if00-port0" as "FTDI FT232R USB UART A10K".
std::string adapter_name(const std::string& by_id_name);

}  // namespace perfora
