#pragma once

#include <map>
#include <vector>

#include "serial/event_loop.h"

namespace perfora::testing {

// Virtual time: timers fire only when the test advances the clock, sleeps advance it.
class FakeEventLoop : public EventLoop {
  public:
    std::unique_ptr<Timer> create_timer(std::function<void()> on_timeout) override;
    void process_messages() override;
    // Pumps, then lets virtual time run on by `max_ms` (firing timers) as a real wait would.
    void wait_for_events(int max_ms) override;
    void sleep_ms(int milliseconds) override { now_ += milliseconds; }
    std::int64_t now_ms() const override { return now_; }

    // Moves the clock forward, firing every timer that falls due on the way, in time order.
    void advance(std::int64_t milliseconds);
    // Runs as a real event loop does until `done`: pumps, then fires the next timer that falls
    // due, moving the clock on to it. False when `done` did not come within `max_ms` of
    // virtual time, or nothing was left to fire.
    bool run_until(const std::function<bool()>& done, std::int64_t max_ms = 3'600'000);

    int process_messages_calls = 0;
    // Run on every process_messages(), for tests that inject events in the middle of a loop
    // (the fake port's pump goes here).
    std::function<void()> on_process_messages;

  private:
    friend class FakeTimer;
    struct TimerState {
        std::function<void()> handler;
        int interval = 0;
        bool active = false;
        std::int64_t due = 0;
    };
    std::int64_t now_ = 0;
    int next_id_ = 0;
    std::map<int, TimerState> timers_;
};

}  // namespace perfora::testing
