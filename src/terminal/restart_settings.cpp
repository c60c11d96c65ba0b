/*
 * Reads a machine format's restart keys into typed settings and, separately, judges from a
 * program's words whether it was written for a mill or a lathe. read_restart_settings leaves the
 * machine empty for a missing or unknown value, so a caller can tell that case and turn to
 * suggest_machine_type, which always has an answer.
 */
#include "terminal/restart_settings.h"

#include "config/ini_file.h"
#include "nc/nc_block.h"
#include "text/text_util.h"

namespace perfora {

std::string machine_type_name(MachineType type) {
    switch (type) {
        case MachineType::kMill: return "Mill";
        case MachineType::kLatheA: return "Lathe A";
        case MachineType::kLatheB: return "Lathe B";
        case MachineType::kLatheC: return "Lathe C";
    }
    return "Mill";
}

std::optional<MachineType> parse_machine_type(std::string_view text) {
    std::string key;
    for (char c : text) {
        if (c == ' ' || c == '\t') continue;
        key.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
    }
    if (key == "MILL") return MachineType::kMill;
    // Blanks are dropped wherever they stand, so "lathe a" arrives as LATHEA. A bare "Lathe"
    // counts as system A.
    if (key == "LATHEA" || key == "LATHE") return MachineType::kLatheA;
    if (key == "LATHEB") return MachineType::kLatheB;
    if (key == "LATHEC") return MachineType::kLatheC;
    return std::nullopt;
}

RestartSettings read_restart_settings(const IniFile& ini, const std::string& format) {
    RestartSettings settings;
    settings.machine = parse_machine_type(ini.read_string(format, kMachineTypeKey, ""));
    settings.retract = split_trimmed(ini.read_string(format, kRestartRetractKey, ""), '|');
    return settings;
}

MachineType suggest_machine_type(const ProgramLines& program) {
    bool lathe_evidence = false;
    for (int n = 1; n <= program.count; ++n) {
        const NcBlock block = parse_nc_block(program.line(n));
        if (block.has_code('M', 60)) return MachineType::kMill;
        // The evidence is settled, but the scan goes on to the last line because an M6 further
        // down still makes it a mill.
        if (lathe_evidence) continue;
        const NcWord* t = block.find('T');
        // Exactly four digits: T0101 passes, T12 does not.
        const bool turret_word = t && t->value.size() == 4 &&
                                 t->value.find_first_not_of("0123456789") == std::string::npos;
        const bool contour = (block.has_code('G', 710) || block.has_code('G', 720) ||
                              block.has_code('G', 730)) &&
                             block.find('P') && block.find('Q');
        lathe_evidence = turret_word || contour || block.find('U') || block.find('W') ||
                         (block.has_code('G', 500) && block.find('S'));
    }
    return lathe_evidence ? MachineType::kLatheA : MachineType::kMill;
}

}  // namespace perfora
