/*
 * Puts timers, event pumping, sleeps and a millisecond clock on Qt's event loop. Each timer shares
 * its loop's error-handler slot, so a handler set later also governs timers that already exist.
 * Timeouts arrive only while events are processed, by the pumping methods here or an enclosing Qt
 * loop.
 */
#include "qt/qt_event_loop.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace perfora {
namespace {

class QtTimer : public Timer {
  public:
    QtTimer(std::function<void()> on_timeout,
            std::shared_ptr<QtEventLoop::ErrorHandler> error_handler) {
        // A line's send takes a byte a turn at 115200 baud: the turns keep to the millisecond.
        timer_.setTimerType(Qt::PreciseTimer);
        // The captured shared pointer keeps the slot valid even if the timer outlives its loop.
        QObject::connect(&timer_, &QTimer::timeout,
                         [handler = std::move(on_timeout), error_handler] {
                             if (!handler) return;
                             if (!*error_handler) {
                                 handler();
                                 return;
                             }
                             try {
                                 handler();
                             } catch (...) {
                                 (*error_handler)(std::current_exception());
                             }
                         });
    }
    void set_interval(int milliseconds) override { timer_.setInterval(milliseconds); }
    int interval() const override { return timer_.interval(); }
    void start() override { timer_.start(); }
    void stop() override { timer_.stop(); }
    bool is_active() const override { return timer_.isActive(); }

  private:
    QTimer timer_;
};

}  // namespace

QtEventLoop::QtEventLoop() {
    clock_.start();
}

std::unique_ptr<Timer> QtEventLoop::create_timer(std::function<void()> on_timeout) {
    return std::make_unique<QtTimer>(std::move(on_timeout), error_handler_);
}

void QtEventLoop::process_messages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtEventLoop::wait_for_events(int max_ms) {
    // Queued events are handled first, yet the second call still waits for another.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Block until something happens, but no longer than asked: the wake-up timer is an event.
    wake_.start(max_ms);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The timer repeats; left running, it would wake the loop again every max_ms.
    wake_.stop();
}

void QtEventLoop::sleep_ms(int milliseconds) {
    // Blocks the thread, so no timer fires meanwhile; a negative value would turn into a huge
    // unsigned wait.
    if (milliseconds > 0) QThread::msleep(static_cast<unsigned long>(milliseconds));
}

std::int64_t QtEventLoop::now_ms() const {
    // Counts from construction, not from a calendar date.
    return clock_.elapsed();
}

}  // namespace perfora
