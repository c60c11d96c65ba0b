#pragma once

#include <chrono>
#include <functional>

namespace perfora {

// Keeps the bytes written but not yet on the wire at one or two. A serial driver reports a
// byte written as soon as it has taken it into its queue (the kernel holds hundreds, a USB
// adapter's chip hundreds more), so an XOFF from the machine would stop the feed only after
// all of them had gone out. Writes are therefore paced by the line's own character time: a byte
// is released only when the one before it has had time to leave.
class WirePacer {
  public:
    using Clock = std::chrono::steady_clock;
    using Sleep = std::function<void(Clock::duration)>;

    WirePacer();
    // For tests: a clock and a sleep of their own.
    WirePacer(std::function<Clock::time_point()> now, Sleep sleep);

    // The line's speed: bits per second and bits per character (start, data, parity, stop).
    void configure(int baud_rate, int bits_per_character);
    void reset();

    // Waits until at most `allowance` characters are still on their way.
    void before_write(double allowance = 1);
    void after_write(int bytes);

    Clock::duration character_time() const { return character_time_; }
    // Characters written that the line has not yet had time to send.
    double in_flight() const;

  private:
    static constexpr Clock::duration kWakeUpLatency = std::chrono::microseconds(150);

    std::function<Clock::time_point()> now_;
    Sleep sleep_;
    Sleep spin_;  // what a test's clock does for the awake wait
    Clock::duration character_time_{};
    Clock::time_point line_free_{};
};

// Bits on the wire for one character: a start bit, the data bits, a parity bit unless none,
// and the stop bits. 7E2 is 11, 8N1 is 10.
int bits_per_character(int data_bits, char parity, int stop_bits);

}  // namespace perfora
