/*
 * Decides whether a running script may go on, from a halt flag, a time budget and a periodic poll.
 * The count hook and the end of each host call both come here; the first reason found is kept in
 * stop_, and later checks just report it.
 */
#include "script/script_watch.h"

#include <exception>

namespace perfora {

void ScriptWatch::begin_run() {
    halt_requested_.store(false, std::memory_order_relaxed);
    running_ = true;
    stop_ = Stop::kNone;
    failure_.clear();
    host_ns_ = 0;
    waiting_ = 0;
    run_start_ns_ = now();
    last_poll_ns_ = run_start_ns_;
}

bool ScriptWatch::check() {
    if (!running_) return true;
    if (stopping()) return false;
    if (halt_requested()) {
        halt();
        return false;
    }
    const std::int64_t at = now();
    if (!within_limit(at)) return false;
    if (poll_ && at - last_poll_ns_ >= kPollIntervalNs) poll(at);
    return !stopping();
}

bool ScriptWatch::within_limit(std::int64_t at) {
    // Only the script's share counts: 7 s elapsed with 3 s of host time is 4 s, inside a 5 s
    // limit.
    if (at - run_start_ns_ - host_ns_ <= run_limit_ns_) return true;
    fail("the script ran longer than " + limit_text());
    return false;
}

bool ScriptWatch::host_call_ended() {
    if (!running_) return true;
    const std::int64_t at = now();
    if (!stopping() && halt_requested()) halt();
    if (!stopping()) within_limit(at);
    if (!stopping() && poll_ && at - last_poll_ns_ >= kPollIntervalNs) poll(at);
    return !stopping();
}

bool ScriptWatch::pump() {
    if (!running_) return true;
    if (!stopping() && halt_requested()) halt();
    // Polls without waiting for the interval and leaves the time limit to the other checks.
    if (!stopping() && poll_) poll(now());
    return !stopping();
}

void ScriptWatch::poll(std::int64_t at) {
    try {
        poll_();
    } catch (const std::exception& e) {
        fail(e.what());
    } catch (...) {
        fail("an unknown error in the event pump");
    }
    // Taken after the poll, so a slow one does not make the next due at once.
    last_poll_ns_ = now();
    // Inside a Waiting scope the scope counts the poll's time already.
    if (waiting_ == 0) host_ns_ += last_poll_ns_ - at;
    // The poll itself may have delivered the halt request.
    if (!stopping() && halt_requested()) halt();
}

std::string ScriptWatch::limit_text() const {
    // Whole seconds print as such, 5000 ms as "5 s"; 1500 ms stays "1500 ms".
    if (run_limit_ns_ % 1'000'000'000 == 0) {
        return std::to_string(run_limit_ns_ / 1'000'000'000) + " s";
    }
    return std::to_string(run_limit_ns_ / 1'000'000) + " ms";
}

}  // namespace perfora
