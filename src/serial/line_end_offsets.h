#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

namespace perfora {

// Where the recent program lines of a send ended on the wire, as offsets in the bytes the port
// took. A port that goes away with bytes still queued towards the machine says how many; the
// first line the machine did not get whole is then looked up here.
class LineEndOffsets {
  public:
    // Far more than any port's queues hold: a loss never reaches further back than this.
    static constexpr std::int64_t kKeptBytes = std::int64_t{16} << 20;

    void clear() { ends_.clear(); }
    // `line` went out whole; the port had then taken `end_offset` bytes. Offsets never fall.
    void line_ended(int line, std::int64_t end_offset);
    // The first kept line that ends beyond `delivered` bytes; none when every kept line ended
    // within them.
    std::optional<int> first_ending_beyond(std::int64_t delivered) const;

  private:
    std::deque<std::pair<std::int64_t, int>> ends_;  // end offset, line
};

}  // namespace perfora
