#pragma once

#include <cstdint>
#include <deque>
#include <utility>

namespace perfora {

// How many of the program's bytes the far side of a connection has acknowledged. The bytes
// on the connection are not the program's (a protocol doubles some, adds commands of its own),
// so each write notes where its data ended in both counts; an acknowledgement of so many
// connection bytes then gives the program bytes wholly inside it.
class AcknowledgedBytes {
  public:
    void reset() { *this = AcknowledgedBytes{}; }
    // A write's data ended at `program_end` program bytes, when the connection had taken
    // `connection_end` bytes. Both counts never fall.
    void wrote(std::int64_t connection_end, std::int64_t program_end);
    // The far side has acknowledged the first `connection_count` bytes. An older count than
    // one already known changes nothing.
    void acknowledged(std::int64_t connection_count);
    // The program bytes the far side has acknowledged, every one of their connection bytes.
    std::int64_t delivered() const { return delivered_; }

  private:
    std::deque<std::pair<std::int64_t, std::int64_t>> pending_;  // connection end, program end
    std::int64_t acknowledged_ = 0;
    std::int64_t delivered_ = 0;
};

}  // namespace perfora
