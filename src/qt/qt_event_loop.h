#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>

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

    // Where an exception that leaves a timer's handler goes: without a handler it goes on up
    // through Qt's loop to the application's own catch, as the window's does. A loop that runs
    // a machine line on a thread of its own gives it to the line instead.
    using ErrorHandler = std::function<void(std::exception_ptr)>;
    void set_error_handler(ErrorHandler handler) { *error_handler_ = std::move(handler); }

  private:
    QElapsedTimer clock_;
    QTimer wake_;
    std::shared_ptr<ErrorHandler> error_handler_ = std::make_shared<ErrorHandler>();
};

}  // namespace perfora
