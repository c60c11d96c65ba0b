#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "machine-emulator/wire_model.h"

namespace perfora::machine {

// How a control wraps a program it punches out.
enum class PunchFraming {
    none,    // the file's bytes as they are
    dc2dc4,  // DC2 first and DC4 last: the old tape-punch on/off codes
    percent  // the text begins and ends with a "%" line, as ISO tapes do
};

std::optional<PunchFraming> parse_punch_framing(std::string_view text);
std::string framed_program(std::string_view program, PunchFraming framing);

struct PunchPacing {
    std::size_t chunk = 0;  // bytes in a burst; 0 sends without pauses
    Duration gap{};         // silence on the line after each burst
};

// A program going out to the terminal. It hands out one byte whenever the line is free and it
// is allowed to: not before its start, not inside a pause between bursts, and not while the
// terminal holds it with DC3.
class Punch {
  public:
    Punch(std::string bytes, PunchPacing pacing, Timestamp start);

    // When the next byte may leave; none while held by the terminal or when all is sent.
    std::optional<Timestamp> ready_at() const;
    // Hands out the next byte, which leaves at `at` and occupies the line for
    // `character_time`.
    unsigned char take(Timestamp at, Duration character_time);

    void hold() { held_ = true; }
    // Held bytes go on from `at` at the earliest, never back in time.
    void release(Timestamp at);
    bool held() const { return held_; }

    bool finished() const { return next_ == bytes_.size(); }
    std::size_t sent() const { return next_; }
    std::size_t size() const { return bytes_.size(); }

  private:
    std::string bytes_;
    PunchPacing pacing_;
    Timestamp ready_;
    std::size_t next_ = 0;
    bool held_ = false;
};

}  // namespace perfora::machine
