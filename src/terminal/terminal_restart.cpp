// A restart part-way through the program, after its set-up block.
#include "terminal/restart_plan.h"
#include "terminal/terminal.h"

namespace perfora {

void Terminal::send_with_setup(int line, const std::string& block) {
    // Only from a quiet terminal, into a text program, at a line it holds: anything else would
    // send a set-up block with no program behind it.
    if (!buttons_enabled_ || live_.file_type == FileType::kMazatrol) return;
    if (line < 1 || line > line_count()) return;
    setup_block_ = block;
    setup_line_ = line;
    engine_.send(SendRequest{.start_line = line, .lead_in = split_block_text(block)});
}

}  // namespace perfora
