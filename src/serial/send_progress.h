#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace perfora {

// How far a send has got, for the operator: line n of N, percent, the rate achieved and the
// time left, and once it is over the totals. The send loop reports lines, bytes and holds; the
// display is refreshed a few times a second at most.
//
// The rate is what the machine actually took over the last minutes, holds included: on a
// control that executes slower than the line runs, the holds set the pace, and a rate counted
// between holds promised hours that were not there.
class SendProgress {
  public:
    static constexpr std::int64_t kRefreshMs = 250;
    static constexpr std::int64_t kRateWindowMs = 120'000;
    // Shorter holds are the machine's ordinary flow control; a hold this long is worth the
    // big status line.
    static constexpr std::int64_t kHoldShownAfterMs = 1000;

    void start(std::int64_t total_lines, std::int64_t now_ms);
    // Freezes the totals at the end of the send; `completed` when the last line went out whole.
    void stop(std::int64_t now_ms, bool completed);
    bool active() const { return active_; }

    void line(std::int64_t current_line);
    // The program's line count as it is now known: a large program's grows while it is sent.
    void set_total_lines(std::int64_t total_lines) { total_lines_ = total_lines; }
    std::int64_t total_lines() const { return total_lines_; }
    void bytes_written(std::int64_t count, std::int64_t now_ms);
    void hold(bool held, std::int64_t now_ms);

    // How long the current hold has lasted; 0 while the feed runs.
    std::int64_t held_for_ms(std::int64_t now_ms) const;
    // True when the display is due for a refresh; the caller then shows text().
    bool due(std::int64_t now_ms);
    // "Line 1200 of 5000  24%  402 cps  0:03:10 left"; steady whether or not the machine holds.
    std::string text(std::int64_t now_ms) const;
    // "Sent 5000 lines, 139526 bytes in 0:05:47, held 0:03:29", for after the end.
    std::string summary() const;

    // Characters a second over the rate window, holds included; empty before the first second.
    std::optional<double> achieved_rate(std::int64_t now_ms) const;
    std::optional<std::int64_t> seconds_left(std::int64_t now_ms) const;

    // The totals for the journal: lines whose last byte went out, and the holds.
    std::int64_t lines_done() const { return lines_done_; }
    // The line the loop last took up: where a send that stopped stopped.
    std::int64_t current_line() const { return current_line_; }
    std::int64_t holds() const { return holds_; }
    std::int64_t held_total_ms() const { return held_total_ms_; }

  private:
    void sample(std::int64_t now_ms);

    struct Sample {
        std::int64_t ms;
        std::int64_t bytes;
    };

    bool active_ = false;
    std::int64_t total_lines_ = 0;
    std::int64_t first_line_ = 0;
    std::int64_t current_line_ = 0;
    std::int64_t lines_done_ = 0;  // lines whose last byte went out
    std::int64_t bytes_ = 0;
    std::int64_t started_ms_ = 0;
    std::int64_t stopped_ms_ = -1;
    std::int64_t held_since_ms_ = -1;
    std::int64_t held_total_ms_ = 0;
    std::int64_t holds_ = 0;
    std::int64_t last_refresh_ms_ = -kRefreshMs;
    std::deque<Sample> samples_;  // one a second at most, over the rate window
};

// 0:05:23 style.
std::string format_duration(std::int64_t seconds);

// "Sent 5000 lines, 139526 bytes in 0:05:47, held 0:03:29"; the held part only when there was
// a hold.
std::string transfer_totals_text(std::string_view verb, std::int64_t lines, std::int64_t bytes,
                                 std::int64_t taken_ms, std::int64_t held_ms);

}  // namespace perfora
