#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace perfora {

// A user-interface timer. It repeats until stopped; the system's handlers use it as a one-shot
// deferred call by stopping it first thing.
class Timer {
  public:
    virtual ~Timer() = default;
    virtual void set_interval(int milliseconds) = 0;
    virtual int interval() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool is_active() const = 0;
};

// Time and events, through one object so that tests can run on virtual time: timers, the
// event pump of long loops, and the sleeps of the character delay and the Mazatrol pauses.
class EventLoop {
  public:
    virtual ~EventLoop() = default;
    virtual std::unique_ptr<Timer> create_timer(std::function<void()> on_timeout) = 0;
    // Lets every pending window, timer and serial-port event run, then returns.
    virtual void process_messages() = 0;
    // The same, but waits up to `max_ms` for an event when none is pending.
    virtual void wait_for_events(int max_ms) = 0;
    // Blocks the calling thread; no events are handled meanwhile.
    virtual void sleep_ms(int milliseconds) = 0;
    virtual std::int64_t now_ms() const = 0;
    // Called between the parts of one long piece of work that handles no events meanwhile,
    // such as the digest of a flood of received bytes: a front end that acts between two
    // turns of the loop (a command's time limit, Ctrl-C) looks in here. Nothing else runs.
    virtual void look_in() {}
};

// A timer that acts as a one-shot deferred call: it is created stopped, and when it fires it
// stops itself before the handler runs (a handler may start it again).
inline std::unique_ptr<Timer> create_one_shot_timer(EventLoop& loop, int interval_ms,
                                                    std::function<void()> handler) {
    auto self = std::make_shared<Timer*>(nullptr);
    auto timer = loop.create_timer([self, handler = std::move(handler)] {
        (*self)->stop();
        handler();
    });
    *self = timer.get();
    timer->set_interval(interval_ms);
    return timer;
}

}  // namespace perfora
