#pragma once

#include <functional>
#include <string>

#include "config/control_presets.h"
#include "config/ini_file.h"
#include "config/machine_format.h"
#include "config/settings_model.h"

namespace perfora {

class FormatStoreHost;

// The machine formats: one section of dnc.ini per format. Lists them, loads one into the
// settings panel's model and the live settings, saves the model back, creates and deletes
// formats. The current format is whatever name the machine dropdown holds.
class MachineFormatStore {
  public:
    // Width of a text in the list's font; the GUI measures with the real font.
    using TextMeasure = std::function<double(const std::string&)>;

    MachineFormatStore(IniFile& ini, std::string user_data_folder, SettingsModel& settings,
                       LiveSettings& live, FormatStoreHost& host);

    void set_text_measure(TextMeasure measure) { measure_ = std::move(measure); }
    double measure_text(const std::string& text) const { return measure_(text); }

    void list_machine_formats();
    void size_machine_list();
    std::string current_machine_name() const;
    void set_machine_dropdown(const std::string& name);
    void switch_machine_format(const std::string& name);
    void load_machine_format(const std::string& name);
    // Writes dnc.ini once; raises IniWriteError when that fails, and then nothing is written.
    void save_machine_format(const std::string& name);
    // The typed name loses its line ends and outer blanks first; one write of dnc.ini holds
    // the pending changes of the current format and the new format.
    void new_format(const std::string& typed_name);
    // A new format with a control preset's line settings, the port number and the programs
    // folder; one write of dnc.ini, as new_format. False, writing nothing, when the name is
    // empty or a format has it already. The "Default" that stands in the list of a file with
    // no formats goes: it was never a format.
    bool new_format_from_preset(const std::string& typed_name, const ControlPreset& preset,
                                int port_number, const std::string& default_dir);
    bool has_format(const std::string& name) const;
    // One write of dnc.ini.
    void delete_format();

  private:
    IniFile& ini_;
    std::string user_data_folder_;
    SettingsModel& settings_;
    LiveSettings& live_;
    FormatStoreHost& host_;
    TextMeasure measure_;
};

// A fixed-width estimate of a text's width at the list's font size 25, for the headless front
// end; the GUI replaces it with a measurement in the real font.
double estimate_list_text_width(const std::string& text);

}  // namespace perfora
