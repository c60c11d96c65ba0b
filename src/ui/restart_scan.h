#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <thread>

namespace perfora {

// The restart window's reading of a whole program, one at a time, on a thread of its own: the
// tool changes of a program of millions of lines, or its state far down, take seconds to
// read, and the window must go on painting and answering Reset meanwhile.
class RestartScan : public QObject {
    Q_OBJECT
  public:
    // What a job hears and tells while it runs. It looks at `stop` now and then and returns
    // soon after it turned true; it keeps `stage` (what it is doing, in its caller's terms) and
    // `progress` (0 … 1 of that stage) up to date for the window to show.
    struct Control {
        std::atomic<bool> stop{false};
        std::atomic<int> stage{0};
        std::atomic<double> progress{0.0};
    };
    // Runs on the thread and returns what is to be done with its outcome on this object's
    // thread (empty for nothing: a job that stopped). A job raises nothing.
    using Job = std::function<std::function<void()>(Control& control)>;

    explicit RestartScan(QObject* parent = nullptr);
    ~RestartScan() override;

    // Cancels the job under way, then starts this one.
    void start(Job job);
    // Tells the running job to stop and forgets it: its outcome is never handed over. Returns
    // at once; the thread ends by itself, within a few milliseconds of reading.
    void cancel();
    bool running() const { return running_; }
    int stage() const { return control_.stage; }
    double progress() const { return control_.progress; }

  private:
    Control control_;
    std::thread worker_;
    bool running_ = false;
    // Counts the jobs started and cancelled: an outcome posted by a job forgotten since is
    // dropped.
    unsigned generation_ = 0;
};

}  // namespace perfora
