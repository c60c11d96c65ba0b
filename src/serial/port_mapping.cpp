/*
 * Ties port numbers to devices and server addresses through the PortN keys of one ini section,
 * with the ttyS devices as fallback. port_device_path() resolves a number, list_serial_ports()
 * collects the numbers worth offering and resolves each through it, and map_port_address() goes
 * the other way, from an address to a number. Only the last one changes the ini.
 */
#include "serial/port_mapping.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "config/ini_file.h"
#include "config/machine_format.h"
#include "serial/port_address.h"
#include "text/text_util.h"

namespace perfora {

std::string port_device_path(int port_number, const IniFile& ini) {
    const std::string mapped =
        ini.read_string(kTapehouseSection, "Port" + std::to_string(port_number), "");
    if (!mapped.empty()) return mapped;
    return "/dev/ttyS" + std::to_string(port_number - 1);
}

std::vector<PortChoice> list_serial_ports(const std::vector<std::string>& present_devices,
                                          const IniFile& ini) {
    // The set sorts the numbers and keeps a port from being listed twice when both a ttyS device
    // and a key give it.
    std::set<int> numbers;
    const std::string tty_s = "/dev/ttyS";
    for (const auto& device : present_devices) {
        if (!device.starts_with(tty_s)) continue;
        int index = 0;
        if (parse_ini_integer(device.substr(tty_s.size()), index) && index >= 0) {
            numbers.insert(index + 1);
        }
    }
    for (const auto& key : ini.key_names(kTapehouseSection)) {
        // The length check drops a bare "Port"; what follows the four letters must then parse as a
        // number.
        if (key.size() <= 4 || !equals_ignoring_case(key.substr(0, 4), "Port")) continue;
        int number = 0;
        if (!parse_ini_integer(key.substr(4), number) || number < 1) continue;
        const std::string mapped = ini.read_string(kTapehouseSection, key, "");
        const PortAddress address = parse_port_address(mapped);
        if (address.is_network()) {
            if (address.usable()) numbers.insert(number);
            continue;
        }
        // With an error code, a path that cannot be examined counts as absent instead of throwing.
        std::error_code ec;
        if (std::find(present_devices.begin(), present_devices.end(), mapped) !=
                present_devices.end() ||
            std::filesystem::exists(mapped, ec)) {
            numbers.insert(number);
        }
    }
    std::vector<PortChoice> items;
    for (int n : numbers)
        items.push_back(PortChoice{std::to_string(n), port_device_path(n, ini)});
    return items;
}

int map_port_address(IniFile& ini, const std::string& address) {
    std::set<int> mapped;
    for (const auto& key : ini.key_names(kTapehouseSection)) {
        if (key.size() <= 4 || !equals_ignoring_case(key.substr(0, 4), "Port")) continue;
        int number = 0;
        if (!parse_ini_integer(key.substr(4), number) || number < 1 || number > 255) continue;
        if (ini.read_string(kTapehouseSection, key, "") == address) return number;
        mapped.insert(number);
    }
    // ttyS0 is port 1 without a key, as long as no key maps port 1 elsewhere.
    const std::string tty_s = "/dev/ttyS";
    int index = 0;
    // /dev/ttyS3 gives port 4. The index stays below 255 so that the port number is at most 255,
    // as for the keys above.
    if (address.starts_with(tty_s) && parse_ini_integer(address.substr(tty_s.size()), index) &&
        index >= 0 && index < 255 && !mapped.contains(index + 1))
        return index + 1;
    std::set<int> used = mapped;
    for (const auto& section : ini.section_names()) {
        if (equals_ignoring_case(section, kTapehouseSection) ||
            equals_ignoring_case(section, kDirsSection))
            continue;
        // A format without the key reads as port 1, so that number then counts as taken too.
        used.insert(ini.read_integer(section, "CommPort", 1));
    }
    // With 1, 2 and 4 used, the address is written as Port3.
    int number = 1;
    while (number < 255 && used.contains(number)) ++number;
    ini.write_string(kTapehouseSection, "Port" + std::to_string(number), address);
    return number;
}

}  // namespace perfora
