#include "terminal/modal_state.h"

#include <algorithm>

#include "nc/nc_block.h"

namespace perfora {
namespace {

bool is_mill_cycle(int code) {
    return code == 730 || code == 740 || code == 760 || (code >= 810 && code <= 890);
}

bool is_lathe_cycle(int code) {
    // G90, G92 and G94 stay in force like a move mode; G83 to G89 are the live-tool drilling
    // cycles. G70 to G76 are one-shot and leave nothing behind.
    return code == 900 || code == 920 || code == 940 || (code >= 830 && code <= 890);
}

bool is_move_mode(int code) {
    return code == 0 || code == 10 || code == 20 || code == 30;
}

std::string with_value(const std::string& code, const NcWord* word) {
    if (!word || word->value.empty()) return code;
    return code + " " + word->text();
}

}  // namespace

void ModalTracker::caution(const std::string& text) {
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
        const int code = g.code10();
        if (g.letter == 'G' && (code == 710 || code == 720 || code == 730) && p && q &&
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

void ModalTracker::read_line(const std::string& line) {
    const NcBlock block = parse_nc_block(line);
    if (block.empty()) return;
    const bool lathe = rule_ == ToolChangeRule::kOnT;
    if (block.has_macro) caution("MACRO VARIABLES BEFORE THIS LINE");

    // A macro call's words are its arguments, a data-setting block's words are table values,
    // and a subprogram call runs lines this planner never sees: none of them is state.
    if (block.has_code('G', 650) || block.has_code('G', 660) || block.has_code('G', 661)) {
        caution("MACRO CALL BEFORE THIS LINE");
        return;
    }
    if (block.has_code('G', 100)) return;
    if (block.has_code('M', 980) || block.has_code('M', 1980)) {
        caution("SUBPROGRAM CALL BEFORE THIS LINE");
        return;
    }

    ModalState& s = state_;
    if (lathe) track_contour(block);
    // In a G50 block of a lathe the S word is the spindle clamp, not a speed.
    const bool clamp_block = lathe && block.has_code('G', 500);
    for (const NcWord& w : block.words) {
        const int code = w.code10();
        if (w.letter == 'G') {
            const std::string g = w.text();
            if (code == 200 || code == 210) {
                s.units = g;
            } else if (code == 170 || code == 180 || code == 190) {
                s.plane = g;
            } else if (code >= 540 && code <= 590 && code % 10 == 0) {
                s.work_offset = g;
            } else if (code == 541) {
                s.work_offset = with_value(g, block.find('P'));
            } else if (code == 430 || code == 440) {
                s.length_offset = with_value(g, block.find('H'));
            } else if (code == 490) {
                s.length_offset = g;
            } else if (code == 400) {
                s.cutter_comp = g;
            } else if (code == 410 || code == 420) {
                s.cutter_comp = with_value(g, block.find('D'));
            } else if (code == 800) {
                s.cycle = g;
            } else if (is_move_mode(code) || (lathe && code == 320)) {
                s.motion = g;
                if (!s.cycle.empty() && s.cycle != "G80") s.cycle = "G80";
            } else if (!lathe && (code == 900 || code == 910)) {
                s.distance = g;
            } else if (!lathe && (code == 940 || code == 950)) {
                s.feed_mode = g;
            } else if (!lathe && is_mill_cycle(code)) {
                s.cycle = g;
            } else if (lathe && (code == 980 || code == 990)) {
                s.feed_mode = g;
            } else if (lathe && (code == 960 || code == 970)) {
                s.surface_speed = g;
            } else if (lathe && code == 500) {
                // G50 S is the spindle clamp; G50 X Z sets the coordinates from where the tool
                // stands, which no line of text can rebuild.
                if (const NcWord* sw = block.find('S')) s.speed_clamp = with_value(g, sw);
                if (block.find('X') || block.find('Z')) caution("G50 COORDINATE SETTING BEFORE THIS LINE");
            } else if (lathe && is_lathe_cycle(code)) {
                s.cycle = g;
                s.motion.clear();
            } else if (!lathe && code == 920) {
                caution("G92 COORDINATE SHIFT BEFORE THIS LINE");
            } else if (code == 520) {
                caution("G52 LOCAL COORDINATES BEFORE THIS LINE");
            } else if (code == 680 || code == 681) {
                caution("G68 ROTATION BEFORE THIS LINE");
            } else if (code == 510 || code == 511) {
                caution("G51 SCALING BEFORE THIS LINE");
            }
        } else if (w.letter == 'M') {
            if (code == 30 || code == 40 || code == 50) {
                s.spindle = w.text();
            } else if (code == 70 || code == 80 || code == 90) {
                s.coolant = w.text();
            } else if (code == 60) {
                s.tool_changed = true;
                if (!s.tool.empty()) s.loaded_tool = s.tool;
            }
        } else if (w.letter == 'T' && !w.value.empty()) {
            s.tool = w.text();
            // M6 on the same block loads this tool whichever comes first in the block.
            s.tool_changed = block.has_code('M', 60);
            if (s.tool_changed || lathe) s.loaded_tool = s.tool;
        } else if (w.letter == 'S' && !w.value.empty() && !clamp_block) {
            s.speed = w.text();
        } else if (w.letter == 'F' && !w.value.empty()) {
            s.feed = w.text();
        }
    }
}

ModalState modal_state_before(const ProgramLines& program, int last, ToolChangeRule rule) {
    ModalTracker tracker(rule);
    for (int n = 1; n <= std::min(last, program.count); ++n)
        tracker.read_line(program.line(n));
    return tracker.state();
}

}  // namespace perfora
