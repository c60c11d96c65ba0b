// The stop line of a send that did not finish, and Resume from it.
#include <chrono>
#include <utility>

#include "config/machine_format.h"
#include "config/machine_format_store.h"
#include "config/message_boxes.h"
#include "serial/transfer_engine.h"
#include "terminal/file_session.h"
#include "terminal/operator_surface.h"
#include "terminal/status_line.h"
#include "terminal/transfer_controller.h"
#include "text/text_file.h"

namespace perfora {

void TransferController::send_stopped(int cut_line, const std::string& result) {
    StopRecord record;
    record.format = store_.current_machine_name();
    record.file = stop_record_file_key(files_.current_file());
    record.stamp = file_stamp(record.file);
    record.line_count = files_.line_count();
    record.last_sent = cut_line - 1;
    record.cut_line = cut_line;
    record.cut_text = files_.editor_line(cut_line);
    record.window_hash = text_window_hash(files_.editor(), cut_line);
    record.result = result;
    record.setup_block = std::exchange(setup_block_, {});
    record.setup_line = std::exchange(setup_line_, 0);
    record.time_s = std::chrono::duration_cast<std::chrono::seconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    try {
        if (sends_reach_machine_) write_stop_record(user_data_folder_, record);
    } catch (const FileError&) {
        // A data folder that takes no file loses the stop line at the next start only; the
        // operator still sees it now, and the status says what ended the send.
    }
    status_.show_progress(stopped_at_text(record) + "   " + engine_.progress().summary());
    refresh_resume();
}

void TransferController::send_completed() {
    setup_block_.clear();
    setup_line_ = 0;
    if (sends_reach_machine_) clear_stop_record(user_data_folder_, store_.current_machine_name());
    refresh_resume();
}

std::optional<StopRecord> TransferController::kept_stop_line() const {
    if (live_.file_type == FileType::kMazatrol) return std::nullopt;
    const std::string format = store_.current_machine_name();
    auto record = read_stop_record(user_data_folder_, format);
    if (!record || !stop_record_matches(*record, format, files_.current_file(), files_.editor())) {
        return std::nullopt;
    }
    return record;
}

void TransferController::show_kept_stop_line() {
    if (const auto stop = kept_stop_line()) status_.show_progress(stopped_at_text(*stop));
}

void TransferController::refresh_resume() {
    const bool shown = kept_stop_line().has_value();
    if (shown == resume_shown_) return;
    resume_shown_ = shown;
    surface_.display_resume_button(shown);
}

void TransferController::resume() {
    if (!buttons_enabled_) return;
    const auto record = kept_stop_line();
    refresh_resume();
    if (!record) return;
    if (surface_.message_box(resume_question(*record), "", kBoxYesNo) != kAnswerYes) return;
    // The cut line goes again whole: the control never acted on the part of it that went.
    files_.set_caret_line(record->cut_line);
    send(record->cut_line);
}

}  // namespace perfora
