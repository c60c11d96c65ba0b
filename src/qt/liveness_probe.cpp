/*
 * A repeating timer checks for recent output and sends a probe when there was none.
 */
#include "qt/liveness_probe.h"

namespace perfora {

LivenessProbe::LivenessProbe(std::function<bool()> send_probe, QObject* parent)
    : QObject(parent), send_probe_(std::move(send_probe)) {
    timer_.setInterval(kQuietMs);
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
}

void LivenessProbe::start() {
    since_output_.start();
    timer_.start();
}

void LivenessProbe::stop() {
    timer_.stop();
}

void LivenessProbe::tick() {
    // Output 100 ms before a tick skips that tick; the probe follows at the next, after 350 ms.
    if (since_output_.elapsed() < kQuietMs) return;
    if (!send_probe_ || !send_probe_()) {
        stop();
        return;
    }
    since_output_.restart();
}

}  // namespace perfora
