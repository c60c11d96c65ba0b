#pragma once

#include <array>
#include <string>
#include <vector>

#include "qt/telnet_codec.h"

namespace perfora {

// Which telnet options are in effect on each side, agreed the way RFC 1143 says (the "Q
// method"): a side never answers a request for the state it is already in, so two ends that
// both ask for the same option agree at once instead of echoing each other for ever. The
// options this side offers (WILL) and asks of the peer (DO) are fixed at construction;
// everything else the peer offers or asks for is refused.
class TelnetOptions {
  public:
    TelnetOptions(std::vector<unsigned char> offered, std::vector<unsigned char> asked);

    // The requests that open the negotiation: WILL for each offered option, DO for each asked.
    std::string start();
    // The peer's WILL, WONT, DO or DONT; returns what to answer (often nothing).
    std::string receive(const TelnetEvent& event);

    bool local_enabled(unsigned char option) const;   // this side does it (peer said DO)
    bool remote_enabled(unsigned char option) const;  // the peer does it (peer said WILL)
    // Whether the peer has answered this side's requests (either way) for the option.
    bool local_answered(unsigned char option) const;
    bool remote_answered(unsigned char option) const;
    // True when the peer turned the offered option down.
    bool local_refused(unsigned char option) const;

  private:
    enum class Q { kNo, kYes, kWantNo, kWantYes };
    struct Side {
        std::array<Q, 256> state{};
        std::array<bool, 256> wanted{};
        std::array<bool, 256> refused{};
    };
    // One side's answer to the peer's "enable" or "disable" for `option`.
    static std::string on_enable(Side& side, unsigned char option, unsigned char yes,
                                 unsigned char no);
    static std::string on_disable(Side& side, unsigned char option, unsigned char no);

    Side local_;   // options this side does: WILL/WONT from here, DO/DONT from the peer
    Side remote_;  // options the peer does: DO/DONT from here, WILL/WONT from the peer
};

}  // namespace perfora
