// The stop line of a send that did not finish, and Resume from it.
#include <chrono>
#include <utility>

#include "config/machine_format.h"
#include "config/machine_format_store.h"
#include "serial/transfer_engine.h"
#include "terminal/file_session.h"
#include "terminal/operator_surface.h"
#include "terminal/status_line.h"
#include "terminal/transfer_controller.h"
#include "text/large_program.h"
#include "text/text_file.h"

namespace perfora {

void TransferController::send_began(int start_line) {
    // The format and the file may change before the send ends (nothing in the core forbids
    // it): its stop line stays with the ones it was sent with.
    send_format_ = store_.current_machine_name();
    send_file_ = files_.current_file();
    send_start_line_ = start_line;
}

void TransferController::send_stopped(int cut_line, const std::string& result) {
    // A large program's record counts all its lines, however far its index had got.
    if (files_.large_program()) files_.wait_for_whole_program();
    StopRecord record;
    record.format = send_format_;
    record.file = stop_record_file_key(send_file_);
    record.stamp = file_stamp(record.file);
    record.line_count = files_.line_count();
    record.last_sent = cut_line - 1;
    record.cut_line = cut_line;
    record.cut_text = files_.editor_line(cut_line);
    record.window_hash = text_window_hash(files_.editor(), cut_line);
    // Only the lines this send put on the wire: a send from line S says nothing of the lines
    // before S.
    record.sent_before = lines_sent_before(files_.editor(), send_start_line_, cut_line - 1);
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
    // Under another format than the send's the line is not this format's to show; the
    // send's summary stays.
    if (is_for_program_held(record)) {
        stop_line_shown_ = record;
        status_.show_stop_line(stopped_at_text(record), engine_.progress().summary());
    }
    refresh_resume();
}

void TransferController::send_completed() {
    setup_block_.clear();
    setup_line_ = 0;
    if (sends_reach_machine_) clear_stop_record(user_data_folder_, send_format_);
    refresh_resume();
}

bool TransferController::is_for_program_held(const StopRecord& record) const {
    if (live_.file_type == FileType::kMazatrol) return false;
    const std::string format = store_.current_machine_name();
    if (const LargeProgram* large = files_.large_program()) {
        return stop_record_matches_large_program(record, format, files_.current_file(), *large);
    }
    return stop_record_matches(record, format, files_.current_file(), files_.editor());
}

std::optional<StopRecord> TransferController::kept_stop_line() const {
    if (live_.file_type == FileType::kMazatrol) return std::nullopt;
    auto record = read_stop_record(user_data_folder_, store_.current_machine_name());
    if (!record || !is_for_program_held(*record)) return std::nullopt;
    return record;
}

void TransferController::show_kept_stop_line() {
    if (const auto stop = kept_stop_line()) {
        stop_line_shown_ = stop;
        status_.show_stop_line(stopped_at_text(*stop));
    } else {
        hide_stop_line_of_another_program();
    }
}

void TransferController::hide_stop_line_of_another_program() {
    // The progress may have moved on to other news already; then there is nothing to take.
    if (status_.stop_line_shown().empty()) {
        stop_line_shown_.reset();
        return;
    }
    if (stop_line_shown_ && is_for_program_held(*stop_line_shown_)) return;
    stop_line_shown_.reset();
    status_.hide_stop_line();
}

void TransferController::refresh_resume() {
    hide_stop_line_of_another_program();
    const bool shown = kept_stop_line().has_value();
    if (shown == resume_shown_) return;
    resume_shown_ = shown;
    surface_.display_resume_button(shown);
}

void TransferController::resume() {
    if (!buttons_enabled_) return;
    const auto record = kept_stop_line();
    refresh_resume();
    if (record) surface_.show_resume_choice(*record);
}

void TransferController::resume_at(int line) {
    if (!buttons_enabled_) return;
    // Read again: the record, the program or the format may have changed while the operator
    // chose.
    const auto record = kept_stop_line();
    refresh_resume();
    if (!record || !resume_line_offered(*record, line)) return;
    // The line goes again whole: the control never acted on the part of the cut line that
    // went, and dropped the blocks it held unrun at its reset.
    files_.set_caret_line(line);
    send(line);
}

}  // namespace perfora
