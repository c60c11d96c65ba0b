#include "cli/cli_event_loop.h"

namespace perfora {

void CliEventLoop::look_in() {
    if (on_pump_) on_pump_();
}

std::unique_ptr<Timer> CliEventLoop::create_timer(std::function<void()> on_timeout) {
    return QtEventLoop::create_timer([this, handler = std::move(on_timeout)] {
        look_in();
        if (handler) handler();
    });
}

void CliEventLoop::process_messages() {
    look_in();
    QtEventLoop::process_messages();
    // The last look comes right before the core goes on with its next byte.
    look_in();
}

void CliEventLoop::wait_for_events(int max_ms) {
    look_in();
    QtEventLoop::wait_for_events(max_ms);
    look_in();
}

}  // namespace perfora
