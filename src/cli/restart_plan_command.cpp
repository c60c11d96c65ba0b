#include "cli/restart_plan_command.h"

#include <ostream>

#include "cli/cli_app.h"
#include "terminal/restart_plan.h"
#include "text/text_buffer.h"

namespace perfora {

int run_restart_plan_command(const std::string& path, int line, const RestartSettings& settings,
                             std::ostream& out, std::ostream& err) {
    TextBuffer text;
    text.load_file(path);  // a file that cannot be read raises, reported by the caller
    const ProgramLines program{text.line_count(), [&text](int n) { return text.line(n); }};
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
