/*
 * Follows a send and puts its progress into words. start() clears all state, then line(),
 * bytes_written() and hold() feed the counters until stop() closes them. Bytes and holds also
 * sample the running byte count into a sliding window; achieved_rate() measures over that window,
 * seconds_left() divides by that rate, and text() joins both. The class reads no clock itself:
 * callers pass the time in, and it must come from one clock throughout.
 */
#include "serial/send_progress.h"

#include <algorithm>
#include <cstdio>

namespace perfora {
namespace {

constexpr std::int64_t kSampleEveryMs = 1000;

}  // namespace

// Hours are not wrapped into days: 3725 gives 1:02:05 and 360000 gives 100:00:00. A negative time
// reads as zero.
std::string format_duration(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return text;
}

void SendProgress::start(std::int64_t total_lines, std::int64_t now_ms) {
    *this = SendProgress{};
    active_ = true;
    total_lines_ = total_lines;
    started_ms_ = now_ms;
    // The rate is measured from this first sample, and sample() reads the last entry, so the deque
    // must not be empty while active.
    samples_.push_back({now_ms, 0});
}

void SendProgress::stop(std::int64_t now_ms, bool completed) {
    if (!active_) return;
    // Closes a hold still running so that its time is counted. It comes before active_ is cleared,
    // since sample() ignores calls after that.
    hold(false, now_ms);
    if (completed && current_line_ > 0) {
        lines_done_ = std::max(lines_done_, current_line_ - first_line_ + 1);
    }
    active_ = false;
    stopped_ms_ = now_ms;
}

void SendProgress::line(std::int64_t current_line) {
    if (first_line_ == 0) first_line_ = current_line;
    // Moving on to a line means the one before it is done, whether sent or skipped as blank.
    if (current_line_ > 0 && current_line > current_line_) lines_done_ = current_line - first_line_;
    current_line_ = current_line;
}

void SendProgress::bytes_written(std::int64_t count, std::int64_t now_ms) {
    bytes_ += count;
    sample(now_ms);
}

void SendProgress::hold(bool held, std::int64_t now_ms) {
    // A negative held_since_ms_ means no hold is running, so repeating the same state neither
    // counts a second hold nor restarts its time.
    if (held && held_since_ms_ < 0) {
        held_since_ms_ = now_ms;
        ++holds_;
    } else if (!held && held_since_ms_ >= 0) {
        held_total_ms_ += now_ms - held_since_ms_;
        held_since_ms_ = -1;
    }
    sample(now_ms);
}

void SendProgress::sample(std::int64_t now_ms) {
    if (!active_) return;
    // At most one sample a second is kept, however small the writes, which bounds the deque.
    if (now_ms - samples_.back().ms >= kSampleEveryMs) samples_.push_back({now_ms, bytes_});
    // Keep one sample at or before the window's start, so the window is always full length.
    while (samples_.size() > 2 && now_ms - samples_[1].ms >= kRateWindowMs) samples_.pop_front();
}

std::int64_t SendProgress::held_for_ms(std::int64_t now_ms) const {
    return held_since_ms_ >= 0 ? now_ms - held_since_ms_ : 0;
}

bool SendProgress::due(std::int64_t now_ms) {
    if (!active_ || now_ms - last_refresh_ms_ < kRefreshMs) return false;
    // A true answer starts the next interval, so a caller that asks and does not redraw loses that
    // turn.
    last_refresh_ms_ = now_ms;
    return true;
}

std::optional<double> SendProgress::achieved_rate(std::int64_t now_ms) const {
    if (samples_.empty()) return std::nullopt;
    const Sample& from = samples_.front();
    const std::int64_t span_ms = now_ms - from.ms;
    // Too short a span would give a wild rate, and no new bytes in the window gives none rather
    // than zero. 4800 bytes over 5000 ms give 960.
    if (span_ms < kSampleEveryMs || bytes_ <= from.bytes) return std::nullopt;
    return static_cast<double>(bytes_ - from.bytes) * 1000.0 / static_cast<double>(span_ms);
}

std::optional<std::int64_t> SendProgress::seconds_left(std::int64_t now_ms) const {
    const auto rate = achieved_rate(now_ms);
    if (!rate || *rate <= 0 || lines_done_ == 0) return std::nullopt;
    // NC programs are made of lines of much the same length: what is left is the lines still
    // to go at the length the sent ones had.
    const std::int64_t lines_left = std::max<std::int64_t>(total_lines_ - first_line_ + 1 - lines_done_, 0);
    const double bytes_per_line = static_cast<double>(bytes_) / static_cast<double>(lines_done_);
    return static_cast<std::int64_t>(static_cast<double>(lines_left) * bytes_per_line / *rate);
}

std::string SendProgress::text(std::int64_t now_ms) const {
    // At least 1, so the percentage below never divides by zero; the text still shows the real
    // total.
    const std::int64_t total = std::max<std::int64_t>(total_lines_, 1);
    const std::int64_t line = std::clamp<std::int64_t>(current_line_, 0, total);
    std::string out = "Line " + std::to_string(line) + " of " + std::to_string(total_lines_);
    // A send that did not begin at the top says so as long as it runs.
    if (first_line_ > 1) out += " from line " + std::to_string(first_line_);
    out += "  " + std::to_string(line * 100 / total) + "%";
    if (const auto rate = achieved_rate(now_ms)) {
        out += "  " + std::to_string(static_cast<std::int64_t>(*rate + 0.5)) + " cps";
    }
    if (const auto left = seconds_left(now_ms)) out += "  " + format_duration(*left) + " left";
    return out;
}

std::string transfer_totals_text(std::string_view verb, std::int64_t lines, std::int64_t bytes,
                                 std::int64_t taken_ms, std::int64_t held_ms) {
    // Adding 500 rounds to the nearest second: 1499 ms reads as 1 second, 1500 ms as 2.
    std::string out = std::string{verb} + " " + std::to_string(lines) + " lines, " +
                      std::to_string(bytes) + " bytes in " + format_duration((taken_ms + 500) / 1000);
    if (held_ms > 0) out += ", held " + format_duration((held_ms + 500) / 1000);
    return out;
}

std::string SendProgress::summary() const {
    // While stopped_ms_ is negative the start stands in for the end, so the time taken reads
    // 0:00:00.
    const std::int64_t end_ms = stopped_ms_ >= 0 ? stopped_ms_ : started_ms_;
    return transfer_totals_text("Sent", lines_done_, bytes_, end_ms - started_ms_, held_total_ms_);
}

}  // namespace perfora
