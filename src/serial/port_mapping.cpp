/*
 * Resolves port numbers to what they open and collects the numbers to offer. Each listed number
 * goes through port_device_path(), so a PortN mapping takes the place of the ttyS device with that
 * number.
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
    // The set lists a port once even when it is both present and mapped, and supplies the
    // ascending order.
    std::set<int> numbers;
    const std::string tty_s = "/dev/ttyS";
    for (const auto& device : present_devices) {
        if (!device.starts_with(tty_s)) continue;
        int index = 0;
        if (parse_ini_integer(device.substr(tty_s.size()), index) && index >= 0) {
            // The reverse of port_device_path(): ttyS0 becomes port 1.
            numbers.insert(index + 1);
        }
    }
    for (const auto& key : ini.key_names(kTapehouseSection)) {
        // Something must follow the prefix, so a bare "Port" is skipped.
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

}  // namespace perfora
