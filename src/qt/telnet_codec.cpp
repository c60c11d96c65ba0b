/*
 * Turns a telnet byte stream into plain data plus events, and builds the escaped bytes for the
 * opposite direction. decode() takes one state machine step per byte, and data_byte() and
 * command_byte() hold the steps that several states share. The state, the pending verb and the
 * half-read subnegotiation stay in the decoder between calls, so one decoder follows one
 * connection and needs reset() before it is used for another. The encoding functions keep no
 * state.
 */
#include "qt/telnet_codec.h"

namespace perfora {
namespace {

constexpr unsigned char kCr = '\r';
constexpr unsigned char kNul = 0;

}  // namespace

void TelnetDecoder::reset() {
    state_ = State::kData;
    // Binary mode is forgotten too, so set_binary() has to be called again once the new connection
    // agrees on it. verb_ may stay as it is: it is read only in kVerb, which is entered only after
    // setting it.
    binary_ = false;
    subnegotiation_ = {};
    subnegotiation_too_long_ = false;
}

void TelnetDecoder::data_byte(unsigned char byte, std::string& data) {
    if (byte == telnet::kIac) {
        state_ = State::kIac;
        return;
    }
    data.push_back(static_cast<char>(byte));
    // The CR has already been delivered; kCr only remembers to drop a NUL that follows. A CR at
    // the end of a piece is therefore not held back.
    if (byte == kCr && !binary_) state_ = State::kCr;
}

void TelnetDecoder::command_byte(unsigned char byte, std::string& data) {
    switch (byte) {
        case telnet::kIac:
            // IAC IAC is one data byte of 255. Inside a subnegotiation the pair is handled by
            // kSbIac and does not come here.
            data.push_back(static_cast<char>(byte));
            state_ = State::kData;
            break;
        case telnet::kWill:
        case telnet::kWont:
        case telnet::kDo:
        case telnet::kDont:
            verb_ = byte;
            state_ = State::kVerb;
            break;
        case telnet::kSb:
            state_ = State::kSbOption;
            break;
        default:
            // NOP, go-ahead, interrupt, a stray SE and the like: nothing for a serial line.
            state_ = State::kData;
            break;
    }
}

void TelnetDecoder::decode(std::string_view bytes, std::string& data,
                           std::vector<TelnetEvent>& events) {
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        switch (state_) {
            case State::kData:
                data_byte(byte, data);
                break;
            case State::kCr:
                // The state goes back before data_byte() runs, because that call may change it
                // again: CR CR NUL gives two CRs, and an IAC after a CR still starts a command.
                state_ = State::kData;
                // A network virtual terminal's CR NUL is the CR alone.
                if (byte != kNul) data_byte(byte, data);
                break;
            case State::kIac:
                command_byte(byte, data);
                break;
            case State::kVerb: {
                TelnetEvent event;
                event.kind = verb_ == telnet::kWill   ? TelnetEvent::Kind::kWill
                             : verb_ == telnet::kWont ? TelnetEvent::Kind::kWont
                             : verb_ == telnet::kDo   ? TelnetEvent::Kind::kDo
                                                      : TelnetEvent::Kind::kDont;
                event.option = byte;
                events.push_back(std::move(event));
                state_ = State::kData;
                break;
            }
            case State::kSbOption:
                subnegotiation_ = {};
                subnegotiation_.kind = TelnetEvent::Kind::kSubnegotiation;
                subnegotiation_.option = byte;
                subnegotiation_too_long_ = false;
                state_ = State::kSb;
                break;
            case State::kSb:
                if (byte == telnet::kIac) {
                    state_ = State::kSbIac;
                } else if (subnegotiation_.payload.size() < kSubnegotiationLimit) {
                    subnegotiation_.payload.push_back(static_cast<char>(byte));
                } else {
                    // The payload stops at 256 bytes, but reading goes on to IAC SE. Leaving kSb
                    // at once would let the rest of the payload through as serial data.
                    subnegotiation_too_long_ = true;
                }
                break;
            case State::kSbIac:
                if (byte == telnet::kIac) {
                    if (subnegotiation_.payload.size() < kSubnegotiationLimit) {
                        subnegotiation_.payload.push_back(static_cast<char>(byte));
                    } else {
                        subnegotiation_too_long_ = true;
                    }
                    state_ = State::kSb;
                } else if (byte == telnet::kSe) {
                    if (!subnegotiation_too_long_) events.push_back(std::move(subnegotiation_));
                    // Reassigned even after the move, which leaves the payload in an unspecified
                    // state.
                    subnegotiation_ = {};
                    state_ = State::kData;
                } else {
                    // The subnegotiation was never closed: drop it and take the command.
                    subnegotiation_ = {};
                    // The IAC already read introduces this command: after IAC SB 44 1 IAC, a WILL
                    // sets verb_ and the next byte completes a kWill event.
                    command_byte(byte, data);
                }
                break;
        }
    }
}

// Without binary, the bytes 255 13 become 255 255 13 0; with binary, only the 255 is doubled.
std::string telnet_escape(std::string_view data, bool binary) {
    std::string out;
    out.reserve(data.size() + 1);
    for (const char c : data) {
        const auto byte = static_cast<unsigned char>(c);
        out.push_back(c);
        if (byte == telnet::kIac) out.push_back(c);
        if (byte == kCr && !binary) out.push_back(static_cast<char>(kNul));
    }
    return out;
}

std::string telnet_command(unsigned char verb, unsigned char option) {
    return std::string{static_cast<char>(telnet::kIac), static_cast<char>(verb),
                       static_cast<char>(option)};
}

std::string telnet_subnegotiation(unsigned char option, std::string_view payload) {
    std::string out{static_cast<char>(telnet::kIac), static_cast<char>(telnet::kSb),
                    static_cast<char>(option)};
    // Passed as binary because the decoder strips no NUL after a CR within a subnegotiation; one
    // added here would become part of the payload.
    out += telnet_escape(payload, true);
    out.push_back(static_cast<char>(telnet::kIac));
    out.push_back(static_cast<char>(telnet::kSe));
    return out;
}

}  // namespace perfora
