/*
 * Runs timers on a virtual clock, so a test spends no real time waiting. A FakeTimer is only a
 * handle that edits its entry in the loop's map, while advance() and run_until() pick the active
 * entry due first, re-arm it and run its handler. The loop has to outlive the timers it hands out,
 * since each one erases its entry when destroyed.
 */
#include "support/fake_event_loop.h"

#include <limits>

namespace perfora::testing {

class FakeTimer : public Timer {
  public:
    FakeTimer(FakeEventLoop& loop, int id) : loop_(loop), id_(id) {}
    ~FakeTimer() override { loop_.timers_.erase(id_); }
    void set_interval(int milliseconds) override {
        state().interval = milliseconds;
        // A running timer starts its wait afresh from the present time; a stopped one only keeps
        // the new interval for start().
        if (state().active) state().due = loop_.now_ + milliseconds;
    }
    int interval() const override { return loop_.timers_.at(id_).interval; }
    void start() override {
        state().active = true;
        state().due = loop_.now_ + state().interval;
    }
    void stop() override { state().active = false; }
    bool is_active() const override { return loop_.timers_.at(id_).active; }

  private:
    FakeEventLoop::TimerState& state() { return loop_.timers_.at(id_); }
    FakeEventLoop& loop_;
    int id_;
};

std::unique_ptr<Timer> FakeEventLoop::create_timer(std::function<void()> on_timeout) {
    const int id = next_id_++;
    timers_[id].handler = std::move(on_timeout);
    return std::make_unique<FakeTimer>(*this, id);
}

void FakeEventLoop::process_messages() {
    ++process_messages_calls;
    if (on_process_messages) on_process_messages();
}

void FakeEventLoop::wait_for_events(int max_ms) {
    process_messages();
    advance(max_ms);
}

void FakeEventLoop::advance(std::int64_t milliseconds) {
    const std::int64_t end = now_ + milliseconds;
    for (;;) {
        int next = -1;
        std::int64_t due = std::numeric_limits<std::int64_t>::max();
        for (const auto& [id, timer] : timers_) {
            // The strict comparison lets the lowest id go first when two timers fall due together.
            if (timer.active && timer.due <= end && timer.due < due) {
                due = timer.due;
                next = id;
            }
        }
        if (next < 0) break;
        now_ = due;
        auto& timer = timers_.at(next);
        // Re-armed before the handler runs, so a stop() or new interval set inside it stands. With
        // interval 50, advance(120) from 0 fires at 50 and 100 and ends at 120. An interval of 0
        // counts as 1, or the clock would never get past this moment.
        timer.due = now_ + (timer.interval > 0 ? timer.interval : 1);
        // Copied, because a handler may destroy its own timer, and the stored function with it.
        const auto handler = timer.handler;
        handler();
    }
    now_ = end;
}

bool FakeEventLoop::run_until(const std::function<bool()>& done, std::int64_t max_ms) {
    const std::int64_t end = now_ + max_ms;
    for (;;) {
        process_messages();
        if (done()) return true;
        int next = -1;
        std::int64_t due = std::numeric_limits<std::int64_t>::max();
        for (const auto& [id, timer] : timers_) {
            if (timer.active && timer.due < due) {
                due = timer.due;
                next = id;
            }
        }
        if (next < 0 || due > end) return false;
        // sleep_ms() moves the clock without firing anything, so a timer can be overdue here; the
        // clock must not go back to it.
        if (due > now_) now_ = due;
        auto& timer = timers_.at(next);
        timer.due = now_ + (timer.interval > 0 ? timer.interval : 1);
        const auto handler = timer.handler;
        handler();
    }
}

}  // namespace perfora::testing
