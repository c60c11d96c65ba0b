#include "terminal/tool_changes.h"

#include "nc/nc_block.h"
#include "text/text_util.h"

namespace perfora {
namespace {

constexpr int kM6 = 60;

bool only_zeros(const std::string& digits) {
    return digits.find_first_not_of("0.") == std::string::npos;
}

// A T word that indexes a turret: not all zeros, and not a tool with offset 00.
bool turret_change(const NcWord& t) {
    if (t.value.empty() || only_zeros(t.value)) return false;
    if (t.value.size() == 4 && t.value.find_first_not_of("0123456789") == std::string::npos &&
        t.value.substr(2) == "00") {
        return false;
    }
    return true;
}

bool change_in(const NcBlock& block, ToolChangeRule rule) {
    if (rule == ToolChangeRule::kOnM6) return block.has_code('M', kM6);
    const NcWord* t = block.find('T');
    return t && turret_change(*t);
}

// A line that holds nothing but a comment, which CAM posts put under a tool change.
bool comment_only(const NcBlock& block, const std::string& line) {
    return block.empty() && !block.comment.empty() &&
           trim_blanks(line).front() == block.comment.front();
}

// The changes under `rule`; with `detect`, the changes on T are gathered beside, and returned
// instead when no M6 turns up. Nothing when `progress` stopped the scan.
std::optional<ToolChangeList> scan(const ProgramLines& program, ToolChangeRule rule, bool detect,
                                   const ScanProgress& progress) {
    ToolChangeList lists[2];
    lists[0].rule = rule;
    lists[1].rule = ToolChangeRule::kOnT;
    bool m6_seen = false;
    std::string last_t;
    for (int n = 1; n <= program.count; ++n) {
        if (progress && n % kScanProgressLines == 0 && !progress(n)) return std::nullopt;
        const std::string line = program.line(n);
        const NcBlock block = parse_nc_block(line);
        const NcWord* t = block.find('T');
        if (t && !t->value.empty()) last_t = t->text();
        if (block.has_code('M', kM6)) m6_seen = true;
        for (int i = 0; i < (detect ? 2 : 1); ++i) {
            if (!change_in(block, lists[i].rule)) continue;
            ToolChange change;
            change.line = n;
            change.tool = last_t;
            change.label = std::string{trim_blanks(line)};
            if (block.comment.empty() && n < program.count) {
                const std::string next = program.line(n + 1);
                const NcBlock next_block = parse_nc_block(next);
                if (comment_only(next_block, next)) change.label += " " + next_block.comment;
            }
            lists[i].changes.push_back(std::move(change));
        }
    }
    if (detect && !m6_seen) return std::move(lists[1]);
    return std::move(lists[0]);
}

}  // namespace

bool is_tool_change_line(const std::string& line, ToolChangeRule rule) {
    return change_in(parse_nc_block(line), rule);
}

ToolChangeRule detect_tool_change_rule(const ProgramLines& program) {
    for (int n = 1; n <= program.count; ++n) {
        const std::string line = program.line(n);
        // Only a line with an M in it can hold M6: a lathe program is read to its end, and
        // most of its lines need no parse.
        if (line.find('M') == std::string::npos && line.find('m') == std::string::npos) continue;
        if (parse_nc_block(line).has_code('M', kM6)) return ToolChangeRule::kOnM6;
    }
    return ToolChangeRule::kOnT;
}

ToolChangeList find_tool_changes(const ProgramLines& program) {
    return *find_tool_changes(program, ScanProgress{});
}

ToolChangeList find_tool_changes(const ProgramLines& program, ToolChangeRule rule) {
    return *find_tool_changes(program, rule, ScanProgress{});
}

std::optional<ToolChangeList> find_tool_changes(const ProgramLines& program,
                                                const ScanProgress& progress) {
    // One pass for both rules: on a program of millions of lines the reading is the cost.
    return scan(program, ToolChangeRule::kOnM6, true, progress);
}

std::optional<ToolChangeList> find_tool_changes(const ProgramLines& program, ToolChangeRule rule,
                                                const ScanProgress& progress) {
    return scan(program, rule, false, progress);
}

}  // namespace perfora
