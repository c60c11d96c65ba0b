#include "machine-emulator/machine.h"

#include <algorithm>

namespace perfora::machine {

namespace {

// An empty value means that nothing is due, so the other one wins; std::optional's own ordering
// would put the empty one first.
std::optional<Timestamp> earliest(std::optional<Timestamp> a, std::optional<Timestamp> b) {
    if (!a) return b;
    if (!b) return a;
    return std::min(*a, *b);
}

}  // namespace

Machine::Machine(const MachineSettings& settings)
    : settings_(settings),
      in_(settings.character_time),
      out_(settings.character_time),
      buffer_(settings.buffer),
      request_at_(settings.request_at) {
    if (settings.uart_fifo > 0) {
        uart_.emplace(settings.character_time, settings.uart_fifo);
        // Slip is what starts on the wire after the XOFF has come in, not what the emulator
        // happened to read late.
        meter_.count_slip_at_wire(settings.character_time);
    }
}

void Machine::read(std::string_view bytes, Timestamp at) {
    if (uart_) {
        uart_->read(bytes, at);
    } else {
        in_.read(bytes, at);
    }
}

std::optional<Timestamp> Machine::next_arrival() const {
    return uart_ ? uart_->next_event() : in_.next_arrival();
}

void Machine::send_control(unsigned char byte, Timestamp at) {
    out_.queue_control(byte, at);
    // An operator's DC3 holds the feed until the operator's DC1, as a control in feed hold
    // does: the buffer running low meanwhile asks for nothing.
    if (byte == kDc3) held_by_operator_ = true;
    // The terminal goes on at this DC1 whatever the buffer thinks, so the buffer has to be free
    // to stop it again.
    if (byte == kDc1) {
        held_by_operator_ = false;
        buffer_.released();
    }
}

bool Machine::start_punch(std::string bytes, PunchPacing pacing, Timestamp start) {
    // A Mazatrol exchange owns the machine's output.
    if (punching() || mazatrol_) return false;
    begin_punch(std::move(bytes), pacing, start);
    return true;
}

// Does not ask who owns the output, so the Mazatrol exchange can send its own messages through
// here while start_punch() turns others away. Callers make sure that no punch is running, because
// this replaces the previous one.
void Machine::begin_punch(std::string bytes, PunchPacing pacing, Timestamp start) {
    punch_.emplace(std::move(bytes), pacing, start);
    // An empty program is punched the moment it starts.
    if (punch_->finished()) {
        ++punches_completed_;
        last_activity_ = start;
    }
}

bool Machine::start_mazatrol(MazatrolMode mode, std::string_view program, Timestamp start) {
    if (punching() || mazatrol_) return false;
    mazatrol_.emplace(mode, program);
    // The lambda looks up on_block_ when a block comes, so the listener may be set after the
    // exchange has started. It captures this, so the machine must stay at its address from here
    // on.
    mazatrol_->set_block_listener([this](std::string_view block) {
        if (on_block_) on_block_(block);
    });
    pump_mazatrol(start);
    return true;
}

// One message at a time: while a punch runs, the next message stays in the session. depart() calls
// here again when the punch has finished, and arrivals and deadlines do so whenever the session
// may have something new to say.
void Machine::pump_mazatrol(Timestamp at) {
    if (!mazatrol_ || punching() || !mazatrol_->has_outgoing()) return;
    begin_punch(mazatrol_->take_outgoing(), PunchPacing{}, at);
}

std::optional<Timestamp> Machine::next_departure() const {
    std::optional<Timestamp> ready = out_.control_ready();
    if (punch_) ready = earliest(ready, punch_->ready_at());
    if (!ready) return std::nullopt;
    // A byte ready at 5 ms on a line that is busy until 7 ms leaves at 7 ms.
    return std::max(*ready, out_.free_at());
}

// Each source of events named here needs its branch in run_until(). A moment that no branch there
// matches would keep that loop turning without progress.
std::optional<Timestamp> Machine::next_event() const {
    std::optional<Timestamp> next = next_arrival();
    if (!delivering_.empty()) next = earliest(next, delivering_.front().at);
    next = earliest(next, buffer_.next_xon());
    next = earliest(next, request_at_);
    if (mazatrol_) next = earliest(next, mazatrol_->next_deadline());
    return earliest(next, next_departure());
}

void Machine::run_until(Timestamp now, std::string& sent) {
    for (;;) {
        // On a tie the line's input comes first: a DC3 from the terminal that arrives at the
        // very moment the punch could send stops the punch.
        const std::optional<Timestamp> arrival = next_arrival();
        const std::optional<Timestamp> xon = buffer_.next_xon();
        const std::optional<Timestamp> departure = next_departure();
        const std::optional<Timestamp> deadline =
            mazatrol_ ? mazatrol_->next_deadline() : std::nullopt;
        // All moments are computed afresh on each turn, because the event just handled may have
        // moved any of them. From here on next holds a value, so a source with nothing due cannot
        // compare equal to it.
        const std::optional<Timestamp> next = next_event();
        if (!next || *next > now) return;
        if (!delivering_.empty() && delivering_.front().at == *next) {
            sent.push_back(static_cast<char>(delivering_.front().byte));
            delivering_.pop_front();
        } else if (arrival == next) {
            arrive(*next);
        } else if (xon == next) {
            // Draining goes before a departure at the same moment, so an XON it queues can still
            // leave ahead of the punch's next byte.
            drain(*next);
        } else if (request_at_ == next) {
            out_.queue_control(kDc1, *next);
            request_at_.reset();
        } else if (deadline == next) {
            mazatrol_->run_until(*next);
            pump_mazatrol(*next);
        } else if (departure == next) {
            depart(*next, sent);
        }
    }
}

void Machine::drain(Timestamp at) {
    if (buffer_.drain(at) == ReceiveBuffer::Signal::xon && !held_by_operator_)
        out_.queue_control(kDc1, at);
}

void Machine::arrive(Timestamp at) {
    if (!uart_) {
        take_in(in_.pop());
    } else if (const auto arrived = uart_->step(at)) {
        take_in(*arrived);
    }
}

// The log, the meter and the listener get each byte first, including those that the branches below
// keep from the buffer: Mazatrol data and the terminal's own handshake.
void Machine::take_in(const ArrivedByte& arrived) {
    const Timestamp at = arrived.at;
    last_activity_ = at;
    log_.add(arrived.byte, at);
    meter_.arrived(at);
    if (on_arrival_) on_arrival_(arrived);

    if (mazatrol_) {
        kept_.add(arrived.byte);
        mazatrol_->arrived(arrived.byte, at);
        pump_mazatrol(at);
        return;
    }
    // With XON/XOFF on, DC1 and DC3 from the terminal are its handshake for the punch and
    // never reach the control's buffer.
    if (settings_.buffer.handshake && (arrived.byte == kDc3 || arrived.byte == kDc1)) {
        if (punch_) {
            if (arrived.byte == kDc3) {
                punch_->hold();
            } else {
                punch_->release(at);
            }
        }
        return;
    }
    // Brings the buffer up to this moment before the byte goes in, so that room freed since the
    // last event counts for it.
    drain(at);
    const std::uint64_t overruns_before = buffer_.overruns();
    if (buffer_.arrive(at) == ReceiveBuffer::Signal::xoff) out_.queue_control(kDc3, at);
    // A byte that raised the overrun count was lost, so it stays out of the kept data although the
    // log has it.
    if (buffer_.overruns() == overruns_before) kept_.add(arrived.byte);
}

void Machine::depart(Timestamp at, std::string& sent) {
    unsigned char byte;
    const std::optional<Timestamp> control = out_.control_ready();
    // A control character that is due goes ahead of the punch. Since run_until() calls this only
    // when a departure is due, the other case means that the punch has a byte ready.
    if (control && *control <= at) {
        byte = out_.pop_control();
        meter_.sent(byte, at);
        if (uart_ && (byte == kDc3 || byte == kDc1)) {
            // The terminal's driver acts once the character has come in completely.
            const Timestamp seen = at + out_.character_time();
            if (byte == kDc3) {
                if (settings_.uart_driver_stops) uart_->stop_at(seen);
                // The count is taken for the moment the DC3 leaves, not for the later moment the
                // terminal sees it, and also when the driver does not stop.
                queued_at_xoffs_.push_back(uart_->queued_at(at));
            } else if (settings_.uart_driver_stops) {
                uart_->go_at(seen);
            }
        }
    } else {
        byte = punch_->take(at, out_.character_time());
        ++bytes_punched_;
        if (punch_->finished()) {
            ++punches_completed_;
            if (mazatrol_) {
                // The last byte is on the line for one more character time.
                mazatrol_->message_left(at + out_.character_time());
                pump_mazatrol(at);
            }
        }
    }
    // Marks the line as taken from this moment; next_departure() holds the next byte back until it
    // is free.
    out_.started(at);
    last_activity_ = at;
    if (uart_) {
        delivering_.push_back({at + out_.character_time(), byte});
    } else {
        sent.push_back(static_cast<char>(byte));
    }
}

// Bytes still in the receive buffer do not count as activity, unless they keep the line held.
bool Machine::quiet() const {
    return in_.empty() && (!uart_ || uart_->empty()) && delivering_.empty() &&
           !out_.control_pending() &&
           !punching() && !request_at_ && !meter_.holding() && (!mazatrol_ || mazatrol_->done());
}

Report Machine::report() const {
    // The log and the meter supply the base of the report; the fields below come from parts that
    // make_report() is not given.
    Report report = make_report(log_, meter_, settings_.character_time);
    report.overruns = buffer_.overruns();
    report.kept_bytes = kept_.bytes();
    report.kept_sha256 = kept_.sha256();
    report.uart_fifo = settings_.uart_fifo;
    report.queued_at_xoffs = queued_at_xoffs_;
    report.bytes_punched = bytes_punched_;
    if (mazatrol_) report.mazatrol = mazatrol_->report();
    return report;
}

}  // namespace perfora::machine
