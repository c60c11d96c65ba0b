#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "machine-emulator/wire_model.h"

namespace perfora::machine {

struct BufferSettings {
    std::size_t capacity = 256;
    std::size_t xoff_at = 192;  // DC3 once the level rises above this
    std::size_t xon_at = 64;    // DC1 once it falls below this again
    // Characters per second the control executes out of the buffer; 0 takes every byte the
    // moment it arrives, so the buffer never fills.
    double consume_cps = 0;
    bool handshake = true;  // false: the control never sends DC3/DC1 and only overruns
};

// The control's receive buffer: fills with every data byte that arrives, empties at the rate
// the control executes blocks, and asks the terminal to stop and go on at its two marks.
class ReceiveBuffer {
  public:
    enum class Signal { none, xoff, xon };

    explicit ReceiveBuffer(const BufferSettings& settings) : settings_(settings) {}

    // Executes what the control has got through by `now`. Returns xon when the level fell
    // below the low mark while the buffer had the terminal stopped.
    Signal drain(Timestamp now);
    // A data byte arrives at `at`, after what was executed by then. A byte for a full buffer
    // is lost (an overrun). Returns xoff when the level rose above the high mark; a DC1 that
    // became due meanwhile is left to the next drain().
    Signal arrive(Timestamp at);
    // A DC1 went out for another reason (an operator's command): the terminal will go on, so
    // the buffer may have to stop it again.
    void released() { stopped_ = false; }

    // When drain() will next return xon, if it will without further bytes.
    std::optional<Timestamp> next_xon() const;

    std::size_t level() const { return level_; }
    bool stopped() const { return stopped_; }
    std::uint64_t overruns() const { return overruns_; }

  private:
    void execute_until(Timestamp now);
    std::uint64_t executable_by(Timestamp t) const;
    Timestamp time_of_execution(std::uint64_t count) const;

    BufferSettings settings_;
    std::size_t level_ = 0;
    bool stopped_ = false;
    std::uint64_t overruns_ = 0;
    // Execution runs continuously from `run_start_` while there is something to execute;
    // `run_executed_` counts the bytes done in this run. An empty buffer ends the run.
    Timestamp run_start_{};
    std::uint64_t run_executed_ = 0;
    Timestamp seen_{};  // the latest moment the buffer was told about
};

}  // namespace perfora::machine
