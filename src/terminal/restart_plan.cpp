#include "terminal/restart_plan.h"

#include "nc/nc_block.h"
#include "text/text_util.h"

namespace perfora {
namespace {

void append_word(std::string& line, const std::string& word) {
    if (word.empty()) return;
    if (!line.empty()) line += ' ';
    line += word;
}

void add_line(std::vector<std::string>& lines, const std::string& line) {
    if (!line.empty()) lines.push_back(line);
}

// Codes are in tenths, as code10 gives them: G0 to G3 and G80 end a cycle, so a restart line
// holding one of them does not depend on the cycle before it.
bool cancels_cycle(const NcBlock& block) {
    for (int code : {0, 10, 20, 30, 800}) {
        if (block.has_code('G', code)) return true;
    }
    return false;
}

// A G code of its own move: the block does not continue the move mode in force. G80 is none:
// after an arc, "G80 X10 Y10" still cuts an arc; nor are G90 and G94 on a mill.
bool has_move_mode(const NcBlock& block, MachineType machine) {
    for (const auto& w : block.words) {
        if (w.letter != 'G') continue;
        const int code = w.code10();
        if (code == 0 || code == 10 || code == 20 || code == 30 || code == 320 || code == 330 ||
            (code >= 730 && code <= 890 && code != 800))
            return true;
        if (!is_lathe(machine) && code >= 50 && code <= 52) return true;
        if (machine == MachineType::kLatheA && (code == 900 || code == 920 || code == 940))
            return true;
        if (machine == MachineType::kLatheB && (code == 770 || code == 780 || code == 790))
            return true;
        if (machine == MachineType::kLatheC && (code == 200 || code == 210 || code == 240))
            return true;
    }
    return false;
}

bool has_axis_word(const NcBlock& block) {
    for (const auto& w : block.words) {
        if (std::string_view{"XYZUVWIJKRABC"}.find(w.letter) != std::string_view::npos)
            return true;
    }
    return false;
}

bool is_arc(const std::string& motion) {
    const int code = code10_of(motion);
    return code == 20 || code == 30;
}

bool is_thread(const std::string& motion, MachineType machine) {
    const int code = code10_of(motion);
    return code == 330 || (machine == MachineType::kLatheA && code == 320);
}

// The tape start, the program number and comments: the lines a control needs before it
// takes a program, and none that moves or sets anything.
bool header_mark(const std::string& line) {
    // Whatever the line starts with ('%', ':'), a word after it would act again.
    const NcBlock block = parse_nc_block(line);
    if (block.statement() || block.has_macro || block.has_name || block.has_expression) return false;
    return block.words.empty() ||
           (block.words.size() == 1 && (block.words[0].letter == 'O' || block.words[0].letter == 'N'));
}

bool changes_tool(const RestartPlan& plan) {
    return is_tool_change_line(plan.restart_text, tool_change_rule_of(plan.machine));
}

// A lathe line that rapids to a point of its own in X and Z needs no approach: it is one.
bool rapids_to_a_point(const RestartPlan& plan, const NcBlock& restart) {
    if (!is_lathe(plan.machine) || !restart.find('X') || !restart.find('Z')) return false;
    bool rapid = code10_of(plan.state.motion) == 0;
    for (const NcWord& w : restart.words) {
        if (w.letter == 'G' && has_move_mode(NcBlock{{w}}, plan.machine)) rapid = w.code10() == 0;
    }
    return rapid && plan.state.distance != "G91";
}

std::string refusal_for(const RestartPlan& plan, const NcBlock& restart) {
    const ModalState& s = plan.state;
    const std::string n = std::to_string(plan.line);
    if (s.program_end_line > 0) {
        return "Line " + n + " comes after the program's end (line " +
               std::to_string(s.program_end_line) + ")";
    }
    if (!s.open_blocks.empty()) {
        const OpenBlock& open = s.open_blocks.back();
        if (open.name == "DO") return "Line " + n + " is inside a macro loop (WHILE ... DO): restart outside it";
        return "Line " + n + " is inside an o-word block (" + open.name + " " + open.keyword +
               "): restart outside it";
    }
    if (!s.cycle.empty() && s.cycle != "G80" && !cancels_cycle(restart)) {
        // A lathe's cycle starts where the turret stands: from the rapid move that put it there.
        return "Line " + n + " is inside a canned cycle (" + s.cycle +
               (is_lathe(plan.machine) ? "): restart at the rapid move before the cycle or after it"
                                       : "): restart at the cycle's first line or after it");
    }
    double number = 0;
    const NcWord* n_word = restart.find('N');
    const bool opens_contour = !s.contour_cycle.empty() && n_word && n_word->number(number) &&
                               number == s.contour_first;
    if (s.contour_open || opens_contour) {
        return "Line " + n + " is inside the contour of " + s.contour_cycle +
               ": restart at the rapid move before the cycle's block";
    }
    const bool comp_on = s.cutter_comp.starts_with("G41") || s.cutter_comp.starts_with("G42");
    if (comp_on && !restart.has_code('G', 400)) {
        return "Cutter compensation is on at line " + n + " (" + s.cutter_comp +
               "): restart where it is off";
    }
    // An incremental move goes from where the tool stands, which after a retract is not where
    // the program had it.
    if (s.distance == "G91" && !restart.has_code('G', 900)) {
        return "Incremental positioning (G91) is on at line " + n +
               ": restart where the program is absolute (G90)";
    }
    if (s.polar == "G16" && !restart.has_code('G', 150)) {
        return "Polar coordinates are on at line " + n + " (G16): restart where they are off";
    }
    const bool own_move = has_move_mode(restart, plan.machine);
    if (is_arc(s.motion) && !own_move && has_axis_word(restart)) {
        return "Line " + n + " continues an arc (" + s.motion +
               "): restart at a line with its own move";
    }
    if (s.spline == "G5.2") {
        return "Line " + n + " is inside a spline (G5.2): restart after its G5.3";
    }
    if (!s.spline.empty() && !own_move && has_axis_word(restart)) {
        return "Line " + n + " continues a spline (" + s.spline +
               "): restart at a line with its own move";
    }
    for (const NcWord& w : restart.words) {
        if (w.letter == 'G' && is_thread(w.text(), plan.machine)) {
            return "Line " + n + " cuts a thread (" + w.text() +
                   "): restart at the rapid move before the pass";
        }
    }
    if (is_thread(s.motion, plan.machine) && !own_move && has_axis_word(restart)) {
        return "Line " + n + " continues a thread (" + s.motion +
               "): restart at the rapid move before the pass";
    }
    // On a lathe no path to a point is known clear: the turret could only be brought there by
    // a straight move past shoulders and faces the planner does not see.
    if (is_lathe(plan.machine) && !changes_tool(plan) && !rapids_to_a_point(plan, restart)) {
        return "Line " + n +
               " does not rapid to a point of its own: on a lathe restart at a tool change or at "
               "a G0 with X and Z";
    }
    return {};
}

// How a mill's tool gets back to where it stood before the restart line, from wherever the
// retract left it: over the point, down at rapid to the height it last went to at rapid, then
// at the program's feed. The column above a point the tool stood on is clear: the same tool
// stood in it. The length offset goes on with the first Z move.
bool offset_goes_with_z(const ModalState& s) {
    return s.length_offset.starts_with("G43 H") || s.length_offset.starts_with("G44 H");
}

bool z_approach_known(const ModalState& s) {
    return s.x.known() && s.y.known() && s.z.known() && s.rapid_z.known();
}

void add_approach(const RestartPlan& plan, std::vector<std::string>& out,
                  std::vector<std::string>& checks, bool with_offset) {
    const ModalState& s = plan.state;
    if (!s.x.known() || !s.y.known()) {
        checks.push_back("APPROACH NOT BUILT: THE POSITION BEFORE THIS LINE IS NOT KNOWN");
        return;
    }
    out.push_back("G0 " + s.x.word + " " + s.y.word);
    if (!s.z.known() || !s.rapid_z.known()) {
        checks.push_back("APPROACH STOPS OVER " + s.x.word + " " + s.y.word +
                         ": THE HEIGHT BEFORE THIS LINE IS NOT KNOWN");
        return;
    }
    std::string down = "G0";
    if (with_offset) append_word(down, s.length_offset);
    append_word(down, s.rapid_z.word);
    out.push_back(down);
    if (s.z.word != s.rapid_z.word) {
        if (s.feed.empty() || s.feed_mode == "G93") {
            checks.push_back("APPROACH STOPS AT " + s.rapid_z.word + ": NO FEED TO GO ON TO " +
                             s.z.word);
        } else {
            out.push_back("G1 " + s.z.word + " " + s.feed);
        }
    }
}

std::vector<std::string> rebuilt_lines(const RestartPlan& plan, const RestartSettings& settings) {
    const ModalState& s = plan.state;
    const bool lathe = is_lathe(plan.machine);
    const bool restart_changes = changes_tool(plan);
    const bool approach = !lathe && !restart_changes;
    std::vector<std::string> out;
    std::vector<std::string> checks;
    out.push_back("(SET-UP FOR LINE " + std::to_string(plan.line) + ")");
    if (!plan.machine_from_setting) {
        checks.push_back("MACHINE TYPE NOT SET IN THE FORMAT: READ AS " +
                         to_upper_ascii(machine_type_name(plan.machine)));
    }
    for (const auto& caution : s.cautions)
        checks.push_back(caution);
    if (settings.retract.empty()) {
        checks.push_back("NO RETRACT SET FOR THIS MACHINE: THE TOOL MOVES FROM WHERE IT STANDS");
    } else {
        // A retract's G91 or G0 stays in force where the program never set its own.
        ModalTracker retract(plan.machine);
        for (const auto& line : settings.retract)
            retract.read_line(line);
        const ModalState& r = retract.state();
        if (s.distance.empty() && !r.distance.empty())
            checks.push_back("THE RETRACT LEAVES " + r.distance + " IN FORCE: THE PROGRAM SETS NO G90 OR G91 BEFORE THIS LINE");
        if (s.motion.empty() && !r.motion.empty())
            checks.push_back("THE RETRACT LEAVES " + r.motion + " IN FORCE: THE PROGRAM SETS NO MOVE MODE BEFORE THIS LINE");
    }

    std::vector<std::string> body;
    // Units first and alone: every value after them is read in them.
    add_line(body, s.units);
    for (const auto& line : settings.retract)
        body.push_back(line);

    std::string modes;
    append_word(modes, s.plane);
    append_word(modes, s.distance);
    append_word(modes, s.arc_distance);
    append_word(modes, s.diameter_mode);
    append_word(modes, s.cutter_comp);
    if (s.cycle == "G80") append_word(modes, s.cycle);
    append_word(modes, s.cycle_return);
    append_word(modes, s.work_offset);
    append_word(modes, s.path_mode);
    append_word(modes, s.polar);
    // At a tool change the offset in force is the leaving tool's: the program sets the next.
    if (s.length_offset == "G49" || (restart_changes && !s.length_offset.empty()))
        append_word(modes, "G49");
    add_line(body, modes);

    // The restart line makes its own tool change; anywhere else the tool in the spindle is
    // loaded again, and a tool called up ahead of its change is called up again.
    if (lathe) {
        if (!restart_changes) add_line(body, s.tool);
    } else {
        if (!restart_changes && !s.loaded_tool.empty()) body.push_back(s.loaded_tool + " M6");
        if (!s.tool.empty() && s.tool != s.loaded_tool) body.push_back(s.tool);
    }
    add_line(body, s.speed_clamp);

    std::string spindle;
    append_word(spindle, s.surface_speed);
    append_word(spindle, s.speed);
    append_word(spindle, s.spindle);
    add_line(body, spindle);
    add_line(body, s.coolant());

    // The length offset goes on with the approach's first Z move where there is one; else
    // before the approach, so that every move of it is made with the offset of the tool.
    const bool with_z = approach && z_approach_known(s) && offset_goes_with_z(s);
    if (!restart_changes && !with_z && s.length_offset != "G49") {
        add_line(body, s.length_offset);
        add_line(body, s.length_extra);
    }
    if (approach) add_approach(plan, body, checks, with_z);
    if (with_z) add_line(body, s.length_extra);

    // The move mode last, after the approach's own moves, so that a control reset to G0
    // does not take the next line at rapid. An arc has no mode without its end point.
    std::string feed;
    append_word(feed, s.feed_mode);
    if (!is_arc(s.motion) && s.spline.empty()) append_word(feed, s.motion);
    // Under inverse time every move carries its own F.
    if (s.feed_mode != "G93") append_word(feed, s.feed);
    add_line(body, feed);

    for (const auto& check : checks)
        out.push_back("(CHECK: " + check + ")");
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace

// Empty for a refused plan, whose header and rebuilt lines are both empty.
std::vector<std::string> RestartPlan::block() const {
    std::vector<std::string> lines = header;
    lines.insert(lines.end(), rebuilt.begin(), rebuilt.end());
    return lines;
}

RestartPlan plan_restart(const ProgramLines& program, int line) {
    return plan_restart(program, line, RestartSettings{});
}

RestartPlan plan_restart(const ProgramLines& program, int line, const RestartSettings& settings) {
    RestartPlan plan;
    plan.line = line;
    plan.machine_from_setting = settings.machine.has_value();
    plan.machine = settings.machine.value_or(MachineType::kMill);
    if (line < 1 || line > program.count) {
        plan.refusal = "Line " + std::to_string(line) + " is not in the program (1 to " +
                       std::to_string(program.count) + ")";
        return plan;
    }
    if (!settings.machine) plan.machine = suggest_machine_type(program);
    plan.restart_text = program.line(line);

    // One pass over the lines before the restart line: the state, and the lines the control
    // needs before the first block.
    ModalTracker tracker(plan.machine);
    bool in_header = true;
    for (int n = 1; n < line; ++n) {
        const std::string text = program.line(n);
        if (in_header && !header_mark(text)) in_header = false;
        if (in_header && !trim_blanks(text).empty()) plan.header.push_back(text);
        tracker.read_line(text);
    }
    plan.state = tracker.state();

    const NcBlock restart = parse_nc_block(plan.restart_text);
    plan.refusal = refusal_for(plan, restart);
    // A refused line has nothing to send, not even the header.
    if (plan.refused()) {
        plan.header.clear();
    } else {
        plan.rebuilt = rebuilt_lines(plan, settings);
    }
    return plan;
}

// CR, LF and CR LF each end one line. Blank lines are dropped at both ends but kept in between: CR
// LF, G0, LF, LF, X1 gives G0, an empty line and X1.
std::vector<std::string> split_block_text(const std::string& text) {
    std::vector<std::string> lines;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(current);
            current.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            current.push_back(c);
        }
    }
    // The text after the last line break, or all of it when there is none.
    lines.push_back(current);
    while (!lines.empty() && trim_blanks(lines.back()).empty()) lines.pop_back();
    while (!lines.empty() && trim_blanks(lines.front()).empty()) lines.erase(lines.begin());
    return lines;
}

}  // namespace perfora
