// The first start: the demo put into an empty data folder, and a format made from a preset.
#include "terminal/demo_setup.h"
#include "terminal/terminal.h"

#include "serial/port_address.h"
#include "serial/port_mapping.h"
#include "serial/serial_link.h"
#include "text/text_util.h"

namespace perfora {

bool Terminal::set_up_demo(const std::filesystem::path& demo_folder, std::string& error) {
    if (!perfora::set_up_demo(demo_folder, product_.user_data_folder, error)) return false;
    first_start_ = false;
    settings_.set_com_port_items(list_serial_ports(link_->port()->present_devices(), ini_));
    formats_.store().list_machine_formats();
    formats_.load_shortcuts();
    return true;
}

bool Terminal::make_format_from_preset(const std::string& name, const ControlPreset& preset,
                                       const std::string& port, const std::string& folder) {
    const std::string text{trim_blanks(port)};
    int number = 0;
    const bool numbered = parse_ini_integer(text, number);
    if (numbered ? number < 1 || number > 255 : text.empty() || !parse_port_address(text).usable())
        return false;
    if (trim_blanks(name).empty() || formats_.store().has_format(name)) return false;
    // The port's number and the format go into dnc.ini in one write.
    IniTransaction create(ini_);
    if (!numbered) number = map_port_address(ini_, text);
    if (!formats_.store().new_format_from_preset(name, preset, number, folder)) return false;
    create.commit();
    first_start_ = false;
    settings_.set_com_port_items(list_serial_ports(link_->port()->present_devices(), ini_));
    return true;
}

std::string Terminal::current_port_address() const {
    return port_device_path(live_.comm_port, ini_);
}

}  // namespace perfora
