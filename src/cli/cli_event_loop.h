#pragma once

#include <functional>

#include "qt/qt_event_loop.h"

namespace perfora {

// Qt's event loop with a look-in of the command's own before every timer of the core fires and
// every time the core pumps events: a send's line loop takes every byte, and every look at a
// held feed, on a timer, and the commands' own waits pump, so the command can act (Ctrl-C, its
// time-out) before the next byte of a send that runs for as long as the machine lets it, and
// between the parts of a flood of received bytes that one arrival brought.
class CliEventLoop : public QtEventLoop {
  public:
    // Run before and after every pump; empty for none.
    void set_on_pump(std::function<void()> on_pump) { on_pump_ = std::move(on_pump); }

    std::unique_ptr<Timer> create_timer(std::function<void()> on_timeout) override;
    void process_messages() override;
    void wait_for_events(int max_ms) override;
    void look_in() override;

  private:

    std::function<void()> on_pump_;
};

}  // namespace perfora
