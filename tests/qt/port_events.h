#pragma once

// What the port suites share: a listener that counts the port's notifications, and an event
// pump that runs until a condition holds, as the window's event loop would between bytes.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

#include "serial/serial_port.h"

namespace perfora::testing {

struct CountingListener : SerialPortListener {
    void characters_arrived() override { ++arrivals; }
    void cts_changed() override { ++cts; }
    int arrivals = 0;
    int cts = 0;
};

// True when `done` held before `timeout_ms` ran out.
inline bool pump_until(const std::function<bool()>& done, int timeout_ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeout_ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return done();
}

}  // namespace perfora::testing
