#include "qt/wire_pacer.h"

#include <algorithm>
#include <thread>

namespace perfora {

int bits_per_character(int data_bits, char parity, int stop_bits) {
    return 1 + data_bits + (parity == 'N' ? 0 : 1) + stop_bits;
}

WirePacer::WirePacer()
    : WirePacer([] { return Clock::now(); },
                [](Clock::duration d) { std::this_thread::sleep_for(d); }) {
    spin_ = nullptr;  // the real clock moves by itself while we look at it
}

WirePacer::WirePacer(std::function<Clock::time_point()> now, Sleep sleep)
    : now_(std::move(now)), sleep_(sleep), spin_(std::move(sleep)) {
    configure(9600, 11);
}

void WirePacer::configure(int baud_rate, int bits_per_character) {
    const auto nanos = 1'000'000'000LL * std::max(bits_per_character, 1) / std::max(baud_rate, 1);
    character_time_ = std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(nanos));
    reset();
}

void WirePacer::reset() {
    line_free_ = now_();
}

void WirePacer::before_write(double allowance) {
    const auto release =
        line_free_ - std::chrono::duration_cast<Clock::duration>(allowance * character_time_);
    auto now = now_();
    if (release <= now) return;
    // A sleep wakes up late by up to a tenth of a millisecond, a tenth of a character at
    // 9600 baud: sleep short of the moment and wait out the rest awake.
    if (release - now > kWakeUpLatency) sleep_(release - now - kWakeUpLatency);
    while ((now = now_()) < release) {
        if (spin_) spin_(release - now);
    }
}

void WirePacer::after_write(int bytes) {
    line_free_ = std::max(line_free_, now_()) + bytes * character_time_;
}

double WirePacer::in_flight() const {
    const auto ahead = line_free_ - now_();
    if (ahead <= Clock::duration::zero()) return 0;
    return std::chrono::duration<double>(ahead) / std::chrono::duration<double>(character_time_);
}

}  // namespace perfora
