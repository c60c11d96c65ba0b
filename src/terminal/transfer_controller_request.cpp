// A program asked for from the control's keypad, answered on the same port.
#include <algorithm>
#include <string>
#include <vector>

#include "config/ini_file.h"
#include "config/machine_format.h"
#include "config/machine_format_store.h"
#include "config/translations.h"
#include "nc/program_name.h"
#include "serial/transfer_engine.h"
#include "terminal/file_session.h"
#include "terminal/remote_request.h"
#include "terminal/status_line.h"
#include "terminal/transfer_controller.h"
#include "text/path_util.h"

namespace perfora {

void TransferController::answer_if_request() {
    // Only a program that came whole: a receive cut short or cancelled asks for nothing.
    if (live_.file_type == FileType::kMazatrol ||
        !status_.text().starts_with(Translations::ui_finished_receiving))
        return;
    const std::string format = store_.current_machine_name();
    const RequestRules rules = read_request_rules(ini_, format);
    if (!rules.enabled()) return;
    std::vector<std::string> first_lines;
    const int lines = std::min<int>(files_.line_count(), static_cast<int>(kProgramNameLines));
    for (int n = 1; n <= lines; ++n)
        first_lines.push_back(files_.editor_line(n));
    const auto name = requested_program(first_lines, rules);
    if (!name) return;
    std::vector<std::string> folders = request_folders_;
    if (folders.empty()) {
        const std::string folder = ini_.read_string(format, "DefaultDir", "");
        if (!folder.empty()) folders.push_back(folder);
    }
    const std::vector<std::string> found =
        folders.empty() ? std::vector<std::string>{}
                        : find_requested_files(*name, folders,
                                               ini_.read_string(format, "DefaultExt", ""));
    answer_file_ = found.size() == 1 ? found.front() : std::string{};
    answer_refusal_ = found.size() == 1 ? std::vector<std::string>{}
                                        : request_refusal_program(rules, *name, found.size());
    const std::string what = found.size() == 1 ? name_part(answer_file_)
                             : found.empty()   ? "not found"
                                               : std::to_string(found.size()) + " found";
    status_.show("Request for " + *name + ": " + what + ", answered in " +
                 std::to_string((rules.delay_ms + 999) / 1000) + " s");
    // The request is the control's question, not a program to keep.
    files_.set_text_modified(false);
    answer_timer_->set_interval(rules.delay_ms);
    answer_timer_->start();
}

void TransferController::send_answer() {
    // The operator may have started something else meanwhile: that one goes first, and the
    // answer is dropped.
    if (!buttons_enabled_) return;
    if (!answer_file_.empty()) {
        files_.load_program(answer_file_);
    } else {
        std::string text;
        for (const std::string& line : answer_refusal_)
            text += (text.empty() ? "" : "\r\n") + line;
        files_.clear_current_file();
        files_.set_text(text);
    }
    send(1);
}

}  // namespace perfora
