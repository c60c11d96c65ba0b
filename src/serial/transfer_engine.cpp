// Reset and Clear: the ways out of every transfer and every stuck state.
#include <unistd.h>

#include "config/machine_format.h"
#include "config/message_boxes.h"
#include "serial/serial_link.h"
#include "serial/transfer_engine.h"
#include "serial/transfer_host.h"

namespace perfora {

void TransferEngine::reset() {
    link_.end_of_file_timer().stop();
    state_.select_start_override = false;
    state_.quiet_receive_end = false;
    state_.cancel_requested = true;
    host_.close_settings();
    state_.reset_pending = true;
    if (live_.file_type == FileType::kMazatrol) {
        if (mazatrol_) {
            // A receive file that never got a byte is not left lying about.
            const std::string empty_file = mazatrol_->close_files_on_reset();
            if (!empty_file.empty()) ::unlink(empty_file.c_str());
        }
        state_.waiting_for_xon = false;
    }
    // A port that is not open (it failed, or its device went away) is opened again even with
    // a send on record: nothing is using it, and this is how the operator gets it back.
    if (!state_.sending || !link_.port_is_open()) {
        link_.close_port();
        link_.reopen_port();
    }
    link_.report_port_state();
    host_.enable_buttons();
}

void TransferEngine::clear() {
    link_.end_of_file_timer().stop();
    state_.sending = false;
    host_.set_editor_editable(true);
    state_.select_start_override = false;
    state_.cancel_requested = true;
    host_.close_settings();
    link_.finished_receiving_timer().stop();
    switch (host_.ask_save_text()) {
        case kAnswerYes:
            host_.save();
            break;
        case kAnswerNo:
            host_.clear_button();
            if (!link_.port_is_open()) link_.reopen_port();
            link_.report_port_state();
            break;
        default:
            break;
    }
}

void TransferEngine::on_loop_timeout() {
    if (state_.sending && !state_.cancel_requested && live_.file_type == FileType::kMazatrol && mazatrol_) {
        mazatrol_->send_step(state_.mazatrol_reply);
    }
}

}  // namespace perfora
