/*
 * Moves machine formats between three places: a section of dnc.ini, the settings panel's controls
 * and the live settings the transfers use. A load fills the panel and the live settings from the
 * section; a save goes the other way, taking the panel into the live settings and the file.
 * Creating, switching and deleting formats are built on these two, and each ends by loading the
 * format the dropdown then names. The host is told about folder, label and port changes along the
 * way. Pending panel changes must be saved before another format is loaded, because a load
 * overwrites the panel.
 */
#include "config/machine_format_store.h"

#include <algorithm>

#include "text/code_page.h"
#include "config/format_store_host.h"
#include "config/product_info.h"
#include "text/text_util.h"

namespace perfora {
namespace {

// Bounds of the list width. With the estimate below, a character counts 15 and the margin makes it
// 18: 11 characters give 198 and are raised to 205.5, 12 give 216, and 23 give 414 and are cut to
// 402.
constexpr double kListMinWidth = 205.5;
constexpr double kListMaxWidth = 402;

// Despite the name, a value out of range becomes the fallback, not the nearest bound: 9 with a
// range of 2 to 5 and a fallback of 2 gives 2.
int clamp_or(int value, int low, int high, int fallback) {
    return (value >= low && value <= high) ? value : fallback;
}

// A script named without a folder lives in the user data folder.
std::string script_path(const std::string& name, const std::string& user_data_folder) {
    // An empty name stays empty, so an event with no script does not turn into the bare folder
    // path. The folder is joined as it stands and must therefore end with its separator.
    if (name.empty() || name.find('/') != std::string::npos) return name;
    return user_data_folder + name;
}

}  // namespace

double estimate_list_text_width(const std::string& text) {
    return static_cast<double>(utf8_length(text)) * 25.0 * 0.6;
}

// The width measure starts as the estimate above; size_machine_list calls it once for each name.
MachineFormatStore::MachineFormatStore(IniFile& ini, std::string user_data_folder,
                                       SettingsModel& settings, LiveSettings& live,
                                       FormatStoreHost& host)
    : ini_(ini),
      user_data_folder_(std::move(user_data_folder)),
      settings_(settings),
      live_(live),
      host_(host),
      measure_(estimate_list_text_width) {}

void MachineFormatStore::list_machine_formats() {
    settings_.set_machine_list({});
    std::vector<std::string> names = ini_.section_names();
    for (std::string_view reserved : {kTapehouseSection, kDirsSection}) {
        // Section names compare without regard to case in dnc.ini, so a section written
        // "TAPEHOUSE" must be recognised here as well.
        const auto it = std::find_if(names.begin(), names.end(), [&](const std::string& name) {
            return equals_ignoring_case(name, reserved);
        });
        if (it != names.end()) names.erase(it);
    }
    // This name may have no section behind it. Loading it still works, since a missing section
    // reads as the defaults; new_format_from_preset takes the placeholder out again.
    if (names.empty()) names.emplace_back(kDefaultFormatName);
    settings_.set_machine_list(std::move(names));
    size_machine_list();
}

void MachineFormatStore::size_machine_list() {
    const auto& names = settings_.machine_list();
    // With no names there is nothing to measure, and the width set earlier stays.
    if (names.empty()) return;
    double widest = 0;
    for (const auto& name : names)
        widest = std::max(widest, measure_(name) * 1.2);
    settings_.set_machine_list_width(std::clamp(widest, kListMinWidth, kListMaxWidth));
}

// No items at all gives "Default"; items with nothing selected give an empty name, which
// load_machine_format ignores.
std::string MachineFormatStore::current_machine_name() const {
    const auto& items = settings_.machine_dropdown_items();
    if (items.empty()) return std::string{kDefaultFormatName};
    const int index = settings_.machine_dropdown_index();
    return index < 0 ? std::string{} : items[static_cast<std::size_t>(index)];
}

void MachineFormatStore::set_machine_dropdown(const std::string& name) {
    settings_.set_machine_dropdown({name}, 0);
}

void MachineFormatStore::switch_machine_format(const std::string& name) {
    // The dropdown must name the format before the load, because the load takes the caption from
    // current_machine_name(), not from its argument. The folder is shown afterwards, since the
    // load is what sets the default directory.
    set_machine_dropdown(name);
    load_machine_format(name);
    host_.show_folder_with_shortcut(settings_.default_read_directory());
    host_.format_switched();
}

void MachineFormatStore::load_machine_format(const std::string& name) {
    if (name.empty()) return;
    const std::string_view s = name;

    // The folder goes through the host and is read back, so the panel shows the folder as the host
    // holds it.
    host_.set_current_folder(with_trailing_separator(ini_.read_string(s, "DefaultDir", "")));
    settings_.set_default_read_directory(host_.current_folder());

    live_.comm_port = ini_.read_integer(s, "CommPort", 1);
    settings_.set_com_port_text(std::to_string(live_.comm_port));

    live_.baud_rate = ini_.read_integer(s, "CommBaudRate", 4800);
    const auto& rates = SettingsModel::baud_rate_items();
    // A rate the dropdown does not offer selects nothing (-1), while the live setting keeps the
    // number from the file.
    const auto rate = std::find(rates.begin(), rates.end(), std::to_string(live_.baud_rate));
    settings_.set_baud_rate_index(rate == rates.end() ? -1
                                                      : static_cast<int>(rate - rates.begin()));

    // Any number survives the cast, as the enum's underlying type is int. Only 4 ticks CTS: a
    // stored 5 stays in force with the box unticked until a save, which stores 0 or 4.
    live_.handshake = static_cast<Handshake>(ini_.read_integer(s, "CommHandshake", 0));
    settings_.set_handshake_cts(live_.handshake == Handshake::kCts);
    live_.xon_xoff_in_device = ini_.read_bool(s, "XonXoffInDevice", false);
    settings_.set_xon_xoff_in_device(live_.xon_xoff_in_device);

    live_.punch_wait = ini_.read_integer(s, "PunchWait", 0);
    settings_.set_punch_wait_text(std::to_string(live_.punch_wait));

    // Only the first letter counts. An empty value has none: the port keeps the parity it had
    // and the radio buttons stay as they are.
    const std::string parity = ini_.read_string(s, "CommParity", "EVEN");
    if (!parity.empty()) {
        live_.parity = parity.front();
        if (live_.parity == 'E') settings_.set_even_parity(true);
        if (live_.parity == 'N' || live_.parity == 'O') settings_.set_even_parity(false);
    }

    live_.data_bits = ini_.read_integer(s, "CommDataBits", 7);
    // Only 7 and 8 are accepted, and 7 stands in for anything else; stop bits below fall back to 2
    // in the same way.
    if (live_.data_bits != 7 && live_.data_bits != 8) live_.data_bits = 7;
    settings_.set_data_bits8(live_.data_bits == 8);
    live_.stop_bits = ini_.read_integer(s, "CommStopBits", 2);
    if (live_.stop_bits != 1 && live_.stop_bits != 2) live_.stop_bits = 2;
    settings_.set_stop_bits1(live_.stop_bits == 1);

    settings_.set_wait_for_signal(ini_.read_bool(s, "WaitForSignal", true));
    settings_.set_select_start(ini_.read_bool(s, "SelectStart", false));
    settings_.set_default_extension(normalise_extension(ini_.read_string(s, "DefaultExt", "")));
    settings_.set_filter_files(ini_.read_bool(s, "FilterFiles", false));

    settings_.set_use_subprograms(false);
    settings_.set_use_loop(false);
    host_.update_subprogram_label();

    settings_.set_after_receive_timer(ini_.read_bool(s, "AfterReceiveTimer", false));
    // A stored 9 reads as 2 seconds, not 5.
    live_.auto_receive_seconds = clamp_or(ini_.read_integer(s, "AutoReceiveSeconds", 2), 2, 5, 2);

    settings_.set_strip_blank_lines(ini_.read_bool(s, "StripBlankLines", false));
    settings_.set_after_string(ini_.read_string(s, "AfterString", ""));

    live_.file_type = static_cast<FileType>(ini_.read_integer(s, "FileType", 0));
    settings_.set_mazatrol_visible(true);
    settings_.set_mazatrol(live_.file_type == FileType::kMazatrol);

    live_.input_filter = ini_.read_string(s, "InputFilter", "");
    live_.output_filter = ini_.read_string(s, "OutputFilter", "");
    live_.send_event = script_path(ini_.read_string(s, "SendEvent", ""), user_data_folder_);
    live_.receive_event = script_path(ini_.read_string(s, "ReceiveEvent", ""), user_data_folder_);

    // Read from the shared section, not the format's own, so this one setting is common to all
    // formats.
    settings_.set_auto_keyboard(ini_.read_bool(kTapehouseSection, "AutoKeyboard", true));

    // Cleared only after the controls are filled: a format just loaded has nothing to save, and
    // creating another format saves the current one only when this flag is set.
    settings_.settings_changed = false;
    settings_.set_settings_caption("Settings: " + current_machine_name());

    // A port left open by the format before serves this one only if it is the same line with
    // the same settings: otherwise a Receive would listen to, and a Send feed, another machine.
    if (host_.port_is_open() && host_.port_settings_differ()) host_.close_port();
    // A port still open at this point has matching settings and is left undisturbed; a closed one
    // is opened with the live settings just loaded.
    if (!host_.port_is_open()) host_.reopen_port();
    host_.report_port_state();
}

void MachineFormatStore::save_machine_format(const std::string& name) {
    settings_.settings_changed = false;
    const std::string_view s = name;
    // The whole panel goes into dnc.ini in one write: a save cut short by a kill or a power
    // cut must leave the format as it was or as it is now, never half of each.
    IniTransaction save(ini_);

    bool port_out_of_range = false;
    // A text such as "300" is out of range, so port 1 is stored and the field is set to match. A
    // text in range stays as typed.
    live_.comm_port = port_number_from_text(settings_.com_port_text(), &port_out_of_range);
    if (port_out_of_range) settings_.set_com_port_text("1");
    ini_.write_integer(s, "CommPort", live_.comm_port);

    const std::string rate = settings_.baud_rate_text();
    // std::stoi throws on an empty text, so an empty rate is given the default first.
    live_.baud_rate = rate.empty() ? 4800 : std::stoi(rate);
    ini_.write_integer(s, "CommBaudRate", live_.baud_rate);

    live_.handshake = settings_.handshake_cts() ? Handshake::kCts : Handshake::kXonXoff;
    ini_.write_integer(s, "CommHandshake", static_cast<int>(live_.handshake));
    // Written once chosen: a format that never had it stays in dnc.ini as it was.
    live_.xon_xoff_in_device = settings_.xon_xoff_in_device();
    // Looked up through the open transaction, so the writes made so far count. Once the key exists
    // it is written even when the box is unticked, or the old true value would come back at the
    // next load.
    const auto keys = ini_.key_names(s);
    const bool stored = std::any_of(keys.begin(), keys.end(), [](const std::string& key) {
        return equals_ignoring_case(key, "XonXoffInDevice");
    });
    if (live_.xon_xoff_in_device || stored) {
        ini_.write_bool(s, "XonXoffInDevice", live_.xon_xoff_in_device);
    }

    // One letter is enough, since a load looks only at the first: "E" and "EVEN" read alike.
    live_.parity = settings_.even_parity() ? 'E' : 'N';
    ini_.write_string(s, "CommParity", std::string(1, live_.parity));

    live_.data_bits = settings_.data_bits8() ? 8 : 7;
    ini_.write_integer(s, "CommDataBits", live_.data_bits);

    live_.stop_bits = settings_.stop_bits1() ? 1 : 2;
    ini_.write_integer(s, "CommStopBits", live_.stop_bits);

    ini_.write_bool(s, "WaitForSignal", settings_.wait_for_signal());

    live_.punch_wait = punch_wait_from_text(settings_.punch_wait_text());
    ini_.write_integer(s, "PunchWait", live_.punch_wait);
    // Shows what was really stored: a typed 250 comes back as 100.
    settings_.set_punch_wait_text(std::to_string(live_.punch_wait));

    ini_.write_string(s, "DefaultDir", settings_.default_read_directory());

    // Must come before DefaultExt is written below, so that the panel and the file hold the same
    // form.
    settings_.set_default_extension(normalise_extension(settings_.default_extension()));

    ini_.write_bool(s, "SelectStart", settings_.select_start());
    ini_.write_bool(s, "UseSubprograms", settings_.use_subprograms());
    ini_.write_bool(s, "UseLOOP", settings_.use_loop());
    host_.update_subprogram_label();

    ini_.write_string(s, "DefaultExt", settings_.default_extension());
    ini_.write_bool(s, "FilterFiles", settings_.filter_files());

    live_.file_type = settings_.mazatrol() ? FileType::kMazatrol : FileType::kText;
    ini_.write_integer(s, "FileType", static_cast<int>(live_.file_type));

    ini_.write_bool(s, "AfterReceiveTimer", settings_.after_receive_timer());
    ini_.write_bool(s, "StripBlankLines", settings_.strip_blank_lines());
    ini_.write_string(s, "AfterString", settings_.after_string());

    ini_.write_bool(kTapehouseSection, "AutoKeyboard", settings_.auto_keyboard());
    // Inside new_format or new_format_from_preset this transaction has joined the outer one, and
    // the file is written only by the outer commit.
    save.commit();

    // Unlike a load, a save closes the port without comparing settings, so that it reopens with
    // the values just taken from the panel. If the commit throws, the port is not touched.
    host_.close_port();
    host_.reopen_port();
    host_.reset_transfer();
}

void MachineFormatStore::new_format(const std::string& typed_name) {
    // The name as the file will hold it and give it back: a name typed with a blank at its
    // end would otherwise be listed under one name and saved under another.
    const std::string name = ini_name(typed_name);
    if (name.empty()) return;
    // The pending changes of the current format and the new format go into one write.
    IniTransaction create(ini_);
    // Must precede the save under the new name: both take the same panel, and that later save
    // would clear the flag and leave the current format's changes unwritten.
    if (settings_.settings_changed) save_machine_format(current_machine_name());
    auto names = settings_.machine_list();
    names.push_back(name);
    settings_.set_machine_list(std::move(names));
    // The new format starts as a copy of the panel. Keys a save does not write, such as
    // InputFilter and SendEvent, are not copied.
    save_machine_format(name);
    create.commit();
    size_machine_list();
    switch_machine_format(name);
}

// Asks the file, not the dropdown list, so a placeholder "Default" without a section does not
// count. Inside a transaction, sections written so far are seen.
bool MachineFormatStore::has_format(const std::string& name) const {
    for (const std::string& section : ini_.section_names())
        if (equals_ignoring_case(section, ini_name(name))) return true;
    return false;
}

bool MachineFormatStore::new_format_from_preset(const std::string& typed_name,
                                                const ControlPreset& preset, int port_number,
                                                const std::string& default_dir) {
    const std::string name = ini_name(typed_name);
    // The reserved names need their own test, because has_format finds them only when the file
    // already holds those sections. Refusal comes before anything is written or saved.
    if (name.empty() || has_format(name) || equals_ignoring_case(name, kTapehouseSection) ||
        equals_ignoring_case(name, kDirsSection))
        return false;
    IniTransaction create(ini_);
    if (settings_.settings_changed) save_machine_format(current_machine_name());
    // A later write replaces an earlier one of the same key, so the order decides: default_dir
    // wins over any DefaultDir in the preset. Keys the preset lacks take their defaults at the
    // load below.
    ini_.write_integer(name, "CommPort", port_number);
    for (const auto& [key, value] : preset.format_values)
        ini_.write_string(name, key, value);
    ini_.write_string(name, "DefaultDir", default_dir);
    auto names = settings_.machine_list();
    // Drops the placeholder "Default" unless it has a section by now: a list holding just the
    // placeholder becomes "Lathe" alone when "Lathe" is added, but a pending save of "Default"
    // above creates its section and keeps it listed.
    std::erase_if(names, [this](const std::string& item) {
        return equals_ignoring_case(item, kDefaultFormatName) && !has_format(item);
    });
    names.push_back(name);
    settings_.set_machine_list(std::move(names));
    create.commit();
    size_machine_list();
    // The panel still shows the former format until this load fills it from the section just
    // written.
    switch_machine_format(name);
    return true;
}

void MachineFormatStore::delete_format() {
    const std::string name = current_machine_name();
    ini_.erase_section(name);
    auto names = settings_.machine_list();
    const auto it = std::find_if(names.begin(), names.end(), [&](const std::string& item) {
        return equals_ignoring_case(item, name);
    });
    // Removes one entry, matching erase_section, which takes out only the first section of that
    // name.
    if (it != names.end()) names.erase(it);
    // With the last format gone the list falls back to "Default", as the next start would.
    if (names.empty()) names.emplace_back(kDefaultFormatName);
    // Copied before the list is moved from on the next line.
    const std::string next = names.front();
    settings_.set_machine_list(std::move(names));
    size_machine_list();
    // Load the format the dropdown now names at once, so that changes still pending in the
    // panel can never be saved into it.
    switch_machine_format(next);
}

}  // namespace perfora
