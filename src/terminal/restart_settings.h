#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/program_lines.h"
#include "terminal/tool_changes.h"

namespace perfora {

class IniFile;

// What the control is, for the restart planner: a G code means one thing on a machining
// centre and another on a lathe, and on a lathe another again in each of Fanuc's G code
// systems (A: G90/G92/G94 are turning cycles and X/U absolute/incremental; B: G90/G91 are
// absolute/incremental, the turning cycles G77/G78/G79; C: as B, with inch/metric G70/G71 and
// the repetitive cycles G72 to G78).
enum class MachineType { kMill, kLatheA, kLatheB, kLatheC };

// The machine format's restart keys in dnc.ini:
//   MachineType=Mill | Lathe A | Lathe B | Lathe C
//   RestartRetract=G91 G28 Z0|G90      lines sent first to take the tool clear, '|' between
struct RestartSettings {
    std::optional<MachineType> machine;  // none: not set, or not a type this reads
    std::vector<std::string> retract;
};

inline constexpr std::string_view kMachineTypeKey = "MachineType";
inline constexpr std::string_view kRestartRetractKey = "RestartRetract";

std::string machine_type_name(MachineType type);
// The type a MachineType value names, blanks and case aside; none for anything else.
std::optional<MachineType> parse_machine_type(std::string_view text);
inline bool is_lathe(MachineType type) { return type != MachineType::kMill; }
inline ToolChangeRule tool_change_rule_of(MachineType type) {
    return is_lathe(type) ? ToolChangeRule::kOnT : ToolChangeRule::kOnM6;
}

RestartSettings read_restart_settings(const IniFile& ini, const std::string& format);

// What the program itself suggests, for a format that does not say: a lathe only on a
// lathe's own evidence (turret T words such as T0101, G96 with G50, roughing cycles with P
// and Q, U or W words) and no M6; anything else is read as a mill. Only a suggestion: the
// planner names it in the block, and a set type always wins.
MachineType suggest_machine_type(const ProgramLines& program);

}  // namespace perfora
