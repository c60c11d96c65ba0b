// Character output: one line on the wire, byte by byte, under the machine's XON/XOFF or CTS
// handshake and the character delay.
#include "config/machine_format.h"
#include "config/translations.h"
#include "text/control_codes.h"
#include "serial/serial_link.h"
#include "serial/transfer_engine.h"
#include "serial/transfer_host.h"

namespace perfora {

std::string wire_line(const std::string& line) {
    // Room for the line end and a leader at once: one allocation a line.
    std::string out;
    out.reserve(line.size() + 2 + 8);
    out = line;
    const std::size_t dollar = out.find('$');
    const std::size_t percent = out.find('%');
    // Some controls take a "$" before the "%" as the start of a parameter block and need the
    // leader of NULs in front of the program start.
    if (dollar != std::string::npos && percent != std::string::npos && dollar < percent) {
        out.insert(percent, std::string(8, kNul));
    }
    out += "\r\n";
    return out;
}

void TransferEngine::track_hold(bool held) {
    const std::int64_t now = loop_.now_ms();
    progress_.hold(held, now);
    if (held) {
        // A hold long enough to matter goes on the big status line, with its time, so it can
        // be read from across the shop; the machine's ordinary short stops do not flicker it.
        const std::int64_t held_ms = progress_.held_for_ms(now);
        if (held_ms >= SendProgress::kHoldShownAfterMs && held_ms / 1000 != held_status_second_) {
            held_status_second_ = held_ms / 1000;
            display_.show_held_status(std::string{Translations::ui_held_by_machine} + " " +
                                   format_duration(held_status_second_));
        }
    } else if (held_status_second_ >= 0) {
        held_status_second_ = -1;
        display_.show_status(std::string{Translations::ui_sending_data});
    }
    if (progress_.due(now)) display_.show_progress(progress_.text(now));
}

void TransferEngine::set_paused(bool paused) {
    if (paused_ == paused) return;
    paused_ = paused;
    // Released: the send goes on now rather than at its next look.
    if (!paused_ && phase_ == TransferPhase::kHeld && line_loop_.running) schedule_turn(0);
}

TransferEngine::Clearance TransferEngine::check_clearance() {
    if (state_.cancel_requested) {
        display_.show_status(std::string{Translations::ui_send_cancelled});
        display_.enable_buttons();
        return Clearance::kCancelled;
    }
    if (paused_) {
        // The machine's handshake is still read, so that a DC3 that came meanwhile holds the
        // send on after the pause.
        if (xon_mode()) check_xon();
        return Clearance::kHeld;
    }
    if (cts_mode()) {
        state_.clear_to_send = check_cts();
        if (state_.clear_to_send != state_.last_cts_state) {
            display_.set_xon_indicator(state_.clear_to_send);
        }
        state_.last_cts_state = state_.clear_to_send;
        if (!state_.clear_to_send) {
            // The last line goes out even while CTS is held, after one wait: the driver's own
            // CTS flow holds the bytes back, and a control that drops CTS at the end of its
            // buffer must still get the end of the program.
            if (!(state_.last_line_reached && line_loop_.cts_waited)) {
                track_hold(true);
                if (link_.port_lost()) return Clearance::kPortLost;
                line_loop_.cts_waited = true;
                return Clearance::kHeld;
            }
        }
        line_loop_.cts_waited = false;
    }
    if (xon_mode()) {
        // Read last, right before the byte goes, so that a DC3 is seen as late as possible.
        if (!check_xon()) {
            track_hold(true);
            if (link_.port_lost()) return Clearance::kPortLost;
            return Clearance::kHeld;
        }
    }
    return Clearance::kClear;
}

std::optional<LineResult> TransferEngine::look_before_write(bool& held) {
    // Wait for the line first and look at the machine's handshake last, so that a DC3 is
    // seen as late as possible before the byte goes.
    link_.wait_for_wire();
    switch (check_clearance()) {
        case Clearance::kCancelled:
            return LineResult::kCancelled;
        case Clearance::kPortLost:
            return LineResult::kWriteFailed;
        case Clearance::kHeld:
            held = true;
            return LineResult::kSent;
        case Clearance::kClear:
            break;
    }
    if (held) {
        held = false;
        track_hold(false);
    }
    return std::nullopt;
}

LineResult TransferEngine::write_next_byte(const std::string& wire, std::size_t& next,
                                           bool& held) {
    if (const auto stopped = look_before_write(held)) return *stopped;
    link_.write_char(wire[next]);
    if (link_.last_write_failed()) return LineResult::kWriteFailed;
    ++next;
    progress_.bytes_written(1, loop_.now_ms());
    return LineResult::kSent;
}

bool TransferEngine::check_xon() {
    if (mode() == Handshake::kCts || state_.cancel_requested) return state_.clear_to_send;
    std::string input;
    link_.read_available(input);
    // Read after the read: a port may hand its bytes to the receive handler on the way, and
    // what that handler saw of DC1 and DC3 counts.
    if (input.empty()) return state_.clear_to_send;
    const std::size_t last_dc1 = input.rfind(kDc1);
    const std::size_t last_dc3 = input.rfind(kDc3);
    if (last_dc1 == std::string::npos && last_dc3 == std::string::npos) {
        return state_.clear_to_send;
    }
    if (last_dc1 == std::string::npos || (last_dc3 != std::string::npos && last_dc1 < last_dc3)) {
        state_.clear_to_send = false;
        display_.set_xon_indicator(false);
    } else {
        state_.clear_to_send = true;
        display_.set_xon_indicator(true);
    }
    return state_.clear_to_send;
}

bool TransferEngine::check_cts() {
    return !link_.cts_hold();
}

void TransferEngine::on_cts_changed() {
    if (mode() != Handshake::kCts) return;
    state_.clear_to_send = check_cts();
    display_.set_xon_indicator(state_.clear_to_send);
    if (state_.waiting_for_cts && state_.clear_to_send) {
        state_.waiting_for_cts = false;
        state_.sending = true;
        punch();
    } else if (state_.clear_to_send && phase_ == TransferPhase::kHeld) {
        schedule_turn(0);  // the feed goes on now, not at the held loop's next look
    }
}

void TransferEngine::send_xoff() {
    link_.write_char(kDc3);
}

void TransferEngine::start_sending() {
    display_.show_status(std::string{Translations::ui_sending_data});
}


}  // namespace perfora
