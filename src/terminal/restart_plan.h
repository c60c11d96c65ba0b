#pragma once

#include <string>
#include <vector>

#include "terminal/modal_state.h"
#include "terminal/program_lines.h"
#include "terminal/tool_changes.h"

namespace perfora {

// What to send before starting a program part-way, so that the machine is in the state the
// program had at that line: the program's own header (the lines before its first tool change:
// tape start, program number, safe-start codes), then one block per group of the rebuilt
// modal state, headed by a comment that names the line.
//
// Four places are refused outright, with a reason, because no set-up block makes them safe:
// a line inside a canned cycle (the line would drill with the cycle's depths from a block that
// is not sent), a line inside the contour of a lathe's roughing cycle (the contour would be cut
// at full depth), a line with cutter compensation on (the control would take up the offset on
// a contour move and cut into the part) and a line in the middle of an arc (it would cut an arc
// from wherever the tool stands). What the planner cannot rebuild (subprogram and macro calls,
// coordinate shifts, rotation, scaling) is not refused but named in a "(CHECK ...)" comment of
// the block.
struct RestartPlan {
    int line = 0;
    ToolChangeRule rule = ToolChangeRule::kOnM6;
    ModalState state;
    std::string restart_text;          // the restart line as written
    std::vector<std::string> header;   // the program's own lines
    std::vector<std::string> rebuilt;  // the lines made from the state
    std::string refusal;               // why the line cannot be restarted; empty when it can

    bool refused() const { return !refusal.empty(); }
    // The header, then the rebuilt lines: what goes out before the restart line.
    std::vector<std::string> block() const;
};

// A header longer than this is no set-up but program: only its tape start, program number and
// comment lines are kept.
inline constexpr int kMaxHeaderLines = 40;

RestartPlan plan_restart(const ProgramLines& program, int line);
RestartPlan plan_restart(const ProgramLines& program, int line, ToolChangeRule rule);

// The lines of an edited block: split at line ends (CR LF, LF or CR), blank ends dropped.
std::vector<std::string> split_block_text(const std::string& text);

}  // namespace perfora
