/*
 * Models a buffer that fills byte by byte and empties at a steady rate, computed from timestamps
 * instead of a running timer. arrive() and drain() first bring the level up to the given moment,
 * then compare it with a mark. next_xon() turns the same arithmetic round to say when drain() is
 * worth calling.
 */
#include "machine-emulator/receive_buffer.h"

#include <cmath>

namespace perfora::machine {

std::uint64_t ReceiveBuffer::executable_by(Timestamp t) const {
    // A moment before the run would give a negative count, which cannot be cast to an unsigned
    // one.
    if (t <= run_start_) return 0;
    const long double seconds = static_cast<long double>((t - run_start_).count()) / 1e9L;
    return static_cast<std::uint64_t>(std::floor(seconds * settings_.consume_cps));
}

Timestamp ReceiveBuffer::time_of_execution(std::uint64_t count) const {
    const long double ns = std::ceil(static_cast<long double>(count) * 1e9L /
                                     static_cast<long double>(settings_.consume_cps));
    Timestamp t = run_start_ + Duration(static_cast<Duration::rep>(ns));
    // The rounding of the two directions must agree, or the main loop wakes a hair early and
    // finds nothing to do.
    while (executable_by(t) < count)
        t += Duration(1);
    return t;
}

// Counts from the start of the run and subtracts what is already done, so fractions of a byte are
// not lost between calls. At 960 characters a second, calls 0.5 ms apart would each round down to
// nothing on their own.
void ReceiveBuffer::execute_until(Timestamp now) {
    if (now > seen_) seen_ = now;
    if (settings_.consume_cps > 0 && level_ > 0) {
        const std::uint64_t by_now = executable_by(now);
        const std::uint64_t done = by_now > run_executed_ ? by_now - run_executed_ : 0;
        if (done >= level_) {
            level_ = 0;
            run_executed_ = 0;
        } else {
            level_ -= static_cast<std::size_t>(done);
            run_executed_ += done;
        }
    }
}

ReceiveBuffer::Signal ReceiveBuffer::drain(Timestamp now) {
    execute_until(now);
    if (stopped_ && level_ < settings_.xon_at) {
        stopped_ = false;
        return Signal::xon;
    }
    return Signal::none;
}

ReceiveBuffer::Signal ReceiveBuffer::arrive(Timestamp at) {
    // A control without a rate executes the byte as it comes in.
    if (settings_.consume_cps <= 0) return Signal::none;
    execute_until(at);
    if (level_ >= settings_.capacity) {
        ++overruns_;
        return Signal::none;
    }
    // A new run starts with this byte, so time spent empty earns no execution in advance.
    if (level_ == 0) {
        run_start_ = at;
        run_executed_ = 0;
    }
    ++level_;
    if (settings_.handshake && !stopped_ && level_ > settings_.xoff_at) {
        stopped_ = true;
        return Signal::xoff;
    }
    return Signal::none;
}

std::optional<Timestamp> ReceiveBuffer::next_xon() const {
    if (!stopped_ || settings_.consume_cps <= 0) return std::nullopt;
    if (level_ < settings_.xon_at) return seen_;
    // One more than the difference, because the level must fall below the mark: from 193 with the
    // mark at 64, 130 bytes leave 63.
    const std::uint64_t needed = level_ - settings_.xon_at + 1;
    return time_of_execution(run_executed_ + needed);
}

}  // namespace perfora::machine
