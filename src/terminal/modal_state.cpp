#include "terminal/modal_state.h"

#include <algorithm>

#include "nc/nc_block.h"

namespace perfora {
namespace {

constexpr bool is_work_offset(int code) {
    return (code >= 540 && code <= 590 && code % 10 == 0) || code == 541 || code == 1540 ||
           (code >= 591 && code <= 593);
}

bool is_mill_cycle(int code) {
    return code == 730 || code == 740 || code == 760 || (code >= 810 && code <= 890);
}

// The codes of a lathe's G code system: one table per system, so that no code is read with
// another system's meaning.
struct LatheCodes {
    int inch, metric;
    int turning_cycles[3];     // modal box cycles: stay in force like a move mode
    int contour_cycles[3];     // roughing cycles that read a contour by P and Q
    int one_shot_cycles[4];    // finishing, peck, grooving, threading cycles
    int feed_per_minute, feed_per_revolution;
    int clamp;                 // S: the spindle clamp; X Z: coordinates set
    int thread;                // the threading move mode
    bool distance_codes;       // G90 / G91 are absolute / incremental
};

constexpr LatheCodes kLatheA{200, 210, {900, 920, 940}, {710, 720, 730}, {700, 740, 750, 760},
                             980, 990, 500, 320, false};
constexpr LatheCodes kLatheB{200, 210, {770, 780, 790}, {710, 720, 730}, {700, 740, 750, 760},
                             940, 950, 920, 330, true};
constexpr LatheCodes kLatheC{700, 710, {200, 210, 240}, {730, 740, 750}, {720, 760, 770, 780},
                             940, 950, 920, 330, true};

const LatheCodes& lathe_codes(MachineType type) {
    if (type == MachineType::kLatheB) return kLatheB;
    if (type == MachineType::kLatheC) return kLatheC;
    return kLatheA;
}

template <std::size_t N>
bool among(const int (&codes)[N], int code) {
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

std::string with_words(const std::string& code, const NcBlock& block, const char* letters) {
    std::string out = code;
    for (const char* l = letters; *l; ++l) {
        if (const NcWord* w = block.find(*l); w && !w->value.empty()) out += " " + w->text();
    }
    return out;
}

bool plain_number(const NcWord& w) {
    double v = 0;
    return !w.expression && w.number(v);
}

}  // namespace

std::string ModalState::coolant() const {
    if (mist && flood) return "M7 M8";
    if (mist) return "M7";
    if (flood) return "M8";
    return coolant_off ? "M9" : "";
}

void ModalTracker::caution(const std::string& text) {
    // Each text is kept once, in the order first met, however many lines raise it.
    if (std::find(state_.cautions.begin(), state_.cautions.end(), text) == state_.cautions.end())
        state_.cautions.push_back(text);
}

void ModalTracker::track_contour(const NcBlock& block) {
    ModalState& s = state_;
    const NcWord* p = block.find('P');
    const NcWord* q = block.find('Q');
    double first = 0;
    double last = 0;
    for (const NcWord& g : block.words) {
        if (g.letter == 'G' && among(lathe_codes(machine_).contour_cycles, g.code10()) && p && q &&
            p->number(first) && q->number(last)) {
            s.contour_cycle = g.text() + " " + p->text() + " " + q->text();
            s.contour_first = first;
            s.contour_last = last;
            s.contour_open = false;
            return;
        }
    }
    if (s.contour_cycle.empty()) return;
    const NcWord* n = block.find('N');
    double number = 0;
    if (!n || !n->number(number)) return;
    if (!s.contour_open && number == s.contour_first) s.contour_open = true;
    if (s.contour_open && number == s.contour_last) {
        s.contour_cycle.clear();
        s.contour_open = false;
    }
}

// LinuxCNC's o-word blocks and Fanuc's macro loops: what opens one, and what closes it.
void ModalTracker::track_statement(const NcBlock& block) {
    ModalState& s = state_;
    const NcWord* o = block.find('O');
    std::string name = o ? o->text() : std::string{"O"};
    name += block.name;
    auto close = [&](std::string_view opener) {
        for (auto it = s.open_blocks.rbegin(); it != s.open_blocks.rend(); ++it) {
            if (it->keyword == opener) {
                s.open_blocks.erase(std::next(it).base());
                return;
            }
        }
    };
    const std::string& first = block.keywords.front();
    caution("MACRO STATEMENTS BEFORE THIS LINE");
    if (block.has_keyword("GOTO")) {
        // A jump, no block of its own: the lines before the restart line may not have run in
        // the order they stand in.
        caution("MACRO JUMP BEFORE THIS LINE: LINES MAY NOT HAVE RUN IN ORDER");
        return;
    }
    if (first == "WHILE" && block.has_keyword("DO")) {
        s.open_blocks.push_back({"DO", "DO"});  // Fanuc: WHILE [..] DOn ... ENDn
    } else if (first == "WHILE" && !s.open_blocks.empty() && s.open_blocks.back().keyword == "DO" &&
               s.open_blocks.back().name == name) {
        s.open_blocks.pop_back();  // LinuxCNC: "o101 do" ... "o101 while [..]"
    } else if (first == "SUB" || first == "WHILE" || first == "REPEAT" || first == "DO" ||
               (first == "IF" && !block.has_keyword("THEN"))) {
        s.open_blocks.push_back({name, first});
    } else if (first == "ENDSUB") {
        close("SUB");
    } else if (first == "ENDIF") {
        close("IF");
    } else if (first == "ENDWHILE") {
        close("WHILE");
    } else if (first == "ENDREPEAT") {
        close("REPEAT");
    } else if (first == "END") {
        close("DO");
    } else if (first == "CALL") {
        caution("O-WORD CALL BEFORE THIS LINE");
    }
}

bool ModalTracker::take_g(const NcBlock& block, int code, const std::string& g) {
    ModalState& s = state_;
    const bool lathe = is_lathe(machine_);
    const LatheCodes& lc = lathe_codes(machine_);
    auto set_motion = [&] {
        s.motion = g;
        if (!s.cycle.empty() && s.cycle != "G80") s.cycle = "G80";
    };
    if (lathe) {
        if (code == lc.inch || code == lc.metric) return s.units = g, true;
        if (among(lc.turning_cycles, code)) return s.cycle = g, s.motion.clear(), true;
        if (among(lc.contour_cycles, code) || among(lc.one_shot_cycles, code)) return true;
        if (code == lc.feed_per_minute || code == lc.feed_per_revolution) return s.feed_mode = g, true;
        if (lc.distance_codes && (code == 900 || code == 910)) return s.distance = g, true;
        if (lc.distance_codes && (code == 980 || code == 990)) return s.cycle_return = g, true;
        if (code == lc.clamp) {
            // S is the spindle clamp; X Z set the coordinates from where the tool stands,
            // which no line of text can rebuild.
            if (const NcWord* sw = block.find('S')) s.speed_clamp = g + " " + sw->text();
            if (block.find('X') || block.find('Z'))
                caution(g + " COORDINATE SETTING BEFORE THIS LINE");
            return true;
        }
        if (code == lc.thread) return set_motion(), true;
        if (code == 70 || code == 80) return s.diameter_mode = g, true;
        if (code >= 830 && code <= 890) return s.cycle = g, true;
    } else {
        if (code == 200 || code == 210) return s.units = g, true;
        if (code == 900 || code == 910) return s.distance = g, true;
        if (code == 901 || code == 911) return s.arc_distance = g, true;
        if (code == 930 || code == 940 || code == 950) return s.feed_mode = g, true;
        if (code == 980 || code == 990) return s.cycle_return = g, true;
        if (is_mill_cycle(code)) return s.cycle = g, true;
        if (code == 150 || code == 160) return s.polar = g, true;
        if (code == 50 || code == 51) return s.motion = g, s.spline = g, true;
        if (code == 52) return s.spline = g, true;
        if (code == 53) return s.spline.clear(), true;
        if (code == 330) return set_motion(), true;
        if (code == 920) return caution("G92 COORDINATE SHIFT BEFORE THIS LINE"), true;
        if (code >= 921 && code <= 923) return caution(g + " COORDINATE SHIFT BEFORE THIS LINE"), true;
        if (code == 500) return true;  // scaling off
        if (code == 510 || code == 511) return caution("G51 SCALING BEFORE THIS LINE"), true;
        if (code == 501) return true;  // mirror off
        if (code == 680 || code == 681) return caution("G68 ROTATION BEFORE THIS LINE"), true;
        if (code == 690) return true;
        if (code == 610 || code == 611 || code == 640) return s.path_mode = with_words(g, block, "PQ"), true;
        if (code == 431) return s.length_offset = with_words(g, block, "XYZABCUVW"), s.length_extra.clear(), true;
        if (code == 432) return s.length_extra = with_words(g, block, "H"), true;
        if (code == 331) return true;  // rigid tapping, one block
    }
    if (code == 0 || code == 10 || code == 20 || code == 30) {
        set_motion();
        if (!lathe) s.spline.clear();
        return true;
    }
    if (code == 170 || code == 180 || code == 190) return s.plane = g, true;
    if (is_work_offset(code)) {
        // P picks an extra offset with G54.1, and on Fanuc-style controls also with G54
        // ("G54 P2") and on Haas with G154.
        const bool numbered = code == 540 || code == 541 || code == 1540;
        s.work_offset = numbered ? with_words(g, block, "P") : g;
        return true;
    }
    if (code == 430 || code == 440) return s.length_offset = with_words(g, block, "H"), s.length_extra.clear(), true;
    if (code == 490) return s.length_offset = g, s.length_extra.clear(), true;
    if (code == 400) return s.cutter_comp = g, true;
    if (code == 410 || code == 420 || code == 411 || code == 421)
        return s.cutter_comp = with_words(g, block, "DL"), true;
    if (code == 800) return s.cycle = g, true;
    if (code == 960) return s.surface_speed = with_words(g, block, "D"), true;
    if (code == 970) return s.surface_speed = g, true;
    if (code == 520) return caution("G52 LOCAL COORDINATES BEFORE THIS LINE"), true;
    // Moves that leave the tool where no word of the program says: the position is lost.
    if (code == 280 || code == 300 || code == 281 || code == 301 || code == 530) return true;
    if (code == 310 || (code >= 382 && code <= 385))
        return caution(g + " PROBE BEFORE THIS LINE: WHERE IT STOPPED IS NOT KNOWN"), true;
    if (code == 40 || code == 90 || code == 100) return true;  // dwell, exact stop, data setting
    return false;
}

bool ModalTracker::take_m(int code, const std::string& m) {
    ModalState& s = state_;
    if (code == 30 || code == 40 || code == 50) return s.spindle = m, true;
    if (code == 70) return s.mist = true, s.coolant_off = false, true;
    if (code == 80) return s.flood = true, s.coolant_off = false, true;
    if (code == 90) return s.mist = s.flood = false, s.coolant_off = true, true;
    if (code == 60) {
        s.tool_changed = true;
        if (!s.tool.empty()) s.loaded_tool = s.tool;
        return true;
    }
    if (code == 20 || code == 300) {
        if (s.program_end_line == 0) s.program_end_line = line_;
        return true;
    }
    return code == 0 || code == 10;
}

void ModalTracker::track_position(const NcBlock& block, bool tool_changed) {
    ModalState& s = state_;
    const bool lathe = is_lathe(machine_);
    if (tool_changed) {
        // The change moves the spindle or the turret, and the new tool's offset moves the
        // programmed point: nothing of the old position holds.
        s.x = s.y = s.z = s.rapid_z = {};
    }
    // The block's G codes, looked through once rather than once a question.
    int g_codes[16];
    std::size_t g_count = 0;
    bool more_g_codes = false;
    for (const NcWord& w : block.words) {
        if (w.letter != 'G') continue;
        if (g_count == std::size(g_codes)) {
            more_g_codes = true;
            break;
        }
        g_codes[g_count++] = w.code10();
    }
    auto has_g = [&](std::initializer_list<int> codes) {
        if (more_g_codes) {
            return std::any_of(codes.begin(), codes.end(),
                               [&](int c) { return block.has_code('G', c); });
        }
        for (std::size_t i = 0; i < g_count; ++i) {
            if (std::find(codes.begin(), codes.end(), g_codes[i]) != codes.end()) return true;
        }
        return false;
    };
    // Words of these blocks are no positions: times, table values, offsets, cycle targets.
    if (has_g({40, 100, 650, 660, 661, 431})) return;
    const LatheCodes& lc = lathe_codes(machine_);
    for (const NcWord& g : block.words) {
        const int code = g.code10();
        if (g.letter == 'G' && lathe &&
            (among(lc.turning_cycles, code) || among(lc.contour_cycles, code) ||
             among(lc.one_shot_cycles, code)))
            return;
    }
    // In a drilling cycle X and Y place the hole; Z is its depth, and the tool ends at the R
    // level or where it started.
    const bool in_cycle = !s.cycle.empty() && s.cycle != "G80";
    if (in_cycle && lathe) {
        // A turning cycle ends where it started; a drilling cycle at its R level.
        if (among(lc.turning_cycles, code10_of(s.cycle))) return;
        s.x = s.z = {};
        return;
    }
    const bool lost_all = has_g({920, 921, 922, 923, 520, 310, 382, 383, 384, 385}) ||
                          (lathe && block.has_code('G', lc.clamp) &&
                           (block.find('X') || block.find('Z')));
    const bool homed = has_g({280, 281, 300, 301, 530});
    bool offset_changed = false;
    for (const NcWord& g : block.words) {
        if (g.letter == 'G' && is_work_offset(g.code10())) offset_changed = true;
    }
    if (lost_all || offset_changed) s.x = s.y = s.z = {};
    if ((has_g({430, 440, 490}) && !block.find('Z')) || (lathe && block.find('T')))
        s.z = {}, s.x = lathe ? AxisPosition{} : s.x;
    // Polar coordinates: X and Y are a radius and an angle, no point.
    const bool incremental = s.distance == "G91" || block.has_code('G', 910) || s.polar == "G16";
    bool moved = false;
    auto take_axis = [&](char letter, AxisPosition& axis) {
        const NcWord* w = block.find(letter);
        if (!w) return;
        moved = true;
        if (lost_all || homed || incremental || !plain_number(*w)) {
            axis = {};
        } else {
            axis.word = w->text();
        }
    };
    take_axis('X', s.x);
    if (!lathe) take_axis('Y', s.y);
    if (in_cycle) {
        if (block.find('Z') || block.find('X') || block.find('Y')) s.z = {}, moved = true;
    } else {
        take_axis('Z', s.z);
    }
    if (lathe) {
        if (block.find('U')) s.x = {}, moved = true;
        if (block.find('W')) s.z = {}, moved = true;
    }
    for (char rotary : {'A', 'B', 'C'}) {
        if (block.find(rotary)) caution(std::string(1, rotary) + " AXIS POSITION NOT REBUILT");
    }
    if (!moved) return;
    const bool rapid = code10_of(s.motion) == 0 && !in_cycle && !homed && !lost_all;
    if (rapid && !lathe && block.find('Z') && s.z.known()) s.rapid_z = s.z;
}

void ModalTracker::read_line(const std::string& line) {
    ++line_;
    const NcBlock block = parse_nc_block(line);
    ModalState& s = state_;
    if (block.has_macro) caution("MACRO VARIABLES BEFORE THIS LINE");
    if (block.statement()) {
        track_statement(block);
        return;
    }
    if (block.empty()) return;
    // Lines of a subroutine's body are not run where they stand.
    for (const OpenBlock& open : s.open_blocks) {
        if (open.keyword == "SUB") return;
    }
    const bool lathe = is_lathe(machine_);

    // A macro call's words are its arguments, a data-setting block's words are table values,
    // and a subprogram call runs lines this planner never sees: none of them is a modal state
    // to rebuild, and each is named, since what it did stands.
    if (block.has_code('G', 650) || block.has_code('G', 660) || block.has_code('G', 661)) {
        caution("MACRO CALL BEFORE THIS LINE");
        return;
    }
    if (block.has_code('G', 100)) {
        // The offsets or tool data it wrote stay in the control, unless someone changed them
        // since: the operator checks them, the block does not set them again.
        caution("G10 DATA SETTING BEFORE THIS LINE: NOT SET AGAIN");
        return;
    }
    if (block.has_code('M', 980) || block.has_code('M', 1980)) {
        caution("SUBPROGRAM CALL BEFORE THIS LINE");
        return;
    }

    if (lathe) track_contour(block);
    // In the clamp block of a lathe the S word is the spindle clamp, not a speed.
    const bool clamp_block = lathe && block.has_code('G', lathe_codes(machine_).clamp);
    bool tool_changed = false;
    for (const NcWord& w : block.words) {
        const int code = w.code10();
        if (w.expression) {
            // A value the control computes: the planner cannot write it again.
            caution(std::string(1, w.letter) + "[...] BEFORE THIS LINE: NOT REBUILT");
            continue;
        }
        if (w.letter == 'G') {
            if (!take_g(block, code, w.text())) caution(w.text() + " BEFORE THIS LINE: NOT REBUILT");
        } else if (w.letter == 'M') {
            if (code == 60) tool_changed = true;
            if (!take_m(code, w.text())) caution(w.text() + " BEFORE THIS LINE: NOT REBUILT");
        } else if (w.letter == 'T' && !w.value.empty()) {
            s.tool = w.text();
            // M6 on the same block loads this tool whichever comes first in the block.
            s.tool_changed = block.has_code('M', 60);
            if (s.tool_changed || lathe) s.loaded_tool = s.tool;
            if (lathe && is_tool_change_line(line, ToolChangeRule::kOnT)) tool_changed = true;
        } else if (w.letter == 'S' && !clamp_block) {
            if (w.value.empty()) continue;
            s.speed = w.text();
        } else if (w.letter == 'F' && !w.value.empty()) {
            s.feed = w.text();
        }
    }
    track_position(block, tool_changed);
}

ModalState modal_state_before(const ProgramLines& program, int last, MachineType machine) {
    ModalTracker tracker(machine);
    for (int n = 1; n <= std::min(last, program.count); ++n)
        tracker.read_line(program.line(n));
    return tracker.state();
}

}  // namespace perfora
