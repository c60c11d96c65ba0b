#include "qt/wire_pacer.h"

#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

namespace perfora {
namespace {

// How fast a late wake-up is forgotten: each write keeps this share of the worst lateness seen,
// so a spike fades to half in about 500 writes (half a second at 9600 baud). A busy machine's
// spikes come more often than that, and the budget stays up while they do; a lone one does not
// keep costing slip long after.
constexpr double kFade = 0.99861;

}  // namespace

WirePacer::WirePacer() : WirePacer([] { return Clock::now(); }, nullptr) {}

WirePacer::WirePacer(std::function<Clock::time_point()> now, Sleep sleep)
    : now_(std::move(now)), sleep_(std::move(sleep)) {
    configure(9600, 11);
}

void WirePacer::configure(int baud_rate, int bits_per_character) {
    const auto nanos = 1'000'000'000LL * std::max(bits_per_character, 1) / std::max(baud_rate, 1);
    character_time_ = std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(nanos));
    reset();
}

void WirePacer::reset() {
    line_free_ = now_();
    waited_ = false;
}

double WirePacer::budget() const {
    const double character_ns = std::chrono::duration<double, std::nano>(character_time_).count();
    return std::clamp(kMinBudget + lateness_ns_ / character_ns, kMinBudget, kMaxBudget);
}

WirePacer::Clock::time_point WirePacer::release_time() const {
    // One more byte may go once what is in flight has come down to the budget less one.
    return line_free_ -
           std::chrono::duration_cast<Clock::duration>((budget() - 1.0) * character_time_);
}

void WirePacer::before_write() {
    wait_for(release_time());
}

void WirePacer::wait_for(Clock::time_point release) {
    if (release <= now_()) return;  // its time has come (or passed): no waiting, no catching up
    sleep_until(release);
    waited_ = true;
    planned_ = release;
}

void WirePacer::after_write(int bytes) {
    const Clock::time_point now = now_();
    if (waited_) {
        // Everything between the planned moment and the write counts: the wake-up itself and
        // whatever the caller did on the way (its look at the handshake, its event pump).
        const double late_ns =
            std::max(0.0, std::chrono::duration<double, std::nano>(now - planned_).count());
        lateness_ns_ = std::max(late_ns, lateness_ns_ * kFade);
        waited_ = false;
    }
    line_free_ = std::max(line_free_, now) + bytes * character_time_;
}

double WirePacer::in_flight() const {
    const auto ahead = line_free_ - now_();
    if (ahead <= Clock::duration::zero()) return 0;
    return std::chrono::duration<double>(ahead) / std::chrono::duration<double>(character_time_);
}

void WirePacer::sleep_until(Clock::time_point deadline) {
    if (sleep_) {
        sleep_(deadline - now_());
        return;
    }
    // The default timer slack lets the kernel wake us up to 50 microseconds late to batch
    // wake-ups; a tenth of a character at 19200 baud is worth more than the batching. The slack
    // is the calling thread's own (prctl sets it for that thread alone), so the flag is one per
    // thread: each engine's thread sets its slack once, before its first paced sleep; a static
    // flag would leave every thread but the first at 50 microseconds.
    thread_local bool slack_set = false;
    if (!slack_set) {
        ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        slack_set = true;
    }
    // An absolute deadline: a signal or a late start of the sleep does not push it back.
    // steady_clock is CLOCK_MONOTONIC on Linux.
    const auto since_epoch =
        std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch());
    timespec at{};
    at.tv_sec = static_cast<time_t>(since_epoch.count() / 1'000'000'000);
    at.tv_nsec = static_cast<long>(since_epoch.count() % 1'000'000'000);
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

}  // namespace perfora
