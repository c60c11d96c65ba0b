/*
 * Tracks, for each option number and separately for this side and the peer, whether it is on, off
 * or waiting for an answer. start() sends the opening requests, and receive() routes each verb
 * from the peer to the side it concerns, where on_enable() or on_disable() changes the state and
 * returns the reply. The state changes before the caller sees the bytes, so every returned string
 * has to be sent, in order, for both ends to stay in step.
 */
#include "qt/telnet_options.h"

namespace perfora {

TelnetOptions::TelnetOptions(std::vector<unsigned char> offered, std::vector<unsigned char> asked) {
    local_.state.fill(Q::kNo);
    remote_.state.fill(Q::kNo);
    for (const unsigned char option : offered)
        local_.wanted[option] = true;
    for (const unsigned char option : asked)
        remote_.wanted[option] = true;
}

std::string TelnetOptions::start() {
    std::string out;
    for (int option = 0; option < 256; ++option) {
        // Only options that are off are requested, so a second call repeats nothing that is
        // pending or already on, but asks again for one the peer turned down.
        if (local_.wanted[option] && local_.state[option] == Q::kNo) {
            local_.state[option] = Q::kWantYes;
            out += telnet_command(telnet::kWill, static_cast<unsigned char>(option));
        }
    }
    for (int option = 0; option < 256; ++option) {
        if (remote_.wanted[option] && remote_.state[option] == Q::kNo) {
            remote_.state[option] = Q::kWantYes;
            out += telnet_command(telnet::kDo, static_cast<unsigned char>(option));
        }
    }
    return out;
}

std::string TelnetOptions::on_enable(Side& side, unsigned char option, unsigned char yes,
                                     unsigned char no) {
    switch (side.state[option]) {
        case Q::kNo:
            if (side.wanted[option]) {
                side.state[option] = Q::kYes;
                // The peer asked first for something this side wants too, so it needs a reply.
                return telnet_command(yes, option);
            }
            // The state stays kNo, so a repeated request is refused again each time.
            return telnet_command(no, option);
        case Q::kWantYes:
            // This is the answer to our own request and gets no reply. After start() sends WILL 0,
            // the peer's DO 0 just turns option 0 on.
            side.state[option] = Q::kYes;
            return {};
        case Q::kWantNo:
            // The peer enabled what this side had just turned off: it is off.
            side.state[option] = Q::kNo;
            return {};
        case Q::kYes:
            return {};
    }
    return {};
}

std::string TelnetOptions::on_disable(Side& side, unsigned char option, unsigned char no) {
    switch (side.state[option]) {
        case Q::kYes:
            side.state[option] = Q::kNo;
            // An option that was on must be confirmed as off; a second request then finds kNo and
            // gets silence.
            return telnet_command(no, option);
        case Q::kWantYes:
            // Recorded separately because kNo alone cannot tell a refusal from an option never
            // requested.
            side.refused[option] = true;
            side.state[option] = Q::kNo;
            return {};
        case Q::kWantNo:
            side.state[option] = Q::kNo;
            return {};
        case Q::kNo:
            return {};
    }
    return {};
}

std::string TelnetOptions::receive(const TelnetEvent& event) {
    switch (event.kind) {
        case TelnetEvent::Kind::kDo:
            return on_enable(local_, event.option, telnet::kWill, telnet::kWont);
        case TelnetEvent::Kind::kDont:
            return on_disable(local_, event.option, telnet::kWont);
        case TelnetEvent::Kind::kWill:
            return on_enable(remote_, event.option, telnet::kDo, telnet::kDont);
        case TelnetEvent::Kind::kWont:
            return on_disable(remote_, event.option, telnet::kDont);
        case TelnetEvent::Kind::kSubnegotiation:
            return {};
    }
    return {};
}

bool TelnetOptions::local_enabled(unsigned char option) const {
    return local_.state[option] == Q::kYes;
}

bool TelnetOptions::remote_enabled(unsigned char option) const {
    return remote_.state[option] == Q::kYes;
}

bool TelnetOptions::local_answered(unsigned char option) const {
    // Also true for an option never requested, and before start(), since only kWantYes counts as
    // waiting.
    return local_.state[option] != Q::kWantYes;
}

bool TelnetOptions::remote_answered(unsigned char option) const {
    return remote_.state[option] != Q::kWantYes;
}

bool TelnetOptions::local_refused(unsigned char option) const {
    return local_.refused[option];
}

}  // namespace perfora
