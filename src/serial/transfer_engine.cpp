// Reset and Clear: the ways out of every transfer and every stuck state.
#include <unistd.h>

#include "config/machine_format.h"
#include "config/message_boxes.h"
#include "serial/serial_link.h"
#include "serial/transfer_engine.h"
#include "serial/transfer_host.h"

namespace perfora {

TransferEngine::TransferEngine(TransferState& state, SerialLink& link,
                               const LiveSettings& live, SettingsModel& settings,
                               TransferHost& host, EventLoop& loop)
    : state_(state),
      link_(link),
      live_(live),
      settings_(settings),
      host_(host),
      loop_(loop),
      end_of_file_timer_(create_one_shot_timer(loop, 1000, [this] { on_end_of_file_timeout(); })),
      finished_receiving_timer_(
          create_one_shot_timer(loop, 1, [this] { on_finished_receiving_timeout(); })),
      loop_timer_(create_one_shot_timer(loop, 1, [this] { on_loop_timeout(); })) {
    link_.on_send_start = [this] { send_start(); };
    link_.on_receive_arming = [this] { receive_arming(); };
    link_.on_bytes_arrived = [this] { on_bytes_arrived(); };
    link_.on_cts_changed = [this] { on_cts_changed(); };
}

Handshake TransferEngine::mode() const {
    return live_.handshake;
}

void TransferEngine::reset() {
    cut_short_receive();
    end_of_file_timer().stop();
    state_.select_start_override = false;
    state_.start_line_override = 0;
    state_.lead_in.clear();
    state_.quiet_receive_end = false;
    state_.cancel_requested = true;
    journal_cancelled();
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
    // Kept before the unsaved question, whose No empties the editor.
    cut_short_receive();
    end_of_file_timer().stop();
    state_.sending = false;
    host_.set_editor_editable(true);
    state_.select_start_override = false;
    state_.start_line_override = 0;
    state_.lead_in.clear();
    state_.cancel_requested = true;
    journal_cancelled();
    host_.close_settings();
    finished_receiving_timer().stop();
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
