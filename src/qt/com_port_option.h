#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace perfora {

// The messages of the telnet COM-PORT option (RFC 2217), by which a terminal sets the line
// of a serial device server and hears about its modem lines. Each message is a telnet
// subnegotiation of option 44 whose first byte is the command; the server answers a command
// with the command plus 100 and the value it put into effect.
namespace com_port {
inline constexpr unsigned char kServerOffset = 100;

enum Command : unsigned char {
    kSignature = 0,
    kSetBaudRate = 1,
    kSetDataSize = 2,
    kSetParity = 3,
    kSetStopSize = 4,
    kSetControl = 5,
    kNotifyLineState = 6,
    kNotifyModemState = 7,
    kFlowControlSuspend = 8,
    kFlowControlResume = 9,
    kSetLineStateMask = 10,
    kSetModemStateMask = 11,
    kPurgeData = 12,
};

// SET-CONTROL values.
enum Control : unsigned char {
    kFlowNone = 1,
    kFlowXonXoff = 2,
    kFlowHardware = 3,
    kDtrOn = 8,
    kDtrOff = 9,
    kRtsOn = 11,
    kRtsOff = 12,
    kInboundFlowNone = 14,
    kInboundFlowXonXoff = 15,
};

// Bits of the modem state.
inline constexpr unsigned char kModemCts = 0x10;
inline constexpr unsigned char kModemCtsChanged = 0x01;

// PURGE-DATA: the server's buffer of what came from the line, of what goes to it, or both.
inline constexpr unsigned char kPurgeReceived = 1;
inline constexpr unsigned char kPurgeBoth = 3;
}  // namespace com_port

// The complete telnet bytes of one client command (IAC SB 44 ... IAC SE).
std::string com_port_set_baud_rate(std::uint32_t baud_rate);
std::string com_port_set_data_size(int data_bits);
std::string com_port_set_parity(char parity);  // 'N', 'O' or 'E'
std::string com_port_set_stop_size(int stop_bits);
std::string com_port_command(com_port::Command command, unsigned char value);

// A message from the server: the command it answers or notifies (without the 100) and its
// value. Nothing for a payload that is no well-formed server message: a value of the wrong
// length, or a command the option does not have.
struct ComPortMessage {
    com_port::Command command = com_port::kSignature;
    std::uint32_t value = 0;  // the baud rate in full; one byte for the others
    std::string text;         // a signature's text
    friend bool operator==(const ComPortMessage&, const ComPortMessage&) = default;
};
std::optional<ComPortMessage> parse_com_port_message(std::string_view payload);

// The parity letter for a SET-PARITY value, or '?' for one the system has no letter for.
char com_port_parity_letter(std::uint32_t value);

}  // namespace perfora
