/*
 * Turns a serial frame and a baud rate into the time one character takes, and uses such times to
 * lay out bytes on a line. InboundLine spreads bytes that were read together into separate
 * arrivals; OutboundLine keeps control bytes in a queue with the time each may leave. Both are
 * polled: ask for the next time, then pop.
 */
#include "machine-emulator/wire_model.h"

#include <algorithm>
#include <cctype>

namespace perfora::machine {

int Frame::bits_per_character() const {
    // The leading 1 is the start bit: 8N1 makes 10 bits, 7E2 makes 11.
    return 1 + data_bits + (parity == 'N' ? 0 : 1) + stop_bits;
}

std::string Frame::name() const {
    return std::to_string(data_bits) + parity + std::to_string(stop_bits);
}

std::optional<Frame> parse_frame(std::string_view text) {
    if (text.size() != 3) return std::nullopt;
    Frame frame;
    if (text[0] < '5' || text[0] > '8') return std::nullopt;
    frame.data_bits = text[0] - '0';
    // std::toupper is undefined for negative values, which a plain char can hold.
    frame.parity = static_cast<char>(std::toupper(static_cast<unsigned char>(text[1])));
    if (std::string_view("NEOMS").find(frame.parity) == std::string_view::npos) {
        return std::nullopt;
    }
    if (text[2] != '1' && text[2] != '2') return std::nullopt;
    frame.stop_bits = text[2] - '0';
    return frame;
}

Duration character_time(long baud, const Frame& frame) {
    // Rounded to the nanosecond: at 115200 baud the error is below one part in 80 000.
    const long long bits = frame.bits_per_character();
    // Adding half the divisor rounds to nearest: 10 bits at 9600 baud give 1041667 ns. The baud
    // rate must be above zero.
    return Duration((bits * 1'000'000'000LL + baud / 2) / baud);
}

void InboundLine::read(std::string_view bytes, Timestamp read_at) {
    for (char c : bytes) {
        Timestamp at = read_at;
        // Three bytes read at once on an idle line with 1 ms characters arrive at 0, 1 and 2 ms
        // after the read.
        if (last_arrival_) at = std::max(at, *last_arrival_ + character_time_);
        last_arrival_ = at;
        queue_.push_back({static_cast<unsigned char>(c), at});
    }
}

std::optional<Timestamp> InboundLine::next_arrival() const {
    if (queue_.empty()) return std::nullopt;
    return queue_.front().at;
}

// The queue must not be empty; next_arrival() tells.
ArrivedByte InboundLine::pop() {
    ArrivedByte front = queue_.front();
    queue_.pop_front();
    return front;
}

void OutboundLine::queue_control(unsigned char byte, Timestamp at) {
    controls_.push_back({byte, at});
}

// Only the front counts, so a control byte waits for those queued before it even if its own time
// has come.
std::optional<Timestamp> OutboundLine::control_ready() const {
    if (controls_.empty()) return std::nullopt;
    return controls_.front().ready;
}

unsigned char OutboundLine::pop_control() {
    const unsigned char byte = controls_.front().byte;
    controls_.pop_front();
    return byte;
}

}  // namespace perfora::machine
