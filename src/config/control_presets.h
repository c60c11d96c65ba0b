#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace perfora {

// A machine control's RS-232 settings as public manuals and forum threads give them: the
// format keys a new machine format starts from, and what the control's side must match. Every
// preset says how far it can be trusted (its grade) and where it comes from, since a setting
// that was only guessed and is shown as fact costs an operator the afternoon it was meant to
// save. The presets are data (control-presets.ini, installed beside the operator's guide).
struct ControlPreset {
    std::string id;    // the file's section name, e.g. "fanuc-i"
    std::string name;  // the control as the operator knows it
    // "solid": the maker's manual, or two sources that agree; "partial": one secondary source,
    // or sources that disagree; "guess": no source for the settings.
    std::string grade;
    std::string grade_note;
    // dnc.ini format keys and values, copied into a new format as they stand.
    std::vector<std::pair<std::string, std::string>> format_values;
    std::string codes;               // start and end codes, leader, end of block
    std::string control_parameters;  // the control's own settings that must match
    std::string after_xoff;          // characters the control takes after its XOFF; may be empty
    std::string quirks;
    std::vector<std::string> sources;

    // The value of a format key, or empty when the preset leaves it.
    std::string format_value(std::string_view key) const;
    // "9600 7E2, XON/XOFF": what the line is set to.
    std::string line_summary() const;
};

// Said with every preset shown, in the window and on the command line.
inline constexpr std::string_view kCheckAgainstTheMachine =
    "Check against the machine: a machine builder may have changed the control's parameters.";

// The presets of the file in file order; a missing or unreadable file gives none. A row whose
// grade is not one of the three, or that names no source, is read as a guess: nothing is
// shown with more trust than its file earned.
std::vector<ControlPreset> read_control_presets(const std::filesystem::path& file);

// The preset by its id or its name, letters compared without case; nullptr when none is.
const ControlPreset* find_control_preset(const std::vector<ControlPreset>& presets,
                                         std::string_view id_or_name);

// Where a program finds the presets: share/perfora/control-presets.ini beside its folder
// (an installation under /usr) or inside it (the build folder). Empty when neither exists.
std::filesystem::path find_control_presets_file(const std::filesystem::path& program_path);

// The preset as lines for a reader: name, grade with its note, line settings, codes, the
// control's parameters, the characters after XOFF, quirks, sources and the check note.
std::vector<std::string> describe_control_preset(const ControlPreset& preset);

}  // namespace perfora
