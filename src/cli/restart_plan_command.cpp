#include "cli/restart_plan_command.h"

#include <memory>
#include <ostream>

#include "cli/cli_app.h"
#include "terminal/restart_plan.h"
#include "text/large_program.h"
#include "text/text_buffer.h"

namespace perfora {

int run_restart_plan_command(const std::string& path, int line, const RestartSettings& settings,
                             std::ostream& out, std::ostream& err) {
    // The file is read from disk line by line as the planner asks, whatever its size: taking
    // it into memory first cost about four times its size. Only a UTF-16 file, whose two-byte
    // line ends the reader cannot find, is still loaded whole. A file that cannot be read
    // raises, reported by the caller.
    std::unique_ptr<LargeProgram> file;
    try {
        file = open_large_program(path);
    } catch (const ReadOnlyProgramError&) {
        // UTF-16: loaded whole below.
    }
    TextBuffer text;
    ProgramLines program;
    if (file) {
        // The line count, which a line beyond the end is refused with, is the index's.
        file->wait_for_index();
        if (const std::string problem = file->index_problem(); !problem.empty()) {
            err << "perfora-cli: " << path << ": " << problem << '\n';
            return kExitFailure;
        }
        program = {file->line_count(), [&file](int n) { return file->line(n); }};
    } else {
        text.load_file(path);
        program = {text.line_count(), [&text](int n) { return text.line(n); }};
    }
    const RestartPlan plan = plan_restart(program, line, settings);
    if (plan.refused()) {
        err << "perfora-cli: " << plan.refusal << '\n';
        return kExitFailure;
    }
    for (const auto& l : plan.block())
        out << l << '\n';
    out.flush();
    return kExitOk;
}

}  // namespace perfora
