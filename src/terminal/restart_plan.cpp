#include "terminal/restart_plan.h"

#include "nc/nc_block.h"
#include "nc/nc_comments.h"
#include "nc/nc_syntax.h"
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

bool cancels_cycle(const NcBlock& block) {
    for (int code : {0, 10, 20, 30, 800}) {
        if (block.has_code('G', code)) return true;
    }
    return false;
}

bool has_move_mode(const NcBlock& block) {
    for (const auto& w : block.words) {
        if (w.letter != 'G') continue;
        const int code = w.code10();
        // G80 is no move: after an arc, "G80 X10 Y10" still cuts an arc.
        if (code == 0 || code == 10 || code == 20 || code == 30 || code == 320 ||
            (code >= 730 && code <= 890 && code != 800) || code == 900 || code == 920 ||
            code == 940)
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
    NcWord w;
    if (motion.size() < 2) return false;
    w.letter = 'G';
    w.value = motion.substr(1);
    return w.code10() == 20 || w.code10() == 30;
}

// The tape start, the program number and comments: what a long header is cut down to.
bool header_mark(const std::string& line) {
    const std::string_view t = trim_blanks(line);
    if (t.empty()) return false;
    if (t.front() == '%' || t.front() == ':' || opens_comment(t.front(), kControlSyntax.comments))
        return true;
    const NcBlock block = parse_nc_block(line);
    return block.words.size() == 1 && (block.words[0].letter == 'O' || block.words[0].letter == 'N');
}

std::string refusal_for(const RestartPlan& plan, const NcBlock& restart) {
    const ModalState& s = plan.state;
    const std::string n = std::to_string(plan.line);
    if (!s.cycle.empty() && s.cycle != "G80" && !cancels_cycle(restart)) {
        return "Line " + n + " is inside a canned cycle (" + s.cycle +
               "): restart at the cycle's first line or after it";
    }
    double number = 0;
    const NcWord* n_word = restart.find('N');
    const bool opens_contour = !s.contour_cycle.empty() && n_word && n_word->number(number) &&
                               number == s.contour_first;
    if (s.contour_open || opens_contour) {
        return "Line " + n + " is inside the contour of " + s.contour_cycle +
               ": restart at the cycle's block";
    }
    const bool comp_on = s.cutter_comp.starts_with("G41") || s.cutter_comp.starts_with("G42");
    if (comp_on && !restart.has_code('G', 400)) {
        return "Cutter compensation is on at line " + n + " (" + s.cutter_comp +
               "): restart where it is off";
    }
    if (is_arc(s.motion) && !has_move_mode(restart) && has_axis_word(restart)) {
        return "Line " + n + " continues an arc (" + s.motion +
               "): restart at a line with its own move";
    }
    return {};
}

std::vector<std::string> rebuilt_lines(const RestartPlan& plan) {
    const ModalState& s = plan.state;
    const bool lathe = plan.rule == ToolChangeRule::kOnT;
    std::vector<std::string> out;
    out.push_back("(SET-UP FOR LINE " + std::to_string(plan.line) + ")");
    for (const auto& caution : s.cautions)
        out.push_back("(CHECK: " + caution + ")");
    // Units first and alone: every value after them is read in them.
    add_line(out, s.units);

    std::string modes;
    append_word(modes, s.plane);
    append_word(modes, s.distance);
    append_word(modes, s.cutter_comp);
    if (s.cycle == "G80") append_word(modes, s.cycle);
    append_word(modes, s.work_offset);
    add_line(out, modes);

    // The restart line makes its own tool change; anywhere else the tool in the spindle is
    // loaded again, and a tool called up ahead of its change is called up again.
    const bool restart_changes = is_tool_change_line(plan.restart_text, plan.rule);
    if (lathe) {
        if (!restart_changes) add_line(out, s.tool);
    } else {
        if (!restart_changes && !s.loaded_tool.empty()) out.push_back(s.loaded_tool + " M6");
        if (!s.tool.empty() && s.tool != s.loaded_tool) out.push_back(s.tool);
    }
    add_line(out, s.length_offset);
    add_line(out, s.speed_clamp);

    std::string spindle;
    append_word(spindle, s.surface_speed);
    append_word(spindle, s.speed);
    append_word(spindle, s.spindle);
    add_line(out, spindle);
    add_line(out, s.coolant);

    std::string feed;
    append_word(feed, s.feed_mode);
    append_word(feed, s.feed);
    add_line(out, feed);
    return out;
}

}  // namespace

std::vector<std::string> RestartPlan::block() const {
    std::vector<std::string> lines = header;
    lines.insert(lines.end(), rebuilt.begin(), rebuilt.end());
    return lines;
}

RestartPlan plan_restart(const ProgramLines& program, int line) {
    return plan_restart(program, line, detect_tool_change_rule(program));
}

RestartPlan plan_restart(const ProgramLines& program, int line, ToolChangeRule rule) {
    RestartPlan plan;
    plan.line = line;
    plan.rule = rule;
    if (line < 1 || line > program.count) {
        plan.refusal = "Line " + std::to_string(line) + " is not in the program (1 to " +
                       std::to_string(program.count) + ")";
        return plan;
    }
    plan.restart_text = program.line(line);

    // One pass over the lines before the restart line: the state, and the header up to the
    // first tool change.
    ModalTracker tracker(rule);
    std::vector<std::string> header;
    bool in_header = true;
    int header_lines = 0;
    for (int n = 1; n < line; ++n) {
        const std::string text = program.line(n);
        if (in_header && is_tool_change_line(text, rule)) in_header = false;
        if (in_header && !trim_blanks(text).empty()) {
            ++header_lines;
            if (header_lines <= kMaxHeaderLines) header.push_back(text);
        }
        tracker.read_line(text);
    }
    plan.state = tracker.state();
    if (header_lines > kMaxHeaderLines) {
        header.clear();
        for (int n = 1; n < line && header_mark(program.line(n)); ++n)
            header.push_back(program.line(n));
        plan.state.cautions.push_back("PROGRAM HEADER OF " + std::to_string(header_lines) +
                                      " LINES LEFT OUT");
    }
    plan.header = std::move(header);

    const NcBlock restart = parse_nc_block(plan.restart_text);
    plan.refusal = refusal_for(plan, restart);
    // A refused line has nothing to send, not even the header.
    if (plan.refused()) {
        plan.header.clear();
    } else {
        plan.rebuilt = rebuilt_lines(plan);
    }
    return plan;
}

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
    lines.push_back(current);
    while (!lines.empty() && trim_blanks(lines.back()).empty()) lines.pop_back();
    while (!lines.empty() && trim_blanks(lines.front()).empty()) lines.erase(lines.begin());
    return lines;
}

}  // namespace perfora
