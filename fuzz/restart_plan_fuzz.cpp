// The restart planner fed any program: the input is the program, split into lines at LF. The
// tool-change list is read, and a restart is planned at every line of the first few hundred
// and at every tool change.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "nc/nc_block.h"
#include "terminal/restart_plan.h"
#include "terminal/tool_changes.h"

namespace {

using perfora::fuzz::check;
using perfora::fuzz::escaped;

// Caps the line-by-line planning so that a long program does not slow the run; tool changes beyond
// this line are still planned.
constexpr int kPlannedLines = 300;

bool one_line(const std::string& text) {
    return text.find('\n') == std::string::npos;
}

void plan_at(const perfora::ProgramLines& program, const std::vector<std::string>& lines,
             int line) {
    const perfora::RestartPlan plan = perfora::plan_restart(program, line);
    const std::vector<std::string> block = plan.block();
    if (plan.refused()) {
        check(block.empty(), "a refused line has nothing to send", plan.refusal);
        return;
    }
    check(!plan.rebuilt.empty() &&
              plan.rebuilt.front() == "(SET-UP FOR LINE " + std::to_string(line) + ")",
          "the rebuilt lines open with the comment naming the line");
    check(plan.restart_text == lines[static_cast<std::size_t>(line - 1)],
          "the restart text is the restart line");
    check(plan.header.size() <= static_cast<std::size_t>(line - 1),
          "the header comes from the lines before the restart line");
    // The program's own lines go out only as its marks: a line that moves or sets a state
    // would do it again with whatever tool is in the spindle now.
    for (const auto& l : plan.header) {
        const perfora::NcBlock b = perfora::parse_nc_block(l);
        check(b.words.size() <= 1 && !b.statement() &&
                  (b.words.empty() || b.words[0].letter == 'O' || b.words[0].letter == 'N'),
              "the header holds no line with a word of its own", escaped(l));
    }
    for (const auto& l : block)
        check(one_line(l), "every block line is one line", escaped(l));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // Starting with one line makes an empty input a program of one empty line, and a final LF adds
    // an empty last line. A CR stays in its line.
    std::vector<std::string> lines(1);
    for (char c : input) {
        if (c == '\n') {
            lines.emplace_back();
        } else {
            lines.back().push_back(c);
        }
    }
    // The reader holds a reference to lines, which must outlive program. at() throws for a number
    // outside the program, so a planner that reads too far is caught.
    const perfora::ProgramLines program{static_cast<int>(lines.size()), [&lines](int n) {
                                            return lines.at(static_cast<std::size_t>(n - 1));
                                        }};
    const perfora::ToolChangeList list = perfora::find_tool_changes(program);
    int previous = 0;
    for (const auto& change : list.changes) {
        check(change.line > previous && change.line <= program.count,
              "tool changes are program lines in order");
        check(one_line(change.label), "a label is one line", escaped(change.label));
        previous = change.line;
        plan_at(program, lines, change.line);
    }
    // Runs from 0 to count + 1 to try the line on either side of the program. The upper one is
    // reached only when the program has fewer than 300 lines.
    for (int line = 0; line <= std::min(program.count + 1, kPlannedLines); ++line) {
        if (line < 1 || line > program.count) {
            check(perfora::plan_restart(program, line).refused(),
                  "a line outside the program is refused");
        } else {
            plan_at(program, lines, line);
        }
    }
    return 0;
}
