#pragma once

#include <cstdint>
#include <iosfwd>
#include <string_view>

namespace perfora {

class CliEventLoop;
class Terminal;

// The two ways a transfer command ends early: the operator's Ctrl-C and the command's time
// limit. Either presses Reset once, from inside the event pump, so that it reaches the
// transfer however it waits: running, held by the machine's XOFF or CTS, or armed for the
// machine's signal; a running send stops before its next byte. A second Ctrl-C ends the
// program at once: it is the way out of a wait that no pump breaks, such as a write the
// driver holds.
class TransferWatch {
  public:
    // `timeout_s` counts from now; 0 for no limit. Ctrl-C is taken over until destruction.
    TransferWatch(Terminal& terminal, CliEventLoop& loop, double timeout_s);
    ~TransferWatch();
    TransferWatch(const TransferWatch&) = delete;
    TransferWatch& operator=(const TransferWatch&) = delete;

    // True once Reset was pressed here: the transfer is over whatever the status says (an
    // armed send that was reset shows only the port's state).
    bool ended() const { return why_ != Why::kRunning; }
    // One line on what ended the `transfer` ("send", "receive"); nothing when it was not
    // ended here.
    void report(std::ostream& err, std::string_view transfer) const;

  private:
    enum class Why { kRunning, kInterrupted, kTimedOut };
    void look();

    Terminal& terminal_;
    CliEventLoop& loop_;
    double timeout_s_;
    std::int64_t deadline_ms_ = -1;
    Why why_ = Why::kRunning;
    void (*previous_handler_)(int) = nullptr;
};

}  // namespace perfora
