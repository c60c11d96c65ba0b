#include "ui/restart_scan.h"

namespace perfora {

RestartScan::RestartScan(QObject* parent) : QObject(parent) {}

RestartScan::~RestartScan() {
    control_.stop = true;
    if (worker_.joinable()) worker_.join();
}

void RestartScan::start(Job job) {
    cancel();
    // The job told to stop before has at most a few milliseconds left.
    if (worker_.joinable()) worker_.join();
    control_.stop = false;
    control_.stage = 0;
    control_.progress = 0.0;
    running_ = true;
    const unsigned generation = ++generation_;
    worker_ = std::thread([this, job = std::move(job), generation] {
        std::function<void()> outcome;
        try {
            outcome = job(control_);
        } catch (...) {
            // A job says what went wrong itself; whatever escapes it must not end the program.
        }
        if (control_.stop) return;
        // Posted to this object: should it be gone by then, Qt drops the call.
        QMetaObject::invokeMethod(
            this,
            [this, outcome = std::move(outcome), generation] {
                if (generation != generation_) return;
                running_ = false;
                if (outcome) outcome();
            },
            Qt::QueuedConnection);
    });
}

void RestartScan::cancel() {
    control_.stop = true;
    running_ = false;
    ++generation_;
}

}  // namespace perfora
