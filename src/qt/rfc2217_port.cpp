/*
 * Drives a serial line on a remote server by telnet commands while the data travels in the same
 * byte stream. Opening a session negotiates the options first, then sends the line's format and
 * flow, and then waits for the server's answers. Those waits watch options_ and server_line_,
 * which change only as take_input decodes incoming bytes and passes each telnet event to handle.
 * Outgoing data goes through frame_output, while commands go through send_raw, because their IAC
 * bytes must not be doubled.
 */
#include "qt/rfc2217_port.h"

#include <QElapsedTimer>
#include <algorithm>

namespace perfora {
namespace {

// COM-PORT stands only in the first set, our own side's, so negotiation_done waits for no remote
// answer to it.
TelnetOptions client_options() {
    return TelnetOptions({telnet::kBinary, telnet::kSuppressGoAhead, telnet::kComPort},
                         {telnet::kBinary, telnet::kSuppressGoAhead});
}

// Anything a server says in words (ser2net explains a device it cannot open), made fit for a
// status line: printable ASCII only, blanks run together, and not too long.
std::string printable_words(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        // A blank fails this test too, so runs of blanks and control bytes share the branch below:
        // "\r\nDevice  busy\r\n" becomes "Device busy". Bytes above 126 fail it whether char is
        // signed or not.
        const bool printable = c > ' ' && c < 127;
        if (printable) {
            out.push_back(c);
        } else if (!out.empty() && out.back() != ' ') {
            out.push_back(' ');
        }
        // Each pass adds at most one character, so the result never exceeds 120.
        if (out.size() >= 120) break;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

}  // namespace

Rfc2217Port::Rfc2217Port(DeviceResolver resolver, QObject* parent)
    : NetworkPort(std::move(resolver), PortKind::kRfc2217, parent),
      options_(client_options()),
      liveness_([this] {
          if (!connected()) return false;
          // IAC NOP carries no data, so it puts traffic on the connection without a byte reaching
          // the serial line.
          send_raw(std::string{static_cast<char>(telnet::kIac), static_cast<char>(telnet::kNop)});
          return true;
      }) {}

// Asks whether each option was answered, not whether it was agreed to; start_session looks
// afterwards at which ones are enabled.
bool Rfc2217Port::negotiation_done() const {
    return options_.local_answered(telnet::kBinary) &&
           options_.local_answered(telnet::kSuppressGoAhead) &&
           options_.local_answered(telnet::kComPort) && options_.remote_answered(telnet::kBinary) &&
           options_.remote_answered(telnet::kSuppressGoAhead);
}

// Adds what the server said before it closed, as in "the server closed the connection: Device
// busy". With no printable text the reason stands alone.
std::string Rfc2217Port::closed_reason() const {
    const std::string words = printable_words(input());
    return "the server closed the connection" + (words.empty() ? "" : ": " + words);
}

bool Rfc2217Port::start_session() {
    // The same object can be opened again, so nothing negotiated or reported in an earlier session
    // may carry over into this one.
    decoder_.reset();
    options_ = client_options();
    server_line_ = {};
    inbound_xon_xoff_ = false;
    send_raw(options_.start());

    QElapsedTimer clock;
    clock.start();
    // Reads the clock at each call and stops at zero, so restarting the clock gives the second
    // wait a full timeout of its own.
    const auto remaining = [&] {
        return static_cast<int>(std::max<qint64>(0, connect_timeout_ms() - clock.elapsed()));
    };
    // Waits in slices of at most 50 ms, so that the conditions are looked at again between them;
    // with 30 ms left, the slice is 30. A refused COM-PORT ends the wait at once, as no other
    // answer could save the open.
    while (!negotiation_done() && !options_.local_refused(telnet::kComPort) && remaining() > 0) {
        if (!wait_for_input(std::min(remaining(), 50))) return fail_open(closed_reason());
    }
    if (options_.local_refused(telnet::kComPort)) {
        return fail_open("the server refuses the COM-PORT option: not an RFC 2217 port");
    }
    // Only COM-PORT is required here: when the time runs out with another option still unanswered,
    // the open goes on.
    if (!options_.local_enabled(telnet::kComPort)) {
        return fail_open("no answer to the COM-PORT option within " +
                         std::to_string(connect_timeout_ms()) + " ms: not an RFC 2217 port");
    }
    if (!options_.local_enabled(telnet::kBinary) || !options_.remote_enabled(telnet::kBinary)) {
        log_once(LogLevel::warning,
                 address_text() +
                     ": the server does not take BINARY both ways; a CR goes as CR NUL");
    }

    const LineSettings& line = line_settings();
    send_raw(com_port_set_baud_rate(static_cast<std::uint32_t>(line.baud_rate)) +
             com_port_set_data_size(line.data_bits) + com_port_set_parity(line.parity) +
             com_port_set_stop_size(line.stop_bits));
    send_flow();
    // Only CTS is of interest; the line-state notifications (errors, break) are not used.
    send_raw(com_port_command(com_port::kSetLineStateMask, 0) +
             com_port_command(com_port::kSetModemStateMask,
                              com_port::kModemCts | com_port::kModemCtsChanged));

    // The answers come in one round trip; a server that answers less is used all the same.
    const auto answered = [&] {
        return server_line_.baud_rate && server_line_.data_size && server_line_.parity &&
               server_line_.stop_size;
    };
    clock.restart();
    while (!answered() && remaining() > 0) {
        if (!wait_for_input(std::min(remaining(), 50))) return fail_open(closed_reason());
    }
    // Also reached when the time ran out, so that values still empty are reported as not
    // confirmed.
    check_server_line();
    liveness_.start();
    return true;
}

// Only logs and never fails the open. A typical text is "baud rate 9600 where 19200 was asked;
// parity not confirmed".
void Rfc2217Port::check_server_line() {
    const LineSettings& line = line_settings();
    std::string differences;
    const auto compare = [&](const char* what, const auto& got, const auto& asked) {
        if (!got) {
            differences += std::string(differences.empty() ? "" : "; ") + what + " not confirmed";
        } else if (*got != asked) {
            differences += std::string(differences.empty() ? "" : "; ") + what + " " +
                           std::to_string(*got) + " where " + std::to_string(asked) + " was asked";
        }
    };
    compare("baud rate", server_line_.baud_rate, static_cast<std::uint32_t>(line.baud_rate));
    compare("data bits", server_line_.data_size, static_cast<std::uint32_t>(line.data_bits));
    compare("stop bits", server_line_.stop_size, static_cast<std::uint32_t>(line.stop_bits));
    // Parity is compared apart from the numbers because it is a letter: std::to_string would print
    // 'E' as 69.
    if (!server_line_.parity) {
        differences += std::string(differences.empty() ? "" : "; ") + "parity not confirmed";
    } else if (*server_line_.parity != line.parity) {
        differences += std::string(differences.empty() ? "" : "; ") + "parity " +
                       *server_line_.parity + " where " + line.parity + " was asked";
    }
    if (!differences.empty()) {
        log_once(LogLevel::warning, address_text() + ": the server's line: " + differences);
    }
}

void Rfc2217Port::take_input(std::string_view bytes) {
    std::string data;
    std::vector<TelnetEvent> events;
    decoder_.decode(bytes, data, events);
    add_data(data);
    for (const auto& event : events)
        handle(event);
}

// Subnegotiations carry COM-PORT messages, and those of other options are dropped. Every other
// event goes to options_, whose reply is sent back.
void Rfc2217Port::handle(const TelnetEvent& event) {
    if (event.kind == TelnetEvent::Kind::kSubnegotiation) {
        if (event.option != telnet::kComPort) return;
        if (const auto message = parse_com_port_message(event.payload)) handle(*message);
        return;
    }
    send_raw(options_.receive(event));
    // The decoder reads what the server sends, so it follows the remote side's BINARY;
    // frame_output follows the local side's.
    decoder_.set_binary(options_.remote_enabled(telnet::kBinary));
}

void Rfc2217Port::handle(const ComPortMessage& message) {
    switch (message.command) {
        case com_port::kSetBaudRate:
            server_line_.baud_rate = message.value;
            break;
        case com_port::kSetDataSize:
            server_line_.data_size = message.value;
            break;
        case com_port::kSetParity:
            // Kept as a letter so that check_server_line can compare it with the format's own.
            server_line_.parity = com_port_parity_letter(message.value);
            break;
        case com_port::kSetStopSize:
            server_line_.stop_size = message.value;
            break;
        case com_port::kNotifyModemState:
            cts_reported((message.value & com_port::kModemCts) != 0);
            break;
        // Suspend and resume are the server's own requests that we pause or continue sending,
        // apart from the CTS state reported above.
        case com_port::kFlowControlSuspend:
            set_suspended(true);
            break;
        case com_port::kFlowControlResume:
            set_suspended(false);
            break;
        default:
            break;  // line state, signature, the answers to SET-CONTROL and PURGE-DATA
    }
}

// With BINARY the bytes 41 FF 0D leave as 41 FF FF 0D; without it a NUL follows the CR. The probe
// is told of the output because it is meant for a quiet line.
std::string Rfc2217Port::frame_output(std::string_view data) {
    liveness_.output_sent();
    return telnet_escape(data, options_.local_enabled(telnet::kBinary));
}

void Rfc2217Port::send_flow() {
    const FlowSettings& flow = line_settings().flow;
    // Hardware flow wins when both are set, so the server is never asked for the two together.
    if (flow.xon_xoff_in_device && !flow.rts_cts) {
        // The server's own line stops on the machine's DC3: the stop no longer waits for the
        // network's round trip. Both directions, as a local tty's IXON and IXOFF.
        send_raw(com_port_command(com_port::kSetControl, com_port::kFlowXonXoff) +
                 com_port_command(com_port::kSetControl, com_port::kInboundFlowXonXoff));
        inbound_xon_xoff_ = true;
    } else {
        send_raw(com_port_command(com_port::kSetControl,
                                  flow.rts_cts ? com_port::kFlowHardware : com_port::kFlowNone));
        // The inbound direction is only ever changed by the device's XON/XOFF: it is put back
        // where this session changed it, and left alone otherwise.
        if (inbound_xon_xoff_) {
            send_raw(com_port_command(com_port::kSetControl, com_port::kInboundFlowNone));
            inbound_xon_xoff_ = false;
        }
    }
    send_dtr(flow.dtr);
    // Under hardware flow the server works RTS itself, and setting the line by hand would
    // interfere with that.
    if (!flow.rts_cts) send_rts(flow.rts);
}

void Rfc2217Port::send_dtr(bool on) {
    send_raw(com_port_command(com_port::kSetControl, on ? com_port::kDtrOn : com_port::kDtrOff));
}

void Rfc2217Port::send_rts(bool on) {
    send_raw(com_port_command(com_port::kSetControl, on ? com_port::kRtsOn : com_port::kRtsOff));
}

// Without both_directions only the data received from the machine is dropped, and output the
// server still holds goes on to the line.
void Rfc2217Port::send_purge(bool both_directions) {
    send_raw(com_port_command(com_port::kPurgeData,
                              both_directions ? com_port::kPurgeBoth : com_port::kPurgeReceived));
}

}  // namespace perfora
