#pragma once

#include <iosfwd>
#include <string_view>
#include <vector>

#include "text/line_diff.h"

namespace perfora {

// Writes the hunks as a unified diff that patch reads: "--- OLD" and "+++ NEW", then per hunk
// "@@ -a,b +c,d @@" and its lines, each behind its sign (' ', '-', '+') with its own bytes,
// CR and all. A last line without a line end is followed by "\ No newline at end of file".
// Nothing at all when there are no hunks.
void write_unified_diff(std::ostream& out, std::string_view old_name, std::string_view new_name,
                        const std::vector<std::string_view>& old_lines,
                        const std::vector<std::string_view>& new_lines,
                        const std::vector<DiffHunk>& hunks);

}  // namespace perfora
