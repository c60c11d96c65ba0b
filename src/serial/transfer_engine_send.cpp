// The drip-feed send: which editor line goes next, the filter stage, the after-file string
// and the end of a send.
#include <algorithm>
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

void TransferEngine::send(SendRequest request) {
    state_.start_line_override = request.start_line;
    state_.lead_in = std::move(request.lead_in);
    end_of_file_timer().stop();
    display_.close_settings();
    display_.show_progress("");
    state_.select_start_override = false;
    network_slip_.reset();
    hint_shown_until_ms_ = -1;

    if (live_.file_type != FileType::kMazatrol) {
        const int lines = program_.line_count();
        if (lines == 0 || (lines == 1 && program_.editor_line(1).empty())) return;
    } else {
        loop_timer().stop();
        state_.cancel_requested = true;
        state_.waiting_for_xon = false;
        start_mazatrol_exchange(MazatrolTransfers::Direction::kSend);
        settings_.set_wait_for_signal(false);
        state_.first_data_pending = true;
        if (!mazatrol_ || !mazatrol_->prepare_send_file()) return;
        keeper_.clear_editor_text();
    }

    display_.set_editor_editable(false);
    state_.quiet_receive_end = true;
    state_.first_line = true;
    state_.last_line_reached = false;
    state_.cancel_requested = false;

    display_.disable_buttons();
    state_.send_start_pending = true;
    phase_ = TransferPhase::kOpeningPort;
    display_.focus_editor();
    state_.waiting_for_xon = false;

    if (scripts_) {
        scripts_->clear_script_globals();
        if (!scripts_->prepare_send()) {
            // The machine must get what the filter makes of the program, or nothing.
            state_.send_start_pending = false;
            phase_ = TransferPhase::kIdle;
            display_.set_editor_editable(true);
            display_.show_status(std::string{Translations::ui_output_filter_not_loaded});
            display_.enable_buttons();
            return;
        }
    }

    // The record starts before the port opens: an open may start the send at once.
    if (journal_) {
        journal_->begin(live_.file_type == FileType::kMazatrol ? kDirectionMazatrolSend
                                                               : kDirectionSend);
    }
    link_.close_port();
    bool opened = false;
    {
        const FlagDuring pressed(in_send_button_);
        opened = link_.reopen_port();
    }
    if (!opened) {
        // The send stays pending and starts at the next open that succeeds; its record stays
        // open with it, so that it holds what then goes out, or the Reset that gave it up.
        link_.report_port_state();
        return;
    }
    if (settings_.wait_for_signal()) enter_wait_for_signal();
    if (live_.file_type == FileType::kMazatrol) {
        display_.disable_buttons();
        display_.show_status(std::string{Translations::ui_waiting_for_remote_start});
        state_.sending = true;
        phase_ = TransferPhase::kMazatrolExchange;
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
    phase_ = TransferPhase::kWaitingForStart;
    display_.show_status(std::string{Translations::ui_waiting_for_remote_start});
}

void TransferEngine::send_start() {
    state_.waiting_for_cts = false;
    state_.send_start_pending = false;
    if (phase_ == TransferPhase::kOpeningPort) phase_ = TransferPhase::kWaitingForStart;
    if (!settings_.select_start() && !state_.select_start_override) display_.set_caret_line(1);
    state_.lines_output = 0;
    const bool wait = settings_.wait_for_signal();

    switch (mode()) {
        case Handshake::kXonXoff: {
            state_.clear_to_send = false;
            display_.set_xon_indicator(false);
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
            display_.set_xon_indicator(!state_.waiting_for_xon);
            break;
        }
        case Handshake::kStartOnXon:
            state_.clear_to_send = true;
            state_.sending = true;
            if (wait) {
                state_.waiting_for_xon = true;
                state_.clear_to_send = false;
                display_.set_xon_indicator(false);
                state_.sending = false;
            } else {
                display_.set_xon_indicator(true);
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
            display_.set_xon_indicator(!state_.waiting_for_cts);
            break;
        }
        default:
            break;  // hand-edited modes start nothing
    }
}

// --- the line loop ------------------------------------------------------------------------

int TransferEngine::start_line_of_next_send() const {
    return (settings_.select_start() || state_.select_start_override) ? program_.caret_line() : 1;
}

void TransferEngine::punch() {
    state_.sending = true;
    int start = start_line_of_next_send();
    // A front end without a caret names the start line itself, beyond the last line too.
    if (state_.start_line_override > 0) start = state_.start_line_override;
    state_.start_line_override = 0;
    std::vector<std::string> lead_in = std::exchange(state_.lead_in, {});
    if (journal_) journal_->set_start_line(start);
    keeper_.send_began(start);
    if (program_.line_count() == 0) {
        finished_sending();
        return;
    }
    progress_.start(program_.line_count(), loop_.now_ms());
    state_.current_line = start;
    last_whole_line_ = start - 1;
    line_cut_ = false;
    line_ends_.clear();

    line_loop_ = LineLoop{};
    line_loop_.running = true;
    line_loop_.step = LineStep::kTakeLine;
    // A restart's set-up block goes out first, line by line under the same filter, handshake
    // and blank-line rule as the program, so the machine cannot tell it from program text.
    line_loop_.lead_in = std::move(lead_in);
    line_loop_.in_lead_in = true;
    // A send the button started at once is what the line is for until the next Receive or
    // Clear: what the machine says after it is chatter, not a program.
    line_loop_.ends_as_output = in_send_button_;
    line_loop_.started_by_reopen = in_port_opened_ && !in_send_button_;
    // Started by the machine's DC1 or CTS, the send keeps the port's events waiting until it
    // ends, as a handler that runs does: its handshake reads the port itself, byte by byte.
    if (link_.in_port_event()) {
        line_loop_.holds_port_events = true;
        link_.hold_port_events(true);
    }
    phase_ = TransferPhase::kSending;
    schedule_turn(0);
}

void TransferEngine::schedule_turn(int after_ms) {
    if (driven_here_) {
        next_turn_ms_ = after_ms;
        return;
    }
    turn_timer_->stop();
    turn_timer_->set_interval(after_ms);
    turn_timer_->start();
}

void TransferEngine::punch_from_script() {
    state_.cancel_requested = false;
    state_.waiting_for_xon = false;
    // The Send that ran the script must not start a second send after it.
    state_.send_start_pending = false;
    state_.clear_to_send = true;
    punch_and_wait();
}

void TransferEngine::finish_send_from_script() {
    finished_sending();
    state_.cancel_requested = true;
}

void TransferEngine::punch_and_wait() {
    punch();
    drive_line_loop();
}

void TransferEngine::drive_line_loop() {
    if (!line_loop_.running || driven_here_ || in_turn_) return;
    turn_timer_->stop();
    driven_here_ = true;
    try {
        while (line_loop_.running) {
            next_turn_ms_ = 0;
            line_loop_turn();
            if (!line_loop_.running) break;
            if (line_loop_.held) {
                loop_.wait_for_events(next_turn_ms_);
            } else {
                if (next_turn_ms_ > 0) loop_.sleep_ms(next_turn_ms_);  // the character delay
                loop_.process_messages();
            }
        }
    } catch (...) {
        driven_here_ = false;
        throw;
    }
    driven_here_ = false;
}

void TransferEngine::line_loop_turn() {
    // A script's poll inside this very turn (a long filter run) lets timers fire: the turn
    // under way goes on by itself and says when the next one is due.
    if (!line_loop_.running || in_turn_) return;
    const FlagDuring turning(in_turn_);
    try {
        run_turn();
    } catch (...) {
        // A filter that failed ends the loop where it stood, as an error ends any handler:
        // the send stays on record with the editor held until Reset, which sends nothing
        // more and runs the filter no more.
        end_line_loop();
        throw;
    }
}

void TransferEngine::run_turn() {
    for (;;) {
        switch (line_loop_.step) {
            case LineStep::kTakeLine: {
                const Taken taken = take_next_line();
                if (taken == Taken::kEnded) return;
                if (taken == Taken::kSkipped) continue;
                line_loop_.step = LineStep::kStartLine;
                // Events run before every line; a dry run's sink takes many lines a turn.
                if (link_.port_is_sink() && ++line_loop_.sink_lines < 1024) continue;
                line_loop_.sink_lines = 0;
                schedule_turn(0);
                return;
            }
            case LineStep::kStartLine: {
                std::string filtered;
                const std::string* text = filter_line(line_loop_.line, filtered);
                if (!text) {
                    state_.first_line = false;
                    finish_program_line();
                    line_loop_.step = LineStep::kTakeLine;
                    continue;
                }
                line_loop_.wire = begin_wire_line(*text);
                line_loop_.next_byte = 0;
                line_loop_.step = LineStep::kWriteBytes;
                continue;
            }
            case LineStep::kWriteBytes: {
                if (line_loop_.next_byte >= line_loop_.wire.size()) {
                    line_cut_ = false;
                    finish_program_line();
                    line_loop_.step = LineStep::kTakeLine;
                    continue;
                }
                const bool sink = link_.port_is_sink();
                const LineResult result =
                    sink ? write_whole_line(line_loop_.wire, line_loop_.held)
                         : write_next_byte(line_loop_.wire, line_loop_.next_byte, line_loop_.held);
                if (result == LineResult::kCancelled) {
                    finish_line_loop(false);
                    return;
                }
                if (result == LineResult::kWriteFailed) {
                    finish_line_loop(true);
                    return;
                }
                if (line_loop_.held) {
                    phase_ = TransferPhase::kHeld;
                    schedule_turn(kHandshakeWaitMs);
                    return;
                }
                phase_ = TransferPhase::kSending;
                if (sink) {
                    line_loop_.next_byte = line_loop_.wire.size();
                    continue;
                }
                // Events run between two bytes; the character delay is the wait for the next.
                schedule_turn(live_.punch_wait > 0 ? live_.punch_wait : 0);
                return;
            }
        }
    }
}

TransferEngine::Taken TransferEngine::take_next_line() {
    LineLoop& loop = line_loop_;
    if (loop.in_lead_in) {
        while (loop.next_lead_in < loop.lead_in.size()) {
            if (state_.cancel_requested) {
                finish_line_loop(false);
                return Taken::kEnded;
            }
            std::string line = utf8_to_ansi(loop.lead_in[loop.next_lead_in++]);
            if (strip_blank_lines() && line.empty()) continue;
            loop.line = std::move(line);
            loop.from_program = false;
            return Taken::kLine;
        }
        loop.in_lead_in = false;
    }
    // One look at the count a line: nothing before the next turn can change it, and a large
    // program's count costs a wait for the next line to be indexed.
    const int line_count = program_.line_count();
    if (state_.current_line > line_count) {
        // An index that stopped at a cut counts fewer lines than the program had.
        if (end_if_program_cut()) return Taken::kEnded;
        const std::string after = settings_.after_string();
        if (!after.empty() && !cts_mode()) {
            link_.write_string(expand_after_string(utf8_to_ansi(after)));
        }
        finish_line_loop(false);
        return Taken::kEnded;
    }
    if (state_.current_line == line_count) state_.last_line_reached = true;
    if (state_.cancel_requested) {
        finish_line_loop(false);
        return Taken::kEnded;
    }
    display_.set_caret_line(state_.current_line);
    progress_.set_total_lines(line_count);
    progress_.line(state_.current_line);
    refresh_progress(loop_.now_ms());
    loop.line = program_.editor_line(state_.current_line);
    if (end_if_program_cut()) return Taken::kEnded;
    utf8_to_ansi_in_place(loop.line);
    loop.from_program = true;
    if (strip_blank_lines() && loop.line.empty()) {
        finish_program_line();
        return Taken::kSkipped;
    }
    return Taken::kLine;
}

bool TransferEngine::end_if_program_cut() {
    const std::string problem = program_.read_problem();
    if (problem.empty()) return false;
    // The lines from the cut on are not the program's (empty, or half a line): none goes, and
    // the stop line is the first line not whole, so Resume can go on once the file is whole.
    end_line_loop();
    end_send(std::string{Translations::ui_file_cut_short} + " " + problem, false, true);
    return true;
}

void TransferEngine::finish_program_line() {
    if (!line_loop_.from_program) return;
    if (!line_cut_) {
        last_whole_line_ = state_.current_line;
        line_ends_.line_ended(state_.current_line, link_.bytes_written());
    }
    line_cut_ = false;
    ++state_.current_line;
}

void TransferEngine::finish_line_loop(bool write_failed) {
    end_line_loop();
    if (write_failed) {
        end_line_loop_on_write_failure();
    } else {
        finished_sending();
    }
    if (reset_after_line_loop_) {
        reset_after_line_loop_ = false;
        reset();
    }
}

void TransferEngine::reset_after_reopen() {
    // A send pending on a port that had failed starts at the reopen of a saved format and
    // runs to its end before the save's reset, as a send that starts at an open always has.
    if (line_loop_.running && line_loop_.started_by_reopen) {
        reset_after_line_loop_ = true;
        return;
    }
    reset();
}

void TransferEngine::end_line_loop() {
    turn_timer_->stop();
    const bool held_events = line_loop_.holds_port_events;
    line_loop_.running = false;
    line_loop_.holds_port_events = false;
    line_loop_.lead_in.clear();
    line_loop_.wire.clear();
    phase_ = TransferPhase::kIdle;
    if (held_events) link_.hold_port_events(false);
}

void TransferEngine::report_send_end(const std::string& result, bool cut_short) {
    if (live_.file_type == FileType::kMazatrol) return;
    // A file cut short counts fewer lines than the program had: its stop line stays all the
    // same.
    if (cut_short || last_whole_line_ < program_.line_count()) {
        keeper_.send_stopped(last_whole_line_ + 1, result);
    } else {
        keeper_.send_completed();
    }
}

void TransferEngine::end_line_loop_on_write_failure() {
    progress_.stop(loop_.now_ms(), false);
    held_status_second_ = -1;
    display_.show_progress(progress_.summary());
    const std::string port = std::to_string(link_.port_number());
    std::string result;
    if (link_.port_lost()) {
        // The device went away (a pulled adapter): say so, and where, so the operator knows
        // where to restart. Reset reopens the port once it is back.
        const Delivery delivery = delivery_at_loss();
        const int cut_line = delivery.first_line_not_whole;
        const bool cut_earlier = cut_line != state_.current_line;
        if (cut_earlier) last_whole_line_ = cut_line - 1;
        result = std::string{Translations::ui_serial_port_lost} + ": Comm " + port + " at line " +
                 std::to_string(cut_line);
        loss_reported_ = true;
        display_.show_status(result);
        display_.set_xon_indicator(false);
        link_.close_port();
        // What never reached the machine is no part of the record's bytes or hash either.
        journal_send_end(result,
                         cut_earlier ? std::optional<std::int64_t>{cut_line} : std::nullopt,
                         delivery.undelivered, delivery.known);
    } else {
        // The double space after the colon is the status as operators and their scripts
        // have always seen it.
        result = std::string{Translations::ui_error_writing_to} + ": " + " Comm " + port;
        display_.show_status(result);
        journal_send_end(result);
    }
    report_send_end(result);
}

TransferEngine::Delivery TransferEngine::delivery_at_loss() const {
    // Bytes still in a driver's or a socket's queue never reached the machine: the lines they
    // belong to go again at Resume.
    Delivery delivery;
    const auto counted = link_.undelivered_at_loss();
    delivery.known = counted.has_value();
    delivery.undelivered = std::clamp<std::int64_t>(counted.value_or(link_.queue_bound()), 0,
                                                    link_.bytes_written());
    delivery.first_line_not_whole = state_.current_line;
    if (delivery.undelivered > 0) {
        const std::int64_t delivered = link_.bytes_written() - delivery.undelivered;
        delivery.first_line_not_whole =
            std::min(state_.current_line,
                     line_ends_.first_ending_beyond(delivered).value_or(state_.current_line));
    }
    return delivery;
}

std::string TransferEngine::begin_wire_line(const std::string& text) {
    line_cut_ = true;
    // The status says "Sending Data" from the second line on: a first line alone (a "%")
    // passes before the operator could read it.
    ++state_.lines_output;
    if (state_.lines_output == 2) start_sending();
    state_.first_line = false;
    return wire_line(text);
}

const std::string* TransferEngine::filter_line(const std::string& line, std::string& filtered) {
    // Only a filter makes another line of it; without one the line goes as it is, uncopied.
    // Whether it ran is taken before it runs: a failing filter may turn itself off.
    const bool filter =
        !state_.output_filter_suppressed && scripts_ && scripts_->output_filter_named();
    if (!filter) return &line;
    filtered = scripts_->filter_output_line(line);
    if (strip_blank_lines() && filtered.empty()) return nullptr;
    return &filtered;
}

LineResult TransferEngine::punch_line_now(const std::string& line, bool through_filter) {
    std::string filtered;
    state_.output_filter_suppressed = !through_filter;
    const std::string* text = filter_line(line, filtered);
    state_.output_filter_suppressed = false;
    if (!text) {
        state_.first_line = false;
        return LineResult::kSent;
    }
    const std::string wire = begin_wire_line(*text);
    bool held = false;
    std::size_t next = 0;
    while (next < wire.size()) {
        const LineResult result = link_.port_is_sink() ? write_whole_line(wire, held)
                                                       : write_next_byte(wire, next, held);
        if (result != LineResult::kSent) return result;
        if (link_.port_is_sink() && !held) break;
        if (held) {
            loop_.wait_for_events(kHandshakeWaitMs);
        } else {
            if (live_.punch_wait > 0) loop_.sleep_ms(live_.punch_wait);
            loop_.process_messages();
        }
    }
    line_cut_ = false;
    return LineResult::kSent;
}

void TransferEngine::finished_sending() {
    const bool cancelled = state_.cancel_requested;
    end_send(std::string{cancelled ? Translations::ui_send_cancelled
                                   : Translations::ui_finished_sending},
             !cancelled);
}

void TransferEngine::end_send(const std::string& result, bool completed, bool cut_short) {
    state_.sending = false;
    display_.set_editor_editable(true);
    const bool line_loop_ran = progress_.active();
    if (line_loop_ran) {
        progress_.stop(loop_.now_ms(), completed);
        display_.show_progress(progress_.summary());
    }
    held_status_second_ = -1;
    display_.show_status(result);
    if (line_loop_ran) report_send_end(result, cut_short);
    journal_send_end(result);
    display_.enable_buttons();
    state_.select_start_override = false;
    if (line_loop_.ends_as_output && !line_loop_.running) {
        line_loop_.ends_as_output = false;
        state_.sending = true;
    }
}

}  // namespace perfora
