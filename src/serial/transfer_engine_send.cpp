// The drip-feed send: which editor line goes next, the filter stage, the after-file string
// and the end of a send.
#include <charconv>
#include <utility>

#include "text/code_page.h"
#include "config/machine_format.h"
#include "config/settings_model.h"
#include "config/translations.h"
#include "serial/journal_recorder.h"
#include "serial/serial_link.h"
#include "serial/transfer_engine.h"
#include "serial/transfer_host.h"

namespace perfora {

bool TransferEngine::strip_blank_lines() const {
    return settings_.strip_blank_lines();
}

std::string expand_after_string(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '<') {
            const std::size_t close = text.find('>', i + 1);
            if (close != std::string_view::npos) {
                const std::string_view number = text.substr(i + 1, close - i - 1);
                int value = 0;
                const auto [end, ec] =
                    std::from_chars(number.data(), number.data() + number.size(), value, 10);
                if (!number.empty() && ec == std::errc{} && end == number.data() + number.size()) {
                    out.push_back(static_cast<char>(value & 0xFF));
                    i = close + 1;
                    continue;
                }
            }
        }
        out.push_back(text[i]);
        ++i;
    }
    return out;
}

void TransferEngine::send() {
    end_of_file_timer().stop();
    host_.close_settings();
    host_.show_progress("");
    state_.select_start_override = false;

    if (live_.file_type != FileType::kMazatrol) {
        const int lines = host_.line_count();
        if (lines == 0 || (lines == 1 && host_.editor_line(1).empty())) return;
    } else {
        loop_timer().stop();
        state_.cancel_requested = true;
        state_.mazatrol_reply.clear();
        state_.waiting_for_xon = false;
        if (mazatrol_) mazatrol_->reset_exchange();
        settings_.set_wait_for_signal(false);
        state_.mazatrol_direction = 2;
        state_.first_data_pending = true;
        if (!mazatrol_ || !mazatrol_->prepare_send_file()) return;
        host_.clear_editor_text();
    }

    host_.set_editor_editable(false);
    state_.quiet_receive_end = true;
    state_.first_line = true;
    state_.last_line_reached = false;
    state_.cancel_requested = false;

    host_.disable_buttons();
    state_.send_start_pending = true;
    host_.focus_editor();
    state_.waiting_for_xon = false;

    if (scripts_) {
        scripts_->clear_script_globals();
        scripts_->prepare_send();
    }

    // The record starts before the port opens: an open may start the send at once.
    if (journal_) {
        journal_->begin(live_.file_type == FileType::kMazatrol ? kDirectionMazatrolSend
                                                               : kDirectionSend);
    }
    link_.close_port();
    if (!link_.reopen_port()) {
        // The send stays pending and starts at the next open that succeeds; its record stays
        // open with it, so that it holds what then goes out, or the Reset that gave it up.
        link_.report_port_state();
        return;
    }
    if (settings_.wait_for_signal()) enter_wait_for_signal();
    if (live_.file_type == FileType::kMazatrol) {
        host_.disable_buttons();
        host_.show_status(std::string{Translations::ui_waiting_for_remote_start});
        state_.sending = true;
        return;
    }
    state_.sending = true;
}

void TransferEngine::enter_wait_for_signal() {
    if (mode() == Handshake::kCts) {
        state_.clear_to_send = false;
        state_.waiting_for_xon = false;
        state_.sending = false;
        state_.waiting_for_cts = true;
    } else {
        state_.waiting_for_cts = false;
        state_.sending = false;
        state_.waiting_for_xon = true;
    }
    host_.show_status(std::string{Translations::ui_waiting_for_remote_start});
}

void TransferEngine::send_start() {
    state_.waiting_for_cts = false;
    state_.send_start_pending = false;
    if (!settings_.select_start() && !state_.select_start_override) host_.set_caret_line(1);
    state_.lines_output = 0;
    const bool wait = settings_.wait_for_signal();

    switch (mode()) {
        case Handshake::kXonXoff: {
            state_.clear_to_send = false;
            host_.set_xon_indicator(false);
            state_.sending = false;
            link_.set_rts(true);
            link_.set_dtr(true);
            // The driver's own XON/XOFF stays off: applying the flow again makes sure of it.
            link_.set_flow(link_.flow());
            if (wait) {
                state_.waiting_for_xon = true;
            } else {
                state_.clear_to_send = true;
                state_.sending = true;
                state_.waiting_for_xon = false;
                punch();
            }
            host_.set_xon_indicator(!state_.waiting_for_xon);
            break;
        }
        case Handshake::kStartOnXon:
            state_.clear_to_send = true;
            state_.sending = true;
            if (wait) {
                state_.waiting_for_xon = true;
                state_.clear_to_send = false;
                host_.set_xon_indicator(false);
                state_.sending = false;
            } else {
                host_.set_xon_indicator(true);
                punch();
            }
            break;
        case Handshake::kCts: {
            state_.clear_to_send = true;
            state_.waiting_for_xon = false;
            state_.sending = false;
            link_.set_flow(rts_cts_flow());
            link_.set_dtr(true);
            state_.waiting_for_cts = wait;
            if (!state_.waiting_for_cts) {
                state_.sending = true;
                punch();
            }
            host_.set_xon_indicator(!state_.waiting_for_cts);
            break;
        }
        default:
            break;  // hand-edited modes start nothing
    }
}

