/*
 * Keeps line ends in rising order of offset, so a binary search finds the first line cut short.
 */
#include "serial/line_end_offsets.h"

#include <algorithm>

namespace perfora {

void LineEndOffsets::line_ended(int line, std::int64_t end_offset) {
    // The entry just added is never below the limit, so the loop stops before the deque is empty.
    ends_.emplace_back(end_offset, line);
    while (ends_.front().first < end_offset - kKeptBytes) ends_.pop_front();
}

std::optional<int> LineEndOffsets::first_ending_beyond(std::int64_t delivered) const {
    // An end equal to `delivered` counts as delivered: with ends 10, 20 and 30, 20 delivered finds
    // the line ending at 30.
    const auto beyond = std::upper_bound(
        ends_.begin(), ends_.end(), delivered,
        [](std::int64_t offset, const std::pair<std::int64_t, int>& end) { return offset < end.first; });
    if (beyond == ends_.end()) return std::nullopt;
    return beyond->second;
}

}  // namespace perfora
