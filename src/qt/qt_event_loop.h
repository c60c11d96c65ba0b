#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include "serial/event_loop.h"

namespace perfora {

// The core's timers, event pump and sleeps on Qt's event loop of the calling thread.
class QtEventLoop : public EventLoop {
  public:
    QtEventLoop();
    std::unique_ptr<Timer> create_timer(std::function<void()> on_timeout) override;
    void process_messages() override;
    void wait_for_events(int max_ms) override;
    void sleep_ms(int milliseconds) override;
    std::int64_t now_ms() const override;

  private:
    QElapsedTimer clock_;
    QTimer wake_;
};

}  // namespace perfora
