#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine-emulator/handshake.h"
#include "machine-emulator/mazatrol_session.h"
#include "machine-emulator/punch.h"
#include "machine-emulator/receive_buffer.h"
#include "machine-emulator/report.h"
#include "machine-emulator/uart_line.h"
#include "machine-emulator/wire_model.h"

namespace perfora::machine {

struct MachineSettings {
    Duration character_time{};
    BufferSettings buffer;
    // When the control asks for a program on its own: one DC1 at that moment.
    std::optional<Timestamp> request_at;
    // The terminal's UART: a transmit FIFO of this many bytes in front of the wire, which the
    // driver stops refilling at the machine's XOFF (UartLine). 0 leaves it out: bytes read from
    // the pty arrive at the moment of the read, one character time apart. With it, the bytes the
    // machine sends are also handed to the pty only once their stop bit is done, as a UART's
    // receiver hands them on: a DC1 or DC3 never reaches the terminal before it could have.
    std::size_t uart_fifo = 0;
    // Whether that driver stops refilling the FIFO once the machine's DC3 has come in (a tty
    // with ixon); a sender that reads XON/XOFF itself has it off, and everything it wrote before
    // it stopped goes out.
    bool uart_driver_stops = true;
};

// The CNC control as the cable sees it, driven by explicit time: whoever owns it reports the
// bytes read from the pty with the moment they were read, lets it run up to the present, and
// writes out what it sent. Inside, every event happens at its modelled moment and in the order
// the line would have produced it, however late the caller comes to look.
class Machine {
  public:
    explicit Machine(const MachineSettings& settings);

    // Bytes the terminal wrote, read from the pty at `at`.
    void read(std::string_view bytes, Timestamp at);
    // A handshake character on the operator's word (or a script's): DC1 or DC3.
    void send_control(unsigned char byte, Timestamp at);
    // Starts punching `bytes` (already framed) at `start`; false while another punch runs.
    bool start_punch(std::string bytes, PunchPacing pacing, Timestamp start);
    // Starts a Mazatrol exchange at `start`: from then on every byte from the terminal goes to
    // it (there is no XON/XOFF in that protocol), and what the control says goes out as
    // punches. False while a punch or an exchange runs.
    bool start_mazatrol(MazatrolMode mode, std::string_view program, Timestamp start);

    // Runs every event up to and including `now`. The bytes that left the machine meanwhile
    // are appended to `sent`, in order, each having left one character time after the one
    // before (with the UART model: each once it has come in whole).
    void run_until(Timestamp now, std::string& sent);
    // The next moment run_until() has something to do, if any.
    std::optional<Timestamp> next_event() const;

    // Called with every byte from the terminal at its arrival, in order.
    void set_arrival_listener(std::function<void(const ArrivedByte&)> listener) {
        on_arrival_ = std::move(listener);
    }

    // Called with every block a Mazatrol receive stores, in order.
    void set_block_listener(std::function<void(std::string_view)> listener) {
        on_block_ = std::move(listener);
    }

    // Nothing under way: no byte waiting to arrive or to leave, no punch running or due, no
    // request due, no Mazatrol exchange unfinished, and the line not held.
    bool quiet() const;
    std::optional<Timestamp> last_activity() const { return last_activity_; }
    std::uint64_t bytes_received() const { return log_.bytes(); }
    bool punch_completed() const { return punches_completed_ > 0; }
    bool punching() const { return punch_ && !punch_->finished(); }

    const ReceiveBuffer& buffer() const { return buffer_; }
    const HandshakeMeter& handshake() const { return meter_; }
    Report report() const;

  private:
    std::optional<Timestamp> next_departure() const;
    std::optional<Timestamp> next_arrival() const;
    void begin_punch(std::string bytes, PunchPacing pacing, Timestamp start);
    // Runs the terminal's line at `at` and takes in the byte that arrived then, if one did.
    void arrive(Timestamp at);
    void take_in(const ArrivedByte& arrived);
    void drain(Timestamp at);
    void depart(Timestamp at, std::string& sent);
    // Hands what the Mazatrol exchange says to the line once the line's punch is free.
    void pump_mazatrol(Timestamp at);

    MachineSettings settings_;
    InboundLine in_;
    std::optional<UartLine> uart_;
    OutboundLine out_;
    ReceiveBuffer buffer_;
    bool held_by_operator_ = false;  // an operator's DC3 not yet followed by their DC1
    HandshakeMeter meter_;
    ReceiveLog log_;
    KeptLog kept_;
    std::vector<std::uint64_t> queued_at_xoffs_;
    struct Delivery {
        Timestamp at;
        unsigned char byte;
    };
    // Bytes on their way to the terminal's UART, each due at the end of its character.
    std::deque<Delivery> delivering_;
    std::optional<Punch> punch_;
    std::optional<Timestamp> request_at_;
    std::uint64_t bytes_punched_ = 0;
    std::uint64_t punches_completed_ = 0;
    std::optional<Timestamp> last_activity_;
    std::function<void(const ArrivedByte&)> on_arrival_;
    std::optional<MazatrolSession> mazatrol_;
    std::function<void(std::string_view)> on_block_;
};

}  // namespace perfora::machine
