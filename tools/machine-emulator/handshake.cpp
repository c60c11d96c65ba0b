/*
 * Measures how the terminal obeys the machine's XOFF. DC3 and DC1 passing through sent() open and
 * close a hold, arrived() counts the bytes that come during the open one, and held_within() adds
 * up the held time.
 */
#include "machine-emulator/handshake.h"

#include <algorithm>

namespace perfora::machine {

void HandshakeMeter::sent(unsigned char byte, Timestamp at) {
    if (byte == kDc3) {
        ++xoffs_sent_;
        // A second DC3 inside a hold changes nothing: the terminal was told already, and its
        // slip still counts from the first.
        if (!hold_start_) {
            hold_start_ = at;
            slip_ = 0;
        }
    } else if (byte == kDc1) {
        ++xons_sent_;
        if (hold_start_) {
            holds_.push_back({*hold_start_, at});
            hold_start_.reset();
        }
    }
}

void HandshakeMeter::arrived(Timestamp at) {
    if (!hold_start_ || at <= *hold_start_) return;
    ++arrived_while_held_;
    // With a character time of 1 ms and a DC3 leaving at 10 ms, a byte arriving at 11.5 ms began
    // at 10.5 ms, before the DC3 was in at 11 ms, and is no slip. One arriving at 12 ms began at
    // 11 ms and is.
    if (wire_character_ && at - *wire_character_ < *hold_start_ + *wire_character_) return;
    ++slip_;
    max_slip_ = std::max(max_slip_, slip_);
}

Duration HandshakeMeter::held_within(Timestamp from, Timestamp to) const {
    Duration total{};
    auto add = [&](Timestamp start, Timestamp end) {
        const Timestamp a = std::max(start, from);
        const Timestamp b = std::min(end, to);
        if (b > a) total += b - a;
    };
    for (const Hold& hold : holds_)
        add(hold.start, hold.end);
    if (hold_start_) add(*hold_start_, to);
    return total;
}

}  // namespace perfora::machine
