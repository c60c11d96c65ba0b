#include "qt/wire_pacer.h"

#include <algorithm>
#include <thread>

namespace perfora {

int bits_per_character(int data_bits, char parity, int stop_bits) {
    return 1 + data_bits + (parity == 'N' ? 0 : 1) + stop_bits;
}

WirePacer::WirePacer()
    : WirePacer([] { return Clock::now(); },
                [](Clock::duration d) { std::this_thread::sleep_for(d); }) {}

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
}

void WirePacer::before_write(double allowance) {
    const auto release =
        line_free_ - std::chrono::duration_cast<Clock::duration>(allowance * character_time_);
    const auto now = now_();
    if (release > now) sleep_(release - now);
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
