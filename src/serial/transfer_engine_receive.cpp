// The receive: programs the machine punches out, line by line into the editor.
#include "text/code_page.h"
#include "config/machine_format.h"
#include "config/message_boxes.h"
#include "config/settings_model.h"
#include "config/translations.h"
#include "text/control_codes.h"
#include "serial/journal_recorder.h"
#include "serial/serial_link.h"
#include "serial/transfer_engine.h"
#include "serial/transfer_host.h"

namespace perfora {
namespace {

constexpr std::size_t kLineLimit = 1000;
// Above this the machine is paused with DC3 while the editor takes the chunk.
constexpr std::size_t kLargeChunk = 4096;
// A flood brings megabytes in one arrival, seconds of work: the front end looks in after every
// this many bytes, so that a Reset (a command's time-out) lands before the rest of it.
constexpr std::size_t kBytesBetweenLooks = 16 * 1024;

std::string trim_controls(const std::string& line) {
    std::size_t begin = 0;
    std::size_t end = line.size();
    while (begin < end && static_cast<unsigned char>(line[begin]) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(line[end - 1]) <= 32)
        --end;
    return line.substr(begin, end - begin);
}

}  // namespace

void TransferEngine::receive() {
    display_.close_settings();
    state_.select_start_override = false;
    if (live_.file_type == FileType::kMazatrol) {
        loop_timer().stop();
        state_.waiting_for_xon = false;
        if (mazatrol_) {
            start_mazatrol_exchange(MazatrolTransfers::Direction::kReceive);
            phase_ = TransferPhase::kMazatrolExchange;
            mazatrol_->start_receive();
        }
        return;
    }
    keeper_.clear_current_file();
    display_.set_editor_editable(false);
    loop_timer().stop();
    state_.quiet_receive_end = false;
    state_.last_line_reached = false;
    state_.xoff_sent = false;
    state_.percent_seen = false;
    state_.first_line = true;
    state_.first_data_pending = true;
    state_.receive_line.clear();

    switch (keeper_.ask_save_text()) {
        case kAnswerCancel:
            return;
        case kAnswerYes:
            keeper_.save();
            return;
        default:
            break;
    }
    keeper_.clear_editor_text();
    display_.show_progress("");
    received_ = ReceiveTotals{};
    if (journal_) journal_->begin(kDirectionReceive);
    received_.open = true;
    phase_ = TransferPhase::kReceiving;
    state_.sending = false;
    state_.reset_pending = false;
    state_.receive_start_pending = true;

    link_.close_port();
    link_.reopen_port();

    state_.cancel_requested = false;
    display_.set_xon_indicator(true);
    display_.disable_buttons();
    if (scripts_) {
        scripts_->clear_script_globals();
        bool filter_loaded = false;
        {
            // What the machine punches while the scripts load (a Script Error box is a loop
            // of its own) waits until it is known whether a filter can take it in.
            const HeldPortEvents held(link_);
            filter_loaded = scripts_->prepare_receive();
            if (!filter_loaded) link_.purge_read();
        }
        if (!filter_loaded) {
            // What the machine punches must not be taken in past a filter that cannot run.
            state_.cancel_requested = true;
            state_.receive_start_pending = false;
            const std::string result{Translations::ui_input_filter_not_loaded};
            display_.set_editor_editable(true);
            display_.show_status(result);
            journal_receive_end(result);
            close_receive();
            display_.enable_buttons();
            return;
        }
    }
    if (state_.receive_start_pending) {
        state_.receive_start_pending = false;
        state_.sending = false;
        display_.show_status(std::string{Translations::ui_waiting_for_data});
        link_.purge_read_write();
        link_.set_dtr(true);
        if (mode() == Handshake::kXonXoffEventChar) {
            link_.set_rts(true);
            link_.set_dtr(true);
        }
        if (mode() == Handshake::kXonXoff) {
            link_.set_flow(FlowSettings{});  // the XON/XOFF mode's line configuration
            link_.set_rts(true);
            link_.set_dtr(true);
        }
    }
    if (settings_.after_receive_timer()) {
        end_of_file_timer().set_interval(live_.auto_receive_seconds * 1000);
    }
}

void TransferEngine::receive_arming() {
    state_.receive_start_pending = false;
    state_.sending = false;
    display_.show_status(std::string{Translations::ui_waiting_for_data});
    link_.set_dtr(true);
    if (mode() == Handshake::kXonXoff) {
        link_.set_rts(true);
        link_.set_dtr(true);
    }
}

void TransferEngine::on_bytes_arrived() {
    if (state_.cancel_requested) {
        link_.purge_read();
        return;
    }
    std::string chunk;
    if (!link_.read_available(chunk)) {
        if (link_.port_lost()) {
            // A running send hears of it from its next write or look at the handshake, and
            // says where it stopped; everything else hears of it here: a receive, a send armed
            // for the machine's start, a Mazatrol exchange that writes only when asked.
            if (line_loop_.running && live_.file_type != FileType::kMazatrol) {
                schedule_turn(0);
            } else if (!loss_reported_) {
                report_lost_port_in_receive();
            }
            return;
        }
        display_.show_status(std::string{Translations::ui_error_reading_buffer});
        chunk.clear();
    } else if (chunk.empty()) {
        return;
    }
    if (!state_.sending) {
        if (received_.bytes == 0) {
            received_.first_ms = loop_.now_ms();
            if (received_.open && live_.file_type != FileType::kMazatrol) {
                keeper_.received_bytes_began();
            }
        }
        received_.bytes += static_cast<std::int64_t>(chunk.size());
        received_.last_ms = loop_.now_ms();
    }
    if (chunk.size() > kLargeChunk && !state_.sending) {
        state_.xoff_sent = true;
        send_xoff();
    }

    const auto end_of_file = [this] {
        end_of_file_timer().stop();
        if (!state_.receive_line.empty()) {
            if (!state_.sending) add_received_line(ansi_to_utf8(state_.receive_line));
            state_.receive_line.clear();
        }
        state_.last_line_reached = true;
        if (!state_.sending) finished_receiving_timer().start();
    };

    std::size_t since_look = 0;
    for (const char byte : chunk) {
        if (++since_look > kBytesBetweenLooks) {
            since_look = 1;
            loop_.look_in();
        }
        if (state_.cancel_requested) return;
        if (live_.file_type == FileType::kMazatrol && (byte == kEtx || byte == kEot)) {
            if (mazatrol_ && mazatrol_->frame_character(byte, state_.receive_line)) break;
            continue;
        }
        switch (byte) {
            case kCr:
            case kNul:
            case kEsc:
            case kEtx:
            case kEot:
                break;
            case kLf:
                if (state_.first_data_pending) {
                    state_.first_data_pending = false;
                    display_.show_status(std::string{Translations::ui_receiving_data});
                }
                if (!state_.sending) add_received_line(ansi_to_utf8(state_.receive_line));
                state_.receive_line.clear();
                break;
            case kDc1:
                if (mode() == Handshake::kCts) return;
                state_.clear_to_send = true;
                // The lamp shows whether the machine lets the feed run, whichever path the DC1
                // took: here during a held send as much as at a remote start.
                display_.set_xon_indicator(true);
                if (state_.waiting_for_xon) {
                    state_.waiting_for_xon = false;
                    punch();
                } else if (phase_ == TransferPhase::kHeld) {
                    schedule_turn(0);  // the feed goes on now, not at the next look
                }
                break;
            case kDc2:
                display_.show_status(std::string{Translations::ui_receiving_data});
                break;
            case kDc3:
                if (mode() == Handshake::kCts) return;
                if (mode() == Handshake::kStartOnXon) break;
                state_.clear_to_send = false;
                display_.set_xon_indicator(false);
                break;
            case kDc4:
                end_of_file();
                break;
            case '%':
                state_.receive_line.push_back(byte);
                if (!state_.percent_seen) {
                    state_.percent_seen = true;
                } else {
                    end_of_file();
                }
                break;
            default:
                if (state_.receive_line.size() < kLineLimit) state_.receive_line.push_back(byte);
                break;
        }
    }
    if (state_.xoff_sent && !state_.sending) {
        state_.xoff_sent = false;
        link_.write_char(kDc1);
    }
}

void TransferEngine::report_lost_port_in_receive() {
    // The device went away (a pulled adapter, a device server's connection that ended): say
    // so, and with a receive under way how far it came. Reset opens the port again.
    std::string text = std::string{Translations::ui_serial_port_lost} + ": Comm " +
                       std::to_string(link_.port_number());
    if (live_.file_type != FileType::kMazatrol && !state_.last_line_reached &&
        received_.bytes > 0) {
        const std::int64_t whole_lines = received_.lines;
        // What arrived is kept, the line cut short too, and marked unsaved: a program cut
        // short must never pass for a whole one, nor be lost with the next load.
        if (!state_.receive_line.empty()) {
            add_received_line(ansi_to_utf8(state_.receive_line));
            state_.receive_line.clear();
        }
        end_of_file_timer().stop();
        if (program_.line_count() >= 1) keeper_.set_text_modified(true);
        received_.lost = true;
        text += " after " + std::to_string(whole_lines) + " lines";
    }
    loss_reported_ = true;
    display_.show_status(text);
    // Dark: nothing lets a feed run on a line that is gone.
    display_.set_xon_indicator(false);
    // The copy first, so that the journal names it.
    if (received_.open && received_.lost && program_.line_count() >= 1) keeper_.keep_received_text();
    journal_receive_end(text);
    // A send armed for the machine's start ends here, with its record: no write of its own
    // will find the loss.
    if (state_.waiting_for_xon || state_.waiting_for_cts) {
        state_.waiting_for_xon = false;
        state_.waiting_for_cts = false;
        journal_send_end(text);
    }
    if (phase_ != TransferPhase::kSending && phase_ != TransferPhase::kHeld) {
        phase_ = TransferPhase::kIdle;
    }
    close_receive();
    link_.close_port();
}

void TransferEngine::add_received_line(const std::string& line) {
    const bool timer = settings_.after_receive_timer();
    if (timer) end_of_file_timer().stop();
    std::string text = line;
    if (scripts_ && scripts_->input_filter_named()) text = scripts_->filter_input_line(text);
    state_.first_line = false;
    if (strip_blank_lines()) {
        const std::string trimmed = trim_controls(text);
        if (!trimmed.empty()) {
            keeper_.add_editor_line(trimmed);
            keeper_.received_line_added(trimmed);
            ++received_.lines;
        }
    } else {
        keeper_.add_editor_line(text);
        keeper_.received_line_added(text);
        ++received_.lines;
    }
    if (timer) end_of_file_timer().start();
}

void TransferEngine::end_receive() {
    display_.set_editor_editable(true);
    state_.last_line_reached = true;
    if (!state_.receive_line.empty()) {
        add_received_line(ansi_to_utf8(state_.receive_line));
        state_.receive_line.clear();
    }
    // Silence ended it: what arrived may be cut short, so it is kept, before the journal
    // records the receive and names the copy.
    if (received_.ended_by_silence && received_.open && program_.line_count() >= 1) {
        keeper_.keep_received_text();
    }
    if (!state_.sending) {
        if (state_.quiet_receive_end) {
            state_.quiet_receive_end = false;
        } else {
            show_finished_receiving();
        }
        journal_receive_end(std::string{Translations::ui_finished_receiving});
        display_.enable_buttons();
    }
    if (state_.sending) finished_sending();
    state_.sending = false;
}

void TransferEngine::show_finished_receiving() {
    display_.set_editor_editable(true);
    display_.show_status(std::string{Translations::ui_finished_receiving});
    display_.show_progress(transfer_totals_text("Received", received_.lines, received_.bytes,
                                             received_.last_ms - received_.first_ms, 0));
    if (program_.line_count() >= 1) keeper_.set_text_modified(true);
}

void TransferEngine::on_end_of_file_timeout() {
    // No end mark came: the silence ended it. Kept as the end of a receive, but said apart,
    // so that a script can tell a program that may be cut short from one that ended itself.
    received_.ended_by_silence = true;
    end_receive();
    close_receive();
}

void TransferEngine::on_finished_receiving_timeout() {
    state_.cancel_requested = true;
    end_receive();
    close_receive();
}

void TransferEngine::close_receive() {
    const bool open = received_.open;
    received_.open = false;
    if (phase_ == TransferPhase::kReceiving) phase_ = TransferPhase::kIdle;
    if (open) keeper_.receive_closed();
}

}  // namespace perfora
