// The engine's events, and Reset and Clear: the ways out of every transfer and every stuck
// state.
#include <unistd.h>

#include "config/machine_format.h"
#include "config/message_boxes.h"
#include "serial/serial_link.h"
#include "serial/transfer_engine.h"
#include "serial/transfer_host.h"

namespace perfora {

TransferEngine::TransferEngine(SerialLink& link, const LiveSettings& live,
                               SettingsModel& settings, ProgramSource& program,
                               TransferDisplay& display, ProgramKeeper& keeper, EventLoop& loop)
    : link_(link),
      live_(live),
      settings_(settings),
      program_(program),
      display_(display),
      keeper_(keeper),
      loop_(loop),
      end_of_file_timer_(create_one_shot_timer(loop, 1000, [this] { on_end_of_file_timeout(); })),
      finished_receiving_timer_(
          create_one_shot_timer(loop, 1, [this] { on_finished_receiving_timeout(); })),
      loop_timer_(create_one_shot_timer(loop, 1, [this] { on_loop_timeout(); })),
      turn_timer_(create_one_shot_timer(loop, 0, [this] { line_loop_turn(); })) {
    link_.on_port_opened = [this] { on_port_opened(); };
    link_.on_bytes_arrived = [this] { on_bytes_arrived(); };
    link_.on_cts_changed = [this] { on_cts_changed(); };
}

TransferEngine::~TransferEngine() {
    link_.on_port_opened = nullptr;
    link_.on_bytes_arrived = nullptr;
    link_.on_cts_changed = nullptr;
}

Handshake TransferEngine::mode() const {
    return live_.handshake;
}

bool TransferEngine::xon_mode() const {
    return mode() == Handshake::kXonXoff || mode() == Handshake::kXonXoffEventChar;
}

bool TransferEngine::xon_in_device() const {
    return xon_mode() && link_.flow().xon_xoff_in_device;
}

bool TransferEngine::cts_mode() const {
    return mode() == Handshake::kCts || mode() == Handshake::kCtsXonReceive;
}

void TransferEngine::request_cancel() {
    state_.cancel_requested = true;
    if (line_loop_.running) schedule_turn(0);
}

void TransferEngine::end_exchange() {
    state_.cancel_requested = true;
    if (phase_ == TransferPhase::kMazatrolExchange) phase_ = TransferPhase::kIdle;
}

bool TransferEngine::take_first_data() {
    const bool first = state_.first_data_pending;
    state_.first_data_pending = false;
    return first;
}

OpenPurpose purpose_of_open(const TransferState& state) {
    if (state.send_start_pending) return OpenPurpose::kStartSend;
    if (state.reset_pending) return OpenPurpose::kEndReset;
    if (state.receive_start_pending) return OpenPurpose::kArmReceive;
    return OpenPurpose::kNothing;
}

void TransferEngine::on_port_opened() {
    loss_reported_ = false;
    // An armed send starts, a Reset's reopen is only that, an armed receive gets ready.
    switch (purpose_of_open(state_)) {
        case OpenPurpose::kStartSend: {
            const FlagDuring opening(in_port_opened_);
            send_start();
            break;
        }
        case OpenPurpose::kEndReset:
            state_.reset_pending = false;
            break;
        case OpenPurpose::kArmReceive:
            receive_arming();
            break;
        case OpenPurpose::kNothing:
            break;
    }
}

void TransferEngine::reset() {
    cut_short_receive();
    end_of_file_timer().stop();
    state_.select_start_override = false;
    state_.start_line_override = 0;
    state_.lead_in.clear();
    state_.quiet_receive_end = false;
    state_.cancel_requested = true;
    // An armed send is disarmed: the machine's DC1 or CTS that comes later, in the next
    // Receive, must start nothing. The cancel alone stood only until that Receive.
    state_.waiting_for_xon = false;
    state_.waiting_for_cts = false;
    // Everything but a running line loop ends here; the loop ends at its next turn.
    if (!line_loop_.running) phase_ = TransferPhase::kIdle;
    // A line loop that runs hears of it at its next turn, which comes now.
    if (line_loop_.running) schedule_turn(0);
    journal_cancelled();
    display_.close_settings();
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
    display_.enable_buttons();
}

void TransferEngine::clear() {
    // Kept before the unsaved question, whose No empties the editor.
    cut_short_receive();
    end_of_file_timer().stop();
    state_.sending = false;
    display_.set_editor_editable(true);
    state_.select_start_override = false;
    state_.start_line_override = 0;
    state_.lead_in.clear();
    state_.cancel_requested = true;
    if (line_loop_.running) schedule_turn(0);
    if (!line_loop_.running) phase_ = TransferPhase::kIdle;
    journal_cancelled();
    display_.close_settings();
    finished_receiving_timer().stop();
    switch (keeper_.ask_save_text()) {
        case kAnswerYes:
            keeper_.save();
            break;
        case kAnswerNo:
            keeper_.clear_button();
            if (!link_.port_is_open()) link_.reopen_port();
            link_.report_port_state();
            break;
        default:
            break;
    }
}

void TransferEngine::start_mazatrol_exchange(MazatrolTransfers::Direction direction) {
    // Half a message left from an exchange cut short must not run into the first one of this.
    state_.receive_line.clear();
    state_.first_data_pending = true;
    // Until a file is there to read or write, the control's messages are let go unanswered;
    // it asks again.
    state_.cancel_requested = true;
    if (mazatrol_) mazatrol_->reset_exchange(direction);
}

void TransferEngine::on_loop_timeout() {
    if (state_.sending && !state_.cancel_requested && live_.file_type == FileType::kMazatrol && mazatrol_) {
        mazatrol_->send_step();
    }
}

}  // namespace perfora
