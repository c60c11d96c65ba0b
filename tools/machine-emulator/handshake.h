#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "machine-emulator/wire_model.h"

namespace perfora::machine {

inline constexpr unsigned char kDc1 = 0x11;  // XON, also the control's "send me the program"
inline constexpr unsigned char kDc2 = 0x12;  // tape reader on: the start of a punch
inline constexpr unsigned char kDc3 = 0x13;  // XOFF
inline constexpr unsigned char kDc4 = 0x14;  // tape reader off: the end of a punch

// How the terminal behaves while the machine holds the line. The hold starts when a DC3 left
// the machine and ends when a DC1 leaves. Every byte that arrives during a hold is slip: it
// was already under way, or the terminal did not listen. A terminal that checks for XOFF
// between characters shows one or two; one that has its whole block in the driver's queue
// shows the rest of the block, and on a real control that is an overrun alarm.
class HandshakeMeter {
  public:
    // A handshake character the machine sent, at the moment it left.
    void sent(unsigned char byte, Timestamp at);
    // Any byte from the terminal at its arrival.
    void arrived(Timestamp at);
    // Counts slip at the wire instead: a byte slips when it starts (a character time before
    // its arrival) once the DC3 has come in completely at the terminal, a character time after
    // it left. A byte already on its way then could not have been held back by anyone.
    void count_slip_at_wire(Duration character_time) { wire_character_ = character_time; }

    bool holding() const { return hold_start_.has_value(); }
    std::uint64_t xoffs_sent() const { return xoffs_sent_; }
    std::uint64_t xons_sent() const { return xons_sent_; }
    std::uint64_t max_slip() const { return max_slip_; }
    // The slip of all holds together: the bytes that came while the line was held.
    std::uint64_t arrived_while_held() const { return arrived_while_held_; }

    // How much of [from, to) the machine spent holding the line (an open hold counts until
    // `to`).
    Duration held_within(Timestamp from, Timestamp to) const;

  private:
    struct Hold {
        Timestamp start;
        Timestamp end;
    };
    std::uint64_t xoffs_sent_ = 0;
    std::uint64_t xons_sent_ = 0;
    std::uint64_t max_slip_ = 0;
    std::uint64_t slip_ = 0;
    std::uint64_t arrived_while_held_ = 0;
    std::optional<Timestamp> hold_start_;
    std::vector<Hold> holds_;
    std::optional<Duration> wire_character_;
};

}  // namespace perfora::machine
