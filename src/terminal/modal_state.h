#pragma once

#include <string>
#include <vector>

#include "terminal/program_lines.h"
#include "terminal/tool_changes.h"

namespace perfora {

struct NcBlock;

// The modal state of a Fanuc-style program after a run of its lines: what the control keeps
// from one block to the next. Every field holds the words that set it, as the program wrote
// them ("G54.1 P3", "G43 H05", "S1200"); an empty field is a state the lines never set, and
// the planner does not guess it.
//
// The rule tells a mill from a lathe, whose G codes differ: on a lathe (Fanuc G code system A)
// G90, G92 and G94 are turning cycles, G98/G99 choose feed per minute or per revolution,
// G96/G97 constant surface speed, G50 S clamps the spindle, and the T word carries the offset.
struct ModalState {
    std::string units;          // G20 / G21
    std::string plane;          // G17 / G18 / G19
    std::string distance;       // G90 / G91 (mill)
    std::string work_offset;    // G54 .. G59, G54.1 Pn
    std::string motion;         // G0 / G1 / G2 / G3 (and G32 on a lathe)
    std::string feed_mode;      // G94 / G95 (mill), G98 / G99 (lathe)
    std::string feed;           // F word
    std::string length_offset;  // "G43 H5", "G44 H5", "G49"
    std::string cutter_comp;    // "G40", "G41 D12", "G42 D12" (D when the block held one)
    std::string cycle;          // the canned cycle in effect; "G80" once cancelled
    std::string spindle;        // M3 / M4 / M5
    std::string speed;          // S word
    std::string surface_speed;  // G96 / G97 (lathe)
    std::string speed_clamp;    // "G50 S2000" (lathe)
    std::string coolant;        // M7 / M8 / M9
    std::string tool;           // the last T word
    bool tool_changed = false;  // an M6 came with or after the last T word
    std::string loaded_tool;    // the T word in the spindle: the last one an M6 loaded
    // A lathe's roughing cycle (G71, G72, G73) and the N numbers of the contour it reads from
    // the blocks after it ("G71 P100 Q200", "100", "200"), kept until the contour's last block
    // has passed; contour_open from its first block on. Sent as plain moves, a contour cuts at
    // full depth.
    std::string contour_cycle;
    double contour_first = 0;
    double contour_last = 0;
    bool contour_open = false;
    // What the planner cannot rebuild and the operator has to check, one upper-case remark
    // each: subprogram and macro calls, coordinate shifts, rotation, scaling, macro variables.
    std::vector<std::string> cautions;
};

class ModalTracker {
  public:
    explicit ModalTracker(ToolChangeRule rule) : rule_(rule) {}
    void read_line(const std::string& line);
    const ModalState& state() const { return state_; }

  private:
    void caution(const std::string& text);
    void track_contour(const NcBlock& block);
    ToolChangeRule rule_;
    ModalState state_;
};

// The state after lines 1 to last (none when last is 0).
ModalState modal_state_before(const ProgramLines& program, int last, ToolChangeRule rule);

}  // namespace perfora
