#pragma once

#include <chrono>
#include <functional>

#include "serial/serial_port.h"

namespace perfora {

// Keeps the bytes written but not yet on the wire to a few. A serial driver reports a byte
// written as soon as it has taken it into its queue (the kernel holds hundreds, a USB adapter's
// chip hundreds more, a device server on the network more again), so an XOFF from the machine
// would stop the feed only after all of them had gone out. Writes are therefore paced by the
// line's own character time.
//
// The schedule runs from the moment the line will be free (the modelled end of the last byte
// on the wire), never from the moment we woke up: a byte whose time has come goes at once, so a
// late wake-up costs the line nothing as long as it is later by less than the bytes in flight
// cover. How many may be in flight (the budget) follows the lateness actually seen: on a quiet
// machine a little over one character, on a busy one up to three. A busy machine thus costs a
// character or two of slip after an XOFF, not a fifth of the line.
//
// Nothing here knows about the device: any port that writes a byte at a time (a serial port, a
// network port to a device server) asks before_write() and reports after_write().
class WirePacer {
  public:
    using Clock = std::chrono::steady_clock;
    using Sleep = std::function<void(Clock::duration)>;

    // The budget's bounds, in characters in flight just after a write.
    static constexpr double kMinBudget = 1.25;
    static constexpr double kMaxBudget = 3.0;

    WirePacer();
    // For tests: a clock and a sleep of their own.
    WirePacer(std::function<Clock::time_point()> now, Sleep sleep);

    // The line's speed: bits per second and bits per character (start, data, parity, stop).
    void configure(int baud_rate, int bits_per_character);
    // The line is empty now (a purge, a new open); what was learnt of the lateness stays.
    void reset();

    // Waits until one more byte keeps the bytes in flight within the budget.
    void before_write();
    // `bytes` were handed to the device just now.
    void after_write(int bytes);

    // When the next byte may go; before_write() waits for this moment.
    Clock::time_point release_time() const;
    // Characters allowed in flight just after a write, between kMinBudget and kMaxBudget.
    double budget() const;

    Clock::duration character_time() const { return character_time_; }
    // Characters written that the line has not yet had time to send.
    double in_flight() const;

  private:
    void wait_for(Clock::time_point release);
    void sleep_until(Clock::time_point deadline);

    std::function<Clock::time_point()> now_;
    Sleep sleep_;  // empty: the real clock, slept on to an absolute deadline
    Clock::duration character_time_{};
    Clock::time_point line_free_{};
    // Set while before_write() slept: the write that follows says how late the wake-up was.
    bool waited_ = false;
    Clock::time_point planned_{};
    double lateness_ns_ = 0;
};

}  // namespace perfora
