#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "terminal/program_lines.h"

namespace perfora {

// How the control changes tools. A machining centre loads the tool named by the last T word
// when M6 comes; a lathe turret indexes on the T word itself (T0303: tool 3, offset 3).
enum class ToolChangeRule { kOnM6, kOnT };

struct ToolChange {
    int line = 0;       // 1-based program line
    std::string tool;   // "T5" as written; empty when no T word came before an M6
    // The line as written, trimmed; when it has no comment of its own, the comment line that
    // directly follows it is added: "T5 M06 (12MM 3FL END MILL)".
    std::string label;
};

struct ToolChangeList {
    ToolChangeRule rule = ToolChangeRule::kOnM6;
    std::vector<ToolChange> changes;
};

// The rule a program follows, seen from the program itself: one M6 anywhere outside the
// comments makes it a machining-centre program; without any, T words change the tool. A
// program says more reliably how it was posted than a setting the operator may have left on
// another machine.
ToolChangeRule detect_tool_change_rule(const ProgramLines& program);

// Every tool change of the program in line order, under the detected rule. Under kOnT a T word
// of zeros, or a four-digit one whose offset part is 00 (T0100), only cancels an offset and is
// no change.
ToolChangeList find_tool_changes(const ProgramLines& program);
ToolChangeList find_tool_changes(const ProgramLines& program, ToolChangeRule rule);

// Hears, after every kScanProgressLines lines, how many lines a scan has read; returning false
// stops the scan there. A program of millions of lines is scanned off the window's thread, and
// the operator may give up on it.
using ScanProgress = std::function<bool(int lines_read)>;
inline constexpr int kScanProgressLines = 1 << 16;

// The same scans with their progress told; nothing when `progress` stopped the scan.
std::optional<ToolChangeList> find_tool_changes(const ProgramLines& program,
                                                const ScanProgress& progress);
std::optional<ToolChangeList> find_tool_changes(const ProgramLines& program, ToolChangeRule rule,
                                                const ScanProgress& progress);

// Whether the line is a tool change under the rule.
bool is_tool_change_line(const std::string& line, ToolChangeRule rule);

}  // namespace perfora
