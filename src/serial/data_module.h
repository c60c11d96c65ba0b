#pragma once

#include <functional>
#include <memory>

#include "app/event_loop.h"

namespace perfora {

// The data module: owner of the serial port and of the system's timers. Timers are created
// disabled; each handler stops its own timer first, so they act as one-shot deferred calls.
class TDataModule1 {
  public:
    explicit TDataModule1(EventLoop& loop);

    // Lists the current folder once the main window has its final size.
    void set_first_dir_handler(std::function<void()> handler) { first_dir_ = std::move(handler); }
    Timer& FirstDIRTimer() { return *first_dir_timer_; }

  private:
    void DataModuleCreate();
    void FirstDIRTimerTimer();

    EventLoop& loop_;
    std::unique_ptr<Timer> first_dir_timer_;
    std::function<void()> first_dir_;
};

}  // namespace perfora
