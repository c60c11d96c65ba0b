#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string_view>

#include "machine-emulator/wire_model.h"

namespace perfora::machine {

// The terminal's direction of the line as a real UART makes it, so that every sender is
// measured the same way, ours or `cat` on a tty with ixon. Bytes the sender hands over wait in
// the driver's queue; the driver moves them into a transmit FIFO of a few bytes; the wire takes
// them from the FIFO one character time each, back to back. When the machine's XOFF has come
// in completely the driver stops refilling the FIFO, and goes on when the XON has: what is in
// the FIFO by then goes out anyway. That is all a driver can do, whatever it is told, so the
// bytes that start on the wire after an XOFF are the slip a sender cannot hide behind the
// emulator's own read times.
//
// Driven by explicit time like the rest of the model: read() at the moment the emulator read
// the bytes, stop_at() and go_at() at the moment the driver sees the handshake (ahead of time
// is fine), and step() at each moment next_event() names.
class UartLine {
  public:
    UartLine(Duration character_time, std::size_t fifo_size);

    void read(std::string_view bytes, Timestamp at);
    void stop_at(Timestamp at);
    void go_at(Timestamp at);

    // The next moment something happens on the line: a byte enters the FIFO, starts on the
    // wire or arrives, or the driver stops or goes on.
    std::optional<Timestamp> next_event() const;
    // Carries out what happens at `at` (the time next_event() gave); the byte that arrived at
    // the machine then, if one did. A byte arrives one character time after its start.
    std::optional<ArrivedByte> step(Timestamp at);

    // Bytes handed over by `at` that had not arrived: in the driver's queue, the FIFO and the
    // one on the wire.
    std::size_t queued_at(Timestamp at) const;
    bool empty() const { return pending_.empty() && fifo_.empty() && !wire_; }

  private:
    struct Byte {
        unsigned char value;
        Timestamp at;  // read, entered the FIFO, or started on the wire
    };
    struct Transition {
        Timestamp at;
        bool stop;
    };
    std::optional<Timestamp> next_entry() const;
    std::optional<Timestamp> next_start() const;

    Duration character_time_;
    std::size_t fifo_size_;
    std::deque<Byte> pending_;  // the driver's queue
    std::deque<Byte> fifo_;
    std::optional<Byte> wire_;
    Timestamp wire_free_{};
    Timestamp clock_{};  // the moment the line has been run to
    bool stopped_ = false;
    std::deque<Transition> transitions_;  // in time order
};

}  // namespace perfora::machine
