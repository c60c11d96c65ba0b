/*
 * Builds the client's COM-PORT commands and parses the server's replies. The builders all end in
 * message(), which puts the command byte before the value and has the result framed as a telnet
 * subnegotiation. Parsing takes a payload that starts at the command byte, and checks the value's
 * length before anything is read from it.
 */
#include "qt/com_port_option.h"

#include "qt/telnet_codec.h"

namespace perfora {
namespace {

std::string message(com_port::Command command, std::string_view value) {
    std::string payload(1, static_cast<char>(command));
    payload += value;
    return telnet_subnegotiation(telnet::kComPort, payload);
}

}  // namespace

std::string com_port_command(com_port::Command command, unsigned char value) {
    return message(command, std::string(1, static_cast<char>(value)));
}

// The rate goes out as four bytes, highest first: 9600 is 0x2580 and becomes 00 00 25 80.
std::string com_port_set_baud_rate(std::uint32_t baud_rate) {
    const std::string value{
        static_cast<char>((baud_rate >> 24) & 0xFF), static_cast<char>((baud_rate >> 16) & 0xFF),
        static_cast<char>((baud_rate >> 8) & 0xFF), static_cast<char>(baud_rate & 0xFF)};
    return message(com_port::kSetBaudRate, value);
}

std::string com_port_set_data_size(int data_bits) {
    return com_port_command(com_port::kSetDataSize, static_cast<unsigned char>(data_bits));
}

std::string com_port_set_parity(char parity) {
    // Any letter other than 'E' or 'O' is sent as 1, no parity.
    const unsigned char value = parity == 'E' ? 3 : parity == 'O' ? 2 : 1;
    return com_port_command(com_port::kSetParity, value);
}

std::string com_port_set_stop_size(int stop_bits) {
    return com_port_command(com_port::kSetStopSize, stop_bits == 2 ? 2 : 1);
}

char com_port_parity_letter(std::uint32_t value) {
    switch (value) {
        case 1:
            return 'N';
        case 2:
            return 'O';
        case 3:
            return 'E';
        case 4:
            return 'M';
        case 5:
            return 'S';
        default:
            return '?';
    }
}

std::optional<ComPortMessage> parse_com_port_message(std::string_view payload) {
    if (payload.empty()) return std::nullopt;
    const auto code = static_cast<unsigned char>(payload[0]);
    // Server codes run from 100 to 112, so a client's own code such as 1 is refused, while 101
    // becomes kSetBaudRate.
    if (code < com_port::kServerOffset || code > com_port::kServerOffset + com_port::kPurgeData) {
        return std::nullopt;
    }
    ComPortMessage out;
    out.command = static_cast<com_port::Command>(code - com_port::kServerOffset);
    const std::string_view value = payload.substr(1);
    switch (out.command) {
        case com_port::kSignature:
            out.text = std::string(value);
            return out;
        case com_port::kSetBaudRate:
            if (value.size() != 4) return std::nullopt;
            // Without the unsigned cast a byte from 0x80 up could be sign-extended and overwrite
            // the higher bytes already gathered.
            for (const char c : value)
                out.value = (out.value << 8) | static_cast<unsigned char>(c);
            return out;
        case com_port::kFlowControlSuspend:
        case com_port::kFlowControlResume:
            if (!value.empty()) return std::nullopt;
            return out;
        // The remaining commands carry exactly one byte, so an empty or longer value is refused.
        default:
            if (value.size() != 1) return std::nullopt;
            out.value = static_cast<unsigned char>(value[0]);
            return out;
    }
}

}  // namespace perfora
