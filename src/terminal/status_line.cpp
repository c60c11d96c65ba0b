#include "terminal/status_line.h"

#include "config/machine_format.h"
#include "config/message_boxes.h"
#include "terminal/operator_surface.h"

namespace perfora {

void StatusLine::show(const std::string& text) {
    text_ = live_.file_type == FileType::kMazatrol ? "Mazatrol- " + text : text;
    surface_.display_status(text_, status_meaning(text));
}

void StatusLine::show_held(const std::string& text) {
    text_ = text;
    surface_.display_status(text_, StatusMeaning::kHeld);
}

void StatusLine::show_progress(const std::string& text) {
    progress_text_ = text;
    stop_line_shown_.clear();
    surface_.display_progress(text);
}

void StatusLine::show_stop_line(const std::string& stopped_at) {
    show_progress(stopped_at);
    stop_line_shown_ = stopped_at;
}

void StatusLine::show_stop_line(const std::string& stopped_at, const std::string& summary) {
    show_progress(stopped_at + "   " + summary);
    stop_line_shown_ = stopped_at;
}

void StatusLine::hide_stop_line() {
    if (!stop_line_shown_.empty()) show_progress("");
}

void StatusLine::show_journal_problem(const std::string& reason) {
    // Beside the transfer's own status, never over it: the result is what the operator must
    // read first, and the command line waits for it.
    surface_.display_journal_problem("Journal Not Written: " + reason, progress_text_);
}

}  // namespace perfora
