#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine-emulator/report.h"
#include "machine-emulator/wire_model.h"

namespace perfora::machine {

// Which way a Mazak control moves a Mazatrol program.
enum class MazatrolMode {
    send,    // the control punches its file to the terminal
    receive  // the control asks the terminal for a program and stores it
};

// The control's side of the Mazatrol block protocol. The control leads: it says something
// ending in EOT, waits for the terminal's answer, and goes on. Driven by explicit time like
// the rest of the model.
//
// Sending: "p2" (repeated until the terminal is ready) until "p0A"; then each block of the
// file, STX to EOT, each waiting for "p08"; then the end marks "pA" and "pA", the first
// answered with one "p08", the second with two.
// Receiving: "q" (repeated until the terminal is ready) until "q08"; then "p4" for every
// block, which comes back after a "p08" and is stored; a bare "p08" or no answer ends the
// program, and the end marks follow as above. A terminal that stops answering ends the
// exchange as well.
class MazatrolSession {
  public:
    // How long the control waits for an answer, and how often it asks whether the terminal
    // is ready.
    static constexpr Duration kPatience = std::chrono::seconds(2);
    static constexpr Duration kPollInterval = std::chrono::seconds(1);

    // `program` is the file to punch (sending only). The first message is there at once.
    MazatrolSession(MazatrolMode mode, std::string_view program);

    // A byte from the terminal at its arrival.
    void arrived(unsigned char byte, Timestamp at);
    // The message handed out last has left the control completely at `at`: the wait for the
    // answer starts.
    void message_left(Timestamp at);
    // Polls and patience that fall due up to `now`.
    void run_until(Timestamp now);
    std::optional<Timestamp> next_deadline() const;

    // What the control says next; empty when it waits.
    bool has_outgoing() const { return !outgoing_.empty(); }
    std::string take_outgoing();

    // Called with every block stored while receiving, STX to EOT.
    void set_block_listener(std::function<void(std::string_view)> listener) {
        on_block_ = std::move(listener);
    }

    bool done() const { return state_ == State::done; }
    MazatrolReport report() const;
    // The file's bytes after its last EOT: no whole block, so the control keeps them back.
    std::size_t bytes_not_sent() const { return bytes_not_sent_; }

  private:
    enum class State { readiness, blocks, first_end_mark, second_end_mark, done };

    void say(std::string message);
    void handle(const std::string& message, Timestamp at);
    void next_block();
    void end_marks();
    void gave_up();

    MazatrolMode mode_;
    std::vector<std::string> blocks_;
    std::size_t bytes_not_sent_ = 0;
    State state_ = State::readiness;
    std::string outgoing_;
    bool waiting_for_departure_ = false;
    std::optional<Timestamp> deadline_;
    std::string incoming_;
    std::size_t next_block_ = 0;
    int answers_to_second_mark_ = 0;
    MazatrolReport report_;
    std::function<void(std::string_view)> on_block_;
};

}  // namespace perfora::machine
