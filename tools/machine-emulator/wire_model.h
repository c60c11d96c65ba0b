#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace perfora::machine {

// Every time inside the emulator is a distance from the moment it started. The model classes
// never look at a clock: the main loop hands them the time, the tests hand them virtual time.
using Duration = std::chrono::nanoseconds;
using Timestamp = std::chrono::nanoseconds;

// The character frame of the serial line, written the way machine manuals write it: "7E2" is
// seven data bits, even parity, two stop bits.
struct Frame {
    int data_bits = 7;
    char parity = 'E';  // 'N', 'E', 'O', 'M' or 'S'
    int stop_bits = 2;

    // What one character costs on the wire: start bit, data, parity bit if any, stop bits.
    int bits_per_character() const;
    std::string name() const;
};

std::optional<Frame> parse_frame(std::string_view text);

// The time one character occupies the line at `baud` with `frame`.
Duration character_time(long baud, const Frame& frame);

// A byte from the terminal and the moment the line delivered it to the machine.
struct ArrivedByte {
    unsigned char byte = 0;
    Timestamp at{};
};

// The terminal's direction of the line. The terminal program may write a whole block at once
// and the pty swallows it, but a real cable hands the control one character per character
// time; so bytes read from the master wait here until their modelled arrival.
class InboundLine {
  public:
    explicit InboundLine(Duration character_time) : character_time_(character_time) {}

    void read(std::string_view bytes, Timestamp read_at);

    bool empty() const { return queue_.empty(); }
    std::size_t queued() const { return queue_.size(); }
    std::optional<Timestamp> next_arrival() const;
    // The byte that arrives next; only when not empty().
    ArrivedByte pop();

  private:
    Duration character_time_;
    std::deque<ArrivedByte> queue_;
    std::optional<Timestamp> last_arrival_;
};

// The machine's direction of the line: the transmitter is busy for one character time after
// every byte it starts. Handshake characters wait in a queue of their own and go out before
// any data, the way a control's UART puts XOFF ahead of the program it is punching.
class OutboundLine {
  public:
    explicit OutboundLine(Duration character_time) : character_time_(character_time) {}

    Duration character_time() const { return character_time_; }
    // The earliest moment the next character can start.
    Timestamp free_at() const { return free_at_; }
    // Records a character that started at `at` (not before free_at()).
    void started(Timestamp at) { free_at_ = at + character_time_; }

    void queue_control(unsigned char byte, Timestamp at);
    std::optional<Timestamp> control_ready() const;
    unsigned char pop_control();
    bool control_pending() const { return !controls_.empty(); }

  private:
    struct Pending {
        unsigned char byte;
        Timestamp ready;
    };
    Duration character_time_;
    Timestamp free_at_{};
    std::deque<Pending> controls_;
};

}  // namespace perfora::machine
