#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace perfora {

// The framing of a telnet connection (RFC 854, 855), byte by byte: what is data and what is
// a command. Pure C++ so that every case can be fed to it one byte at a time in a test.
namespace telnet {
inline constexpr unsigned char kIac = 255;
inline constexpr unsigned char kDont = 254;
inline constexpr unsigned char kDo = 253;
inline constexpr unsigned char kWont = 252;
inline constexpr unsigned char kWill = 251;
inline constexpr unsigned char kSb = 250;
inline constexpr unsigned char kSe = 240;
inline constexpr unsigned char kNop = 241;

inline constexpr unsigned char kBinary = 0;
inline constexpr unsigned char kEcho = 1;
inline constexpr unsigned char kSuppressGoAhead = 3;
inline constexpr unsigned char kComPort = 44;
}  // namespace telnet

struct TelnetEvent {
    enum class Kind { kWill, kWont, kDo, kDont, kSubnegotiation };
    Kind kind = Kind::kWill;
    unsigned char option = 0;
    std::string payload;  // a subnegotiation's bytes between the option and IAC SE, unescaped
    friend bool operator==(const TelnetEvent&, const TelnetEvent&) = default;
};

// Splits what the peer sends into data and telnet events. The bytes may come in any pieces;
// a sequence cut between two pieces is finished by the next. The peer is anybody on the
// network: a subnegotiation is kept to a bounded size (a longer one is dropped whole), a
// command this side has no use for is skipped, and a subnegotiation broken off by another
// command is dropped and the command taken.
class TelnetDecoder {
  public:
    static constexpr std::size_t kSubnegotiationLimit = 256;

    // Appends the data bytes to `data` and the commands, in order, to `events`.
    void decode(std::string_view bytes, std::string& data, std::vector<TelnetEvent>& events);
    // The peer sends in BINARY (it agreed to WILL BINARY): CR goes through as it is. Until
    // then it is a network virtual terminal, which sends a lone CR as CR NUL.
    void set_binary(bool on) { binary_ = on; }
    void reset();

  private:
    enum class State { kData, kCr, kIac, kVerb, kSbOption, kSb, kSbIac };
    void data_byte(unsigned char byte, std::string& data);
    void command_byte(unsigned char byte, std::string& data);

    State state_ = State::kData;
    bool binary_ = false;
    unsigned char verb_ = 0;
    TelnetEvent subnegotiation_;
    bool subnegotiation_too_long_ = false;
};

// Data as it goes to the peer: IAC doubled; unless this side sends in BINARY, CR as CR NUL.
// Byte by byte, so a CR can never be told from the LF after it; CR NUL followed by LF reads
// back as CR LF all the same.
std::string telnet_escape(std::string_view data, bool binary);
// IAC WILL/WONT/DO/DONT option.
std::string telnet_command(unsigned char verb, unsigned char option);
// IAC SB option payload IAC SE, with IAC in the payload doubled.
std::string telnet_subnegotiation(unsigned char option, std::string_view payload);

}  // namespace perfora
