/*
 * Finds the INI file of control presets, reads it into ControlPreset records and renders a record
 * as text. The path from find_control_presets_file goes to read_control_presets, whose vector
 * find_control_preset then searches; an empty path is no regular file, so it simply yields no
 * presets. The summary and the description both get their settings through format_value, so a key
 * missing from kFormatKeys never reaches them from a file.
 */
#include "config/control_presets.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "config/ini_file.h"
#include "text/text_util.h"

namespace perfora {
namespace {

// Keep these in lower case: the reader lowers a grade and then compares it exactly.
constexpr std::array<std::string_view, 3> kGrades = {"solid", "partial", "guess"};

// The format keys a preset may set: the line and what a send adds. The port, the folders and
// the scripts are the shop's, never a control's.
constexpr std::array<std::string_view, 10> kFormatKeys = {
    "CommBaudRate", "CommDataBits", "CommParity",  "CommStopBits", "CommHandshake",
    "WaitForSignal", "AfterString", "FileType",    "DefaultExt",   "StripBlankLines"};

// An unlisted code is shown as it stands, so "3" gives "handshake 3".
std::string handshake_name(std::string_view code) {
    if (code == "0") return "XON/XOFF";
    if (code == "1") return "start on XON";
    if (code == "2") return "XON/XOFF";
    if (code == "4") return "CTS (hardware)";
    if (code == "5") return "CTS, XON/XOFF to receive";
    return "handshake " + std::string(code);
}

}  // namespace

// The first match wins. A key that is absent and one stored with an empty value look the same to
// the caller.
std::string ControlPreset::format_value(std::string_view key) const {
    for (const auto& [k, v] : format_values)
        if (equals_ignoring_case(k, key)) return v;
    return {};
}

// Only the first letter of the parity is shown: 9600, 7, "Even" and 2 give "9600 7E2". An unset
// parity shows as "?".
std::string ControlPreset::line_summary() const {
    const std::string parity = format_value("CommParity");
    std::string text = format_value("CommBaudRate") + " " + format_value("CommDataBits") +
                       (parity.empty() ? "?" : parity.substr(0, 1)) + format_value("CommStopBits");
    return text + ", " + handshake_name(format_value("CommHandshake"));
}

std::vector<ControlPreset> read_control_presets(const std::filesystem::path& file) {
    std::vector<ControlPreset> presets;
    std::error_code error;
    // With the error code passed in, a path that cannot be examined gives an empty list instead of
    // an exception.
    if (!std::filesystem::is_regular_file(file, error)) return presets;
    const IniFile ini(file);
    for (const std::string& id : ini.section_names()) {
        ControlPreset p;
        p.id = id;
        const auto text = [&](std::string_view key) { return ini.read_string(id, key, ""); };
        p.name = text("Name");
        if (p.name.empty()) p.name = id;
        p.grade = text("Grade");
        std::transform(p.grade.begin(), p.grade.end(), p.grade.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        p.grade_note = text("GradeNote");
        p.codes = text("Codes");
        p.control_parameters = text("ControlParameters");
        p.after_xoff = text("AfterXoff");
        p.quirks = text("Quirks");
        for (const std::string& key : ini.key_names(id)) {
            // The key needs something after "Source", as in "Source1"; a bare "Source" is passed
            // over. Empty values are dropped because an empty list lowers the grade below.
            if (key.size() > 6 && equals_ignoring_case(key.substr(0, 6), "Source"))
                if (std::string source = text(key); !source.empty())
                    p.sources.push_back(std::move(source));
            // The table's spelling is stored, not the file's, so "commbaudrate" becomes
            // "CommBaudRate".
            for (std::string_view format_key : kFormatKeys)
                if (equals_ignoring_case(key, format_key))
                    p.format_values.emplace_back(std::string(format_key), text(key));
        }
        // This has to follow the key loop, which fills the sources: a "solid" preset without one
        // ends as "guess".
        if (std::find(kGrades.begin(), kGrades.end(), p.grade) == kGrades.end() ||
            p.sources.empty())
            p.grade = "guess";
        presets.push_back(std::move(p));
    }
    return presets;
}

// The result points into the caller's vector, so it lasts only while that vector lives unchanged.
// The earliest preset matching by either id or name wins.
const ControlPreset* find_control_preset(const std::vector<ControlPreset>& presets,
                                         std::string_view id_or_name) {
    const std::string_view wanted = trim_blanks(id_or_name);
    for (const ControlPreset& p : presets)
        if (equals_ignoring_case(p.id, wanted) || equals_ignoring_case(p.name, wanted)) return &p;
    return nullptr;
}

std::filesystem::path find_control_presets_file(const std::filesystem::path& program_path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path folder = program_path.parent_path();
    for (const fs::path& candidate :
         {folder / ".." / "share" / "perfora" / "control-presets.ini",
          folder / "share" / "perfora" / "control-presets.ini"}) {
        // For /usr/bin/x the first candidate is /usr/bin/../share/..., returned as
        // /usr/share/perfora/control-presets.ini.
        if (fs::is_regular_file(candidate, error)) return candidate.lexically_normal();
    }
    return {};
}

std::vector<std::string> describe_control_preset(const ControlPreset& p) {
    std::vector<std::string> lines;
    lines.push_back(p.name);
    lines.push_back("Grade: " + p.grade + (p.grade_note.empty() ? "" : ". " + p.grade_note));
    std::string line = "Line: " + p.line_summary();
    if (p.format_value("WaitForSignal") == "1") line += ", waits for the control's XON";
    if (p.format_value("FileType") == "2") line += ", Mazatrol";
    if (const std::string after = p.format_value("AfterString"); !after.empty())
        line += ", sends " + after + " after the file";
    lines.push_back(line);
    if (!p.codes.empty()) lines.push_back("Codes: " + p.codes);
    if (!p.control_parameters.empty())
        lines.push_back("On the control: " + p.control_parameters);
    // Printed even when empty, so that the reader sees the figure is unknown.
    lines.push_back("After XOFF the control takes: " +
                    (p.after_xoff.empty() ? std::string("not known") : p.after_xoff + " characters"));
    if (!p.quirks.empty()) lines.push_back("Quirks: " + p.quirks);
    for (const std::string& source : p.sources)
        lines.push_back("Source: " + source);
    if (p.sources.empty()) lines.push_back("Source: none");
    lines.emplace_back(kCheckAgainstTheMachine);
    return lines;
}

}  // namespace perfora
