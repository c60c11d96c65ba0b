/*
 * Compares two program files, or lists the revisions of one. The comparison passes from whole
 * texts through lines and hunks to the printed diff, and the hunks also decide the exit code. Both
 * commands write results to `out` and failures to `err`.
 */
#include "cli/diff_command.h"

#include <cstdio>
#include <ostream>

#include "cli/cli_app.h"
#include "serial/transfer_journal.h"
#include "terminal/program_revisions.h"
#include "text/text_file.h"
#include "text/unified_diff.h"

namespace perfora {

int run_diff_command(const DiffCommandOptions& options, std::ostream& out, std::ostream& err) {
    std::string old_text, new_text;
    try {
        old_text = read_file_bytes(options.old_path);
        new_text = read_file_bytes(options.new_path);
    } catch (const FileError& e) {
        err << "perfora-cli: " << e.what() << '\n';
        // Not kExitFailure, which here says that the files differ.
        return kExitUsage;
    }
    // The lines are string views, so both texts must stay alive and unchanged until the diff is
    // written.
    const std::vector<std::string_view> old_lines = split_diff_lines(old_text);
    const std::vector<std::string_view> new_lines = split_diff_lines(new_text);
    const std::vector<DiffHunk> hunks = diff_hunks(
        diff_lines(old_lines, new_lines, options.compare), old_lines.size(), options.context);
    write_unified_diff(out, options.old_path, options.new_path, old_lines, new_lines, hunks);
    out.flush();
    return hunks.empty() ? kExitOk : kExitFailure;
}

int run_revisions_command(const std::string& path, std::ostream& out, std::ostream& err) {
    const std::vector<ProgramRevision> revisions = program_revisions(path);
    if (revisions.empty()) {
        err << "perfora-cli: no program " << revision_base(path) << " nor a revision of it\n";
        return kExitFailure;
    }
    for (const ProgramRevision& r : revisions) {
        char columns[64];
        // Right-aligned in 4 and 10 places; larger numbers widen the line but still fit the
        // buffer.
        std::snprintf(columns, sizeof columns, "%4d %10ju  ", r.number, r.size);
        out << columns << iso_utc_time(r.modified * 1000) << "  " << r.path << '\n';
    }
    out.flush();
    return kExitOk;
}

}  // namespace perfora
