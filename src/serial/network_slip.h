#pragma once

#include <optional>
#include <string>

namespace perfora {

// What a terminal that stops on the DC3 itself lets slip over a network. The machine's DC3
// takes half a round trip to reach us, and what we wrote in the other half is on its way
// already: a round trip's worth of characters start on the wire after the machine said stop,
// however fast we stop. Fanuc-style controls take about ten before they raise an overrun alarm.
inline constexpr int kControlSlipLimit = 10;

// Characters at the line's rate in one round trip, rounded up; nothing for a rate or a round
// trip that says nothing.
std::optional<int> slip_after_xoff(double round_trip_ms, int baud_rate, int bits_per_character);

// The progress line's words for a round trip that lets `characters` slip.
std::string network_delay_hint(int characters);

}  // namespace perfora
