/*
 * Prints hunks that were worked out beforehand; nothing is compared here. A hunk line carries only
 * line numbers, and its text is looked up in the old or new lines, so both vectors must be the
 * ones the hunks were made from.
 */
#include "text/unified_diff.h"

#include <ostream>

namespace perfora {
namespace {

void write_line(std::ostream& out, char sign, std::string_view line) {
    out << sign << line;
    // Lines bring their own "\n". For a last line "M30" without one, the break is added first, so
    // that the note stands on a line of its own.
    if (!line.ends_with('\n')) out << "\n\\ No newline at end of file\n";
}

}  // namespace

void write_unified_diff(std::ostream& out, std::string_view old_name, std::string_view new_name,
                        const std::vector<std::string_view>& old_lines,
                        const std::vector<std::string_view>& new_lines,
                        const std::vector<DiffHunk>& hunks) {
    if (hunks.empty()) return;
    out << "--- " << old_name << '\n' << "+++ " << new_name << '\n';
    for (const DiffHunk& hunk : hunks) {
        out << "@@ -" << hunk.old_start << ',' << hunk.old_count << " +" << hunk.new_start << ','
            << hunk.new_count << " @@\n";
        for (const DiffLine& line : hunk.lines) {
            switch (line.kind) {
                case DiffLineKind::kSame:
                    write_line(out, ' ', old_lines[line.old_line - 1]);
                    break;
                case DiffLineKind::kRemoved:
                    write_line(out, '-', old_lines[line.old_line - 1]);
                    break;
                case DiffLineKind::kAdded:
                    write_line(out, '+', new_lines[line.new_line - 1]);
                    break;
            }
        }
    }
}

}  // namespace perfora
