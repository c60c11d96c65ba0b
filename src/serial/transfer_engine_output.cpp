// Character output: one line on the wire, byte by byte, under the machine's XON/XOFF or CTS
// handshake and the character delay.
#include "config/machine_format.h"
#include "config/translations.h"
#include "text/control_codes.h"
#include "serial/serial_link.h"
#include "serial/transfer_engine.h"
#include "serial/transfer_host.h"

namespace perfora {
namespace {

// How long a handshake wait sleeps when nothing happens, so a held feed does not spin the
// processor; short against a character time at 19200 baud.
constexpr int kWaitSliceMs = 1;

}  // namespace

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
            host_.show_held_status(std::string{Translations::ui_held_by_machine} + " " +
                                   format_duration(held_status_second_));
        }
    } else if (held_status_second_ >= 0) {
        held_status_second_ = -1;
        host_.show_status(std::string{Translations::ui_sending_data});
    }
    if (progress_.due(now)) host_.show_progress(progress_.text(now));
}

int TransferEngine::wait_for_clearance() {
    bool held = false;
    const auto hold = [&] {
        held = true;
        track_hold(true);
        host_.wait_for_events(kWaitSliceMs);
    };
    for (;;) {
        if (state_.cancel_requested) {
            host_.show_status(std::string{Translations::ui_send_cancelled});
            host_.enable_buttons();
            return kLineSent;
        }
        if (mode() != Handshake::kCts && mode() != Handshake::kCtsXonReceive) break;
        state_.clear_to_send = check_cts();
        if (state_.clear_to_send != state_.last_cts_state) {
            host_.set_xon_indicator(state_.clear_to_send);
        }
        state_.last_cts_state = state_.clear_to_send;
        if (state_.clear_to_send) break;
        hold();
        if (link_.port_lost()) return kLineWriteFailed;
        // The last line goes out even while CTS is held: the driver's own CTS flow holds the
        // bytes back, and a control that drops CTS at the end of its buffer must still get the
        // end of the program.
        if (state_.last_line_reached) break;
    }

    if (mode() == Handshake::kXonXoff || mode() == Handshake::kXonXoffEventChar) check_xon();
    for (;;) {
        if (state_.cancel_requested) {
            host_.show_status(std::string{Translations::ui_send_cancelled});
            host_.enable_buttons();
            return kLineCancelled;
        }
        if (state_.clear_to_send) break;
        if (mode() != Handshake::kXonXoff && mode() != Handshake::kXonXoffEventChar) break;
        hold();
        if (link_.port_lost()) return kLineWriteFailed;
        state_.clear_to_send = check_xon();
    }
    if (held) track_hold(false);
    return kClearToSend;
}

int TransferEngine::punch_line_chars(const std::string& line) {
    const std::string bytes = wire_line(line);
    line_cut_ = true;
    ++state_.lines_output;
    if (state_.lines_output == 2) start_sending();
    if (link_.port_is_sink()) return punch_line_whole(bytes);

    for (const char byte : bytes) {
        // Wait for the line first and look at the machine's handshake last, so that a DC3 is
        // seen as late as possible before the byte goes.
        link_.wait_for_wire();
        for (;;) {
            const int clearance = wait_for_clearance();
            if (clearance != kClearToSend) return clearance;
            host_.process_messages();
            // So does a Reset that the pump just ran: it was pressed before the byte went.
            if (state_.cancel_requested) continue;
            // A DC3 that the pump just handed to the receive handler stops this byte too.
            if ((mode() != Handshake::kXonXoff && mode() != Handshake::kXonXoffEventChar) || state_.clear_to_send) break;
        }
        link_.write_char(byte);
        if (link_.last_write_failed()) return kLineWriteFailed;
        progress_.bytes_written(1, loop_.now_ms());
        char_delay();
    }
    line_cut_ = false;
    return kLineSent;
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
        host_.set_xon_indicator(false);
    } else {
        state_.clear_to_send = true;
        host_.set_xon_indicator(true);
    }
    return state_.clear_to_send;
}

bool TransferEngine::check_cts() {
    return !link_.cts_hold();
}

void TransferEngine::on_cts_changed() {
    if (mode() != Handshake::kCts) return;
    state_.clear_to_send = check_cts();
    host_.set_xon_indicator(state_.clear_to_send);
    if (state_.waiting_for_cts && state_.clear_to_send) {
        state_.waiting_for_cts = false;
        state_.sending = true;
        punch();
    }
}

void TransferEngine::send_xoff() {
    link_.write_char(kDc3);
}

void TransferEngine::start_sending() {
    host_.show_status(std::string{Translations::ui_sending_data});
}

void TransferEngine::char_delay() {
    if (live_.punch_wait > 0) loop_.sleep_ms(live_.punch_wait);
}

}  // namespace perfora
