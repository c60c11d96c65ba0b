/*
 * Lists the serial devices found in the given folders without opening one, by-id links first and
 * then plain device names. The devices the links point to are remembered, so that the second pass
 * does not offer the same adapter twice.
 */
#include "serial/system_ports.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>

namespace perfora {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // A folder that is missing or unreadable gives an empty list instead of an exception. Without
    // a by-id folder, USB ports are thus still listed under their device names.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// ttyUSB10 after ttyUSB9.
bool device_order(const std::string& a, const std::string& b) {
    // Pairs compare by stem first, then by number: ("ttyUSB", 9) comes before ("ttyUSB", 10),
    // where plain text would put 10 first. A name without digits gets -1 and leads its stem.
    const auto split = [](const std::string& name) {
        const auto digits = name.find_first_of("0123456789");
        const std::string stem = name.substr(0, digits);
        const long number = digits == std::string::npos ? -1 : std::atol(name.c_str() + digits);
        return std::pair{stem, number};
    };
    return split(a) < split(b);
}

bool has_uart(const DeviceFolders& folders, const std::string& name) {
    std::ifstream type(folders.sys_tty / name / "type");
    int serial_type = 0;
    // A type file that is missing or does not start with a number counts as no UART.
    return type >> serial_type && serial_type != 0;
}

}  // namespace

std::string adapter_name(const std::string& by_id_name) {
    std::string name = by_id_name;
    for (const char* bus : {"usb-", "pci-", "platform-"})
        if (name.starts_with(bus)) name.erase(0, std::string(bus).size());
    // The last "-if" is the one cut, so the same letters earlier in an adapter's own name survive.
    if (const auto interface = name.rfind("-if"); interface != std::string::npos)
        name.erase(interface);
    std::replace(name.begin(), name.end(), '_', ' ');
    return name.empty() ? by_id_name : name;
}

std::vector<SystemPort> list_system_ports(const DeviceFolders& folders) {
    std::vector<SystemPort> ports;
    std::set<std::string> named;  // the devices a by-id link stands for
    std::error_code error;
    for (const std::string& link : names_in(folders.by_id)) {
        const fs::path path = folders.by_id / link;
        const fs::path target = fs::read_symlink(path, error);
        if (error) continue;
        const std::string device = target.filename().string();
        // A link whose device is gone is passed over.
        if (!fs::exists(folders.dev / device, error)) continue;
        named.insert(device);
        ports.push_back({path.string(), adapter_name(link) + " (" + device + ")"});
    }
    std::vector<std::string> devices;
    for (const std::string& name : names_in(folders.dev)) {
        const bool usb = name.starts_with("ttyUSB") || name.starts_with("ttyACM");
        // USB names are kept unless a link covers them; other names must be ttyS with a UART,
        // which drops consoles such as tty1.
        if (usb ? !named.contains(name) : name.starts_with("ttyS") && has_uart(folders, name))
            devices.push_back(name);
    }
    std::sort(devices.begin(), devices.end(), device_order);
    for (const std::string& name : devices)
        ports.push_back({(folders.dev / name).string(), name});
    return ports;
}

}  // namespace perfora
