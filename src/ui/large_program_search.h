#pragma once

#include <QObject>
#include <atomic>
#include <string>
#include <thread>

#include "nc/nc_find.h"

namespace perfora {

class LargeProgram;


// One find over a large program at a time, on a thread of its own: a find through a gigabyte
// takes seconds and the window must keep painting and sending meanwhile.
//
// The program must stay alive while a find runs: whoever swaps the program first calls
// cancel(), which returns once the thread has let go of it.
class LargeProgramSearch : public QObject {
    Q_OBJECT
  public:
    explicit LargeProgramSearch(QObject* parent = nullptr);
    ~LargeProgramSearch() override;

    // Looks for the first line after `from_line` (or before it, backwards) that holds `needle`;
    // a find still running is cancelled first. finished() tells the outcome on this object's
    // thread.
    void start(const LargeProgram& program, int from_line, const std::string& needle, FindMode mode,
               bool forward);
    // Asks the running find to end; finished() follows with `stopped` true.
    void stop();
    // Ends the running find at once, without finished().
    void cancel();

    bool running() const { return running_; }
    // 0 … 1, the share of the file the running find has searched.
    double progress() const { return progress_.load(); }

  signals:
    // The line found, or 0 when none was (or the find was stopped).
    void finished(int line, bool stopped);

  private:
    void join();

    std::thread worker_;
    std::atomic<bool> stop_{false};
    std::atomic<double> progress_{0.0};
    bool running_ = false;
    // Counts the finds started: a result posted by a find that was cancelled since is dropped.
    unsigned generation_ = 0;
};

}  // namespace perfora
