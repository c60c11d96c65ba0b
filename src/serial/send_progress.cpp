#include "serial/send_progress.h"

#include <algorithm>
#include <cstdio>

namespace perfora {

std::string format_duration(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return text;
}

void SendProgress::start(int total_lines, std::int64_t now_ms) {
    *this = SendProgress{};
    active_ = true;
    total_lines_ = total_lines;
    started_ms_ = now_ms;
}

void SendProgress::hold(bool held, std::int64_t now_ms) {
    if (held && held_since_ms_ < 0) {
        held_since_ms_ = now_ms;
    } else if (!held && held_since_ms_ >= 0) {
        held_total_ms_ += now_ms - held_since_ms_;
        held_since_ms_ = -1;
    }
}

bool SendProgress::due(std::int64_t now_ms) {
    if (!active_ || now_ms - last_refresh_ms_ < kRefreshMs) return false;
    last_refresh_ms_ = now_ms;
    return true;
}

std::string SendProgress::text(std::int64_t now_ms) const {
    const int total = std::max(total_lines_, 1);
    const int line = std::clamp(current_line_, 0, total);
    std::string out = "Line " + std::to_string(line) + " of " + std::to_string(total_lines_) +
                      "  " + std::to_string(line * 100 / total) + "%";
    if (held_since_ms_ >= 0) {
        return out + "  held by the machine " + format_duration((now_ms - held_since_ms_) / 1000);
    }
    const std::int64_t elapsed_ms = std::max<std::int64_t>(now_ms - started_ms_, 1);
    const std::int64_t running_ms = std::max<std::int64_t>(elapsed_ms - held_total_ms_, 1);
    out += "  " + std::to_string(bytes_ * 1000 / running_ms) + " cps";
    if (line > 0) {
        const std::int64_t left_ms = running_ms * (total - line) / line;
        out += "  " + format_duration(left_ms / 1000) + " left";
    }
    return out;
}

}  // namespace perfora
