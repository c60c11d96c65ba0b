#pragma once

#include <cstdint>
#include <string>

namespace perfora {

// How far a send has got, for the operator: line n of N, percent, characters per second, time
// left, and while the machine holds the feed (XOFF or CTS) for how long, so that a held feed
// can be told from a dead cable. The send loop reports lines, bytes and holds; the display is
// refreshed a few times a second at most.
class SendProgress {
  public:
    static constexpr std::int64_t kRefreshMs = 250;

    void start(int total_lines, std::int64_t now_ms);
    void stop() { active_ = false; }
    bool active() const { return active_; }

    void line(int current_line) { current_line_ = current_line; }
    void bytes_written(std::int64_t count) { bytes_ += count; }
    void hold(bool held, std::int64_t now_ms);

    // True when the display is due for a refresh; the caller then shows text().
    bool due(std::int64_t now_ms);
    std::string text(std::int64_t now_ms) const;

  private:
    bool active_ = false;
    int total_lines_ = 0;
    int current_line_ = 0;
    std::int64_t bytes_ = 0;
    std::int64_t started_ms_ = 0;
    std::int64_t held_since_ms_ = -1;
    std::int64_t held_total_ms_ = 0;
    std::int64_t last_refresh_ms_ = -kRefreshMs;
};

// 0:05:23 style.
std::string format_duration(std::int64_t seconds);

}  // namespace perfora
