#pragma once

#include <string>
#include <vector>

#include "terminal/modal_state.h"
#include "terminal/program_lines.h"
#include "terminal/restart_settings.h"

namespace perfora {

// What to send before starting a program part-way, so that the machine is in the state the
// program had at that line. It is made from the modal state alone, never by replaying the
// program's own lines (a line before the restart line may cut): the lines a control needs to
// take a program (tape start, program number, the comments before the first block), then,
// headed by a comment that names the line, the units, the format's retract, one block per
// group of the rebuilt state, on a mill the approach to where the tool stood before the
// restart line, and the move mode and feed.
//
// Refused outright, with a reason, because no set-up block makes them safe: a line after the
// program's end, inside an o-word block or macro loop, inside a canned cycle, inside the
// contour of a lathe's roughing cycle, with cutter compensation, incremental positioning or
// polar coordinates on, in
// the middle of an arc, a thread or a spline, and on a lathe any line but a tool change or a
// rapid to a point of its own (a turret brought anywhere else could only go by a straight move
// past shoulders the planner does not see). What the planner cannot rebuild
// is not refused but named in a "(CHECK: ...)" comment of the block.
struct RestartPlan {
    int line = 0;
    MachineType machine = MachineType::kMill;
    bool machine_from_setting = false;  // false: read from the program, not set
    ModalState state;
    std::string restart_text;          // the restart line as written
    std::vector<std::string> header;   // the program's own lines
    std::vector<std::string> rebuilt;  // the lines made from the state
    std::string refusal;               // why the line cannot be restarted; empty when it can

    bool refused() const { return !refusal.empty(); }
    // The header, then the rebuilt lines: what goes out before the restart line.
    std::vector<std::string> block() const;
};

// Without settings the machine type is the program's suggestion, and the block says so.
RestartPlan plan_restart(const ProgramLines& program, int line);
RestartPlan plan_restart(const ProgramLines& program, int line, const RestartSettings& settings);

// The lines of an edited block: split at line ends (CR LF, LF or CR), blank ends dropped.
std::vector<std::string> split_block_text(const std::string& text);

}  // namespace perfora
