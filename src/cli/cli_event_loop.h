#pragma once

#include <functional>

#include "qt/qt_event_loop.h"

namespace perfora {

// Qt's event loop with a look-in of the command's own every time the core pumps events: a
// send does that before every byte and on every turn of a handshake wait, and the commands'
// own waits do it too, so the command can act inside a send that runs for as long as the
// machine lets it.
class CliEventLoop : public QtEventLoop {
  public:
    // Run before and after every pump; empty for none.
    void set_on_pump(std::function<void()> on_pump) { on_pump_ = std::move(on_pump); }

    void process_messages() override;
    void wait_for_events(int max_ms) override;

  private:
    void look_in();

    std::function<void()> on_pump_;
};

}  // namespace perfora
