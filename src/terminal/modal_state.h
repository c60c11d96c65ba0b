#pragma once

#include <string>
#include <vector>

#include "terminal/program_lines.h"
#include "terminal/restart_settings.h"

namespace perfora {

struct NcBlock;

// Where the tool stood on one axis, as the program last wrote it in absolute terms ("X50.",
// "Z1000": kept as written, since a number without a point may mean thousandths on the
// control); empty when no absolute word has set it since the last thing that moved it
// unseen (an incremental move, a return to home, a probe, a macro value, a coordinate shift).
struct AxisPosition {
    std::string word;
    bool known() const { return !word.empty(); }
};

// An o-word block or macro loop open at a line: "o100 sub", "o101 while", "WHILE ... DO1".
struct OpenBlock {
    std::string name;     // "o100", "o<name>", "DO1"
    std::string keyword;  // "SUB", "WHILE", "DO", "IF", "REPEAT"
};

// The modal state of a Fanuc-style program after a run of its lines: what the control keeps
// from one block to the next. Every field holds the words that set it, as the program wrote
// them ("G54.1 P3", "G43 H05", "S1200"); an empty field is a state the lines never set, and
// the planner does not guess it. The groups modelled are listed in docs/concepts.md; any
// other G or M code seen is named in `cautions`.
struct ModalState {
    std::string units;          // G20 / G21 (G70 / G71 on a lathe of system C)
    std::string plane;          // G17 / G18 / G19
    std::string distance;       // G90 / G91 (mill, lathe B and C)
    std::string arc_distance;   // G90.1 / G91.1
    std::string work_offset;    // G54 .. G59, G54.1 Pn, G54 Pn, G154 Pn, G59.1 .. G59.3
    std::string motion;         // G0 / G1 / G2 / G3 (G32, G33 threading)
    std::string feed_mode;      // G93 / G94 / G95 (mill, lathe B and C), G98 / G99 (lathe A)
    std::string feed;           // F word
    std::string length_offset;  // "G43 H5", "G44 H5", "G43.1 Z.5", "G49"
    std::string length_extra;   // "G43.2 H3": added to the offset above
    std::string cutter_comp;    // "G40", "G41 D12", "G42.1 D5 L2"
    std::string cycle;          // the canned cycle in effect; "G80" once cancelled
    std::string cycle_return;   // G98 / G99 (mill, lathe B and C)
    std::string path_mode;      // "G61", "G61.1", "G64 P.01 Q.01"
    std::string polar;          // G15 / G16
    std::string spline;         // G5 / G5.1 in force, or "G5.2" until its G5.3
    std::string diameter_mode;  // G7 / G8 (LinuxCNC lathe)
    std::string spindle;        // M3 / M4 / M5
    std::string speed;          // S word
    std::string surface_speed;  // "G96", "G96 D2000" (a clamp), "G97"
    std::string speed_clamp;    // "G50 S2000" (lathe A), "G92 S2000" (lathe B and C)
    bool mist = false;          // M7
    bool flood = false;         // M8
    bool coolant_off = false;   // M9 seen
    std::string tool;           // the last T word
    bool tool_changed = false;  // an M6 came with or after the last T word
    std::string loaded_tool;    // the T word in the spindle: the last one an M6 loaded
    // A lathe's roughing cycle and the N numbers of the contour it reads from the blocks after
    // it ("G71 P100 Q200", "100", "200"), kept until the contour's last block has passed;
    // contour_open from its first block on. Sent as plain moves, a contour cuts at full depth.
    std::string contour_cycle;
    double contour_first = 0;
    double contour_last = 0;
    bool contour_open = false;
    // Where the tool stood after the last line, and the last height a mill's tool went to at
    // rapid since the last tool change: the approach goes down through it.
    AxisPosition x, y, z;
    AxisPosition rapid_z;
    std::vector<OpenBlock> open_blocks;
    int program_end_line = 0;  // an M2 or M30 at this line, 0 before any
    // What the planner cannot rebuild and the operator has to check, one upper-case remark
    // each: subprogram and macro calls, coordinate shifts, rotation, scaling, macro variables,
    // codes outside the groups modelled.
    std::vector<std::string> cautions;

    std::string coolant() const;  // "M7 M8", "M8", "M9" or empty
};

class ModalTracker {
  public:
    explicit ModalTracker(MachineType machine) : machine_(machine) {}
    void read_line(const std::string& line);
    const ModalState& state() const { return state_; }

  private:
    void caution(const std::string& text);
    void track_contour(const NcBlock& block);
    void track_statement(const NcBlock& block);
    void track_position(const NcBlock& block, bool moves_unseen);
    // One G code of the block; false when it is none this planner models.
    bool take_g(const NcBlock& block, int code, const std::string& text);
    bool take_m(int code, const std::string& text);
    MachineType machine_;
    ModalState state_;
    int line_ = 0;
};

// The state after lines 1 to last (none when last is 0).
ModalState modal_state_before(const ProgramLines& program, int last, MachineType machine);

}  // namespace perfora