void TransferEngine::punch() {
    state_.sending = true;
    int start =
        (settings_.select_start() || state_.select_start_override) ? host_.caret_line() : 1;
    // A front end without a caret names the start line itself, beyond the last line too.
    if (state_.start_line_override > 0) start = state_.start_line_override;
    state_.start_line_override = 0;
    const std::vector<std::string> lead_in = std::exchange(state_.lead_in, {});
    if (journal_) journal_->set_start_line(start);
    if (host_.line_count() == 0) {
        finished_sending();
        return;
    }
    progress_.start(host_.line_count(), loop_.now_ms());
    state_.current_line = start;
    last_whole_line_ = start - 1;
    // A restart's set-up block goes out first, line by line under the same filter, handshake
    // and blank-line rule as the program, so the machine cannot tell it from program text.
    for (const std::string& text : lead_in) {
        if (state_.cancel_requested) {
            finished_sending();
            return;
        }
        const std::string line = utf8_to_ansi(text);
        if (strip_blank_lines() && line.empty()) continue;
        host_.process_messages();
        const int result = punch_line_main(line);
        if (result == kLineCancelled) {
            finished_sending();
            return;
        }
        if (result == kLineWriteFailed) {
            end_line_loop_on_write_failure();
            return;
        }
    }
    for (;;) {
        // One look at the count a line: nothing before the pump below can change it, and a
        // large program's count costs a wait for the next line to be indexed.
        const int line_count = host_.line_count();
        if (state_.current_line > line_count) break;
        if (state_.current_line == line_count) state_.last_line_reached = true;
        if (state_.cancel_requested) {
            finished_sending();
            return;
        }
        host_.set_caret_line(state_.current_line);
        progress_.set_total_lines(line_count);
        progress_.line(state_.current_line);
        if (progress_.due(loop_.now_ms())) host_.show_progress(progress_.text(loop_.now_ms()));
        std::string line = host_.editor_line(state_.current_line);
        utf8_to_ansi_in_place(line);
        if (!(strip_blank_lines() && line.empty())) {
            host_.process_messages();
            const int result = punch_line_main(line);
            if (result == kLineCancelled) {
                finished_sending();
                return;
            }
            if (result == kLineWriteFailed) {
                end_line_loop_on_write_failure();
                return;
            }
        }
        // A cancel in a CTS wait gives the line up part-way and still reports it sent.
        if (!line_cut_) last_whole_line_ = state_.current_line;
        line_cut_ = false;
        ++state_.current_line;
    }

    const std::string after = settings_.after_string();
    if (!after.empty() && mode() != Handshake::kCts && mode() != Handshake::kCtsXonReceive) {
        link_.write_string(expand_after_string(utf8_to_ansi(after)));
    }
    finished_sending();
}

void TransferEngine::report_send_end(const std::string& result) {
    if (live_.file_type == FileType::kMazatrol) return;
    if (last_whole_line_ < host_.line_count()) {
        host_.send_stopped(last_whole_line_ + 1, result);
    } else {
        host_.send_completed();
    }
}

void TransferEngine::end_line_loop_on_write_failure() {
    progress_.stop(loop_.now_ms(), false);
    held_status_second_ = -1;
    host_.show_progress(progress_.summary());
    const std::string port = std::to_string(link_.port_number());
    std::string result;
    if (link_.port_lost()) {
        // The device went away (a pulled adapter): say so, and where, so the operator knows
        // where to restart. Reset reopens the port once it is back.
        result = std::string{Translations::ui_serial_port_lost} + ": Comm " + port + " at line " +
                 std::to_string(state_.current_line);
        host_.show_status(result);
        link_.close_port();
        journal_send_end(result);
    } else {
        result = std::string{Translations::ui_error_writing_to} + ": " + " Comm " + port;
        host_.show_status(result);
        journal_send_end(result);
    }
    report_send_end(result);
}

int TransferEngine::punch_line_main(const std::string& line) {
    // Only a filter makes another line of it; without one the line goes as it is, uncopied.
    // Whether it ran is taken before it runs: a failing filter may turn itself off.
    const bool filter =
        !state_.output_filter_suppressed && scripts_ && scripts_->output_filter_named();
    std::string filtered;
    if (filter) {
        filtered = scripts_->filter_output_line(line);
        if (strip_blank_lines() && filtered.empty()) {
            state_.first_line = false;
            return kLineSent;
        }
    }
    const int result = punch_line_chars(filter ? filtered : line);
    state_.first_line = false;
    return result;
}

void TransferEngine::finished_sending() {
    state_.sending = false;
    host_.set_editor_editable(true);
    const bool line_loop_ran = progress_.active();
    if (line_loop_ran) {
        progress_.stop(loop_.now_ms(), !state_.cancel_requested);
        host_.show_progress(progress_.summary());
    }
    held_status_second_ = -1;
    const std::string result{state_.cancel_requested ? Translations::ui_send_cancelled
                                                     : Translations::ui_finished_sending};
    host_.show_status(result);
    if (line_loop_ran) report_send_end(result);
    journal_send_end(result);
    host_.enable_buttons();
    state_.select_start_override = false;
}

}  // namespace perfora
