// The line diff fed any two texts (the input cut in two at its first NUL byte, or in halves
// when it has none): under both comparisons, the changes are in order and never touch, and the
// hunks applied to the old lines give the new ones, byte for byte when lines compare exactly,
// apart only in trailing blanks and line ends when those are ignored.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "text/line_diff.h"

namespace {

using namespace perfora;
using perfora::fuzz::check;

// The set takes in CR and LF because the lines keep their own line ends: "G1 \r\n" and "G1" both
// come out as "G1". A line of blanks alone comes out empty.
std::string_view trimmed_end(std::string_view line) {
    while (!line.empty() && std::string_view(" \t\r\n\v\f").find(line.back()) != std::string_view::npos)
        line.remove_suffix(1);
    return line;
}

// Rebuilds the new text by walking the hunks over the old lines, so a change that the diff missed
// shows up as a wrong line or a wrong line count.
void check_diff(const std::vector<std::string_view>& old_lines,
                const std::vector<std::string_view>& new_lines, bool loose,
                const std::string& shown) {
    const std::vector<LineChange> changes = diff_lines(old_lines, new_lines, {loose});
    for (std::size_t k = 0; k < changes.size(); ++k) {
        check(changes[k].old_count + changes[k].new_count > 0, "a change changes a line", shown);
        check(changes[k].old_begin + changes[k].old_count <= old_lines.size() &&
                  changes[k].new_begin + changes[k].new_count <= new_lines.size(),
              "a change lies within the lines", shown);
        // The comparison is strict so that two changes which touch count as an error: after a
        // change of 2 lines at 4, the next may begin at 7 but not at 6.
        if (k > 0)
            check(changes[k].old_begin > changes[k - 1].old_begin + changes[k - 1].old_count,
                  "changes are in order with a line between", shown);
    }
    // With no context a hunk can be a bare insertion without any old line; with 3 it also carries
    // kept lines around its changes.
    for (std::size_t context : {0, 3}) {
        std::vector<std::string_view> result;
        // Counts from 1, like the line numbers in the hunks, and names the first old line not yet
        // used up; hence the - 1 at each index.
        std::size_t next_old = 1;
        for (const DiffHunk& hunk : diff_hunks(changes, old_lines.size(), context)) {
            const std::size_t first = hunk.old_count ? hunk.old_start : hunk.old_start + 1;
            check(first >= next_old, "hunks are in order", shown);
            for (; next_old < first; ++next_old)
                result.push_back(old_lines[next_old - 1]);
            for (const DiffLine& line : hunk.lines) {
                // Kept and removed lines both use up an old line; a removed one adds nothing to
                // the result.
                if (line.kind != DiffLineKind::kAdded) {
                    check(line.old_line == next_old, "a hunk goes through the old lines in turn",
                          shown);
                    ++next_old;
                }
                if (line.kind == DiffLineKind::kSame) {
                    check(line.new_line == result.size() + 1, "a kept line has its new number",
                          shown);
                    // The old line's bytes go in, not the new one's, which is why the loose
                    // comparison below has to trim both sides.
                    result.push_back(old_lines[line.old_line - 1]);
                }
                if (line.kind == DiffLineKind::kAdded) {
                    check(line.new_line == result.size() + 1, "an added line has its number",
                          shown);
                    result.push_back(new_lines[line.new_line - 1]);
                }
            }
        }
        // Without any hunk this copies the whole old text, so texts reported as equal must really
        // match.
        for (; next_old <= old_lines.size(); ++next_old)
            result.push_back(old_lines[next_old - 1]);
        check(result.size() == new_lines.size(), "the hunks give as many lines as the new",
              shown);
        for (std::size_t i = 0; i < result.size() && i < new_lines.size(); ++i) {
            if (loose)
                check(trimmed_end(result[i]) == trimmed_end(new_lines[i]),
                      "a line kept differs in its end only", shown);
            else
                check(result[i] == new_lines[i], "the hunks give the new lines", shown);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t cut = input.find('\0');
    // A NUL that cuts belongs to neither text, and later ones stay in the new text. Without a NUL,
    // 5 bytes are cut into 2 and 3.
    const std::string_view old_text = input.substr(0, cut == std::string_view::npos ? size / 2 : cut);
    const std::string_view new_text =
        input.substr(cut == std::string_view::npos ? size / 2 : cut + 1);
    const std::string shown = perfora::fuzz::escaped(input);
    const std::vector<std::string_view> old_lines = split_diff_lines(old_text);
    const std::vector<std::string_view> new_lines = split_diff_lines(new_text);
    std::string joined;
    for (std::string_view line : old_lines)
        joined += line;
    check(joined == old_text, "the lines are the text again", shown);
    check_diff(old_lines, new_lines, false, shown);
    check_diff(old_lines, new_lines, true, shown);
    return 0;
}
