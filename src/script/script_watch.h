#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

namespace perfora {

// What keeps a running script from holding the window for good. The engine's count hook asks
// it every few thousand instructions whether the run goes on:
//  - a halt requested from outside (Reset, Clear, Ctrl-C) ends the run as a halt does;
//  - a run whose time passes the limit ends with a Script Error that names the limit. The
//    script's own code counts and so do the host routines that compute for it (a Replace, a
//    line of the editor), so that a loop of host calls ends too; time spent waiting (a Wait, a
//    Stop dialog, the send that Punch makes, inside a Waiting scope) and in the event pump
//    belongs to the host;
//  - every ~50 ms of a long run the host's poll runs, so that the window repaints and the
//    Reset that the operator presses reaches request_halt() at all.
class ScriptWatch {
  public:
    // A monotonic clock in nanoseconds; the system's unless a test sets its own.
    using Clock = std::function<std::int64_t()>;
    static constexpr std::int64_t kDefaultRunLimitMs = 5000;
    static constexpr std::int64_t kPollIntervalNs = 50'000'000;

    void set_clock(Clock clock) { clock_ = std::move(clock); }
    void set_run_limit_ms(std::int64_t ms) { run_limit_ns_ = ms * 1'000'000; }
    std::int64_t run_limit_ms() const { return run_limit_ns_ / 1'000'000; }
    void set_poll(std::function<void()> poll) { poll_ = std::move(poll); }

    // Safe from anywhere: the event pump inside a running script, a signal handler, another
    // thread. Without a running script it has no effect on the next run.
    void request_halt() noexcept { halt_requested_.store(true, std::memory_order_relaxed); }
    bool halt_requested() const noexcept {
        return halt_requested_.load(std::memory_order_relaxed);
    }

    void begin_run();
    void end_run() {
        running_ = false;
        halt_requested_.store(false, std::memory_order_relaxed);
    }
    bool running() const { return running_; }

    // Why a run ends early. Once set it stays set until the run ends, so that nothing the
    // script does on the way out (a pcall, a coroutine, a closing handler) turns the end back
    // into a run that goes on.
    enum class Stop { kNone, kHalt, kFailure };
    Stop stop() const { return stop_; }
    bool stopping() const { return stop_ != Stop::kNone; }
    void halt() { stop_ = Stop::kHalt; }
    void fail(std::string message) {
        stop_ = Stop::kFailure;
        failure_ = std::move(message);
    }
    const std::string& failure() const { return failure_; }

    // The answer to the count hook: true when the run goes on; otherwise stop() says why. The
    // poll's own errors end the run as a failure with their text.
    bool check();

    // Read at the end of every host call, so the usual clock is read without the indirection.
    std::int64_t now() const { return clock_ ? clock_() : steady_now(); }
    // The end of a host call: its time counts as the script's, less what it spent waiting;
    // the poll runs when due, so that a script that spends its time in host routines (a loop
    // of Waits) lets the window live too. False when the run is to stop; stop() says why.
    bool host_call_ended();

    // While one lives, the time is the host's: a host routine that waits for the operator, the
    // machine or the clock. Scopes may nest; the outermost one counts.
    // The poll's own time inside a scope is the scope's.
    class Waiting {
      public:
        explicit Waiting(ScriptWatch& watch) : watch_(watch), began_(watch.now()) {
            ++watch_.waiting_;
        }
        ~Waiting() {
            if (--watch_.waiting_ == 0) watch_.host_ns_ += watch_.now() - began_;
        }
        Waiting(const Waiting&) = delete;
        Waiting& operator=(const Waiting&) = delete;

      private:
        ScriptWatch& watch_;
        std::int64_t began_;
    };

    // Runs the poll now (a Wait between its slices); false when the run is to stop.
    bool pump();

    // "5 s", "200 ms".
    std::string limit_text() const;

  private:
    // Runs the poll, its time the host's; `at` is now.
    void poll(std::int64_t at);
    // Ends the run when its time has passed the limit; `at` is now.
    bool within_limit(std::int64_t at);

    // The coarse monotonic clock costs a fifth of the precise one, and every host call reads
    // it twice; its few milliseconds of resolution even out over a run and are far below the
    // limit and the poll interval.
    static std::int64_t steady_now() {
#ifdef CLOCK_MONOTONIC_COARSE
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
        return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
#else
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
#endif
    }

    Clock clock_;  // empty: the system's monotonic clock
    std::int64_t run_limit_ns_ = kDefaultRunLimitMs * 1'000'000;
    std::function<void()> poll_;
    std::atomic<bool> halt_requested_{false};
    bool running_ = false;
    Stop stop_ = Stop::kNone;
    std::string failure_;
    std::int64_t run_start_ns_ = 0;
    std::int64_t host_ns_ = 0;
    std::int64_t last_poll_ns_ = 0;
    int waiting_ = 0;
};

}  // namespace perfora
