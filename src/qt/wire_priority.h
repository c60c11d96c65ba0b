#pragma once

#include <sys/types.h>

namespace perfora {

// Real-time scheduling for the thread that paces a send, while it does. On a busy computer an
// ordinary thread that sleeps until a byte's moment wakes a millisecond or more late now and
// then (the other programs' time slices), longer than the few characters in flight cover; a
// SCHED_FIFO thread wakes within some tens of microseconds. Only a process that may have it
// gets it (CAP_SYS_NICE, or an RLIMIT_RTPRIO such as a shop PC's limits.conf gives the dialout
// group); elsewhere nothing changes and the pacing lives with the lateness it sees.
//
// The raise lasts while writes come; the owner lowers it again once the line has stood idle
// (a send ended or held), so the thread does not keep the priority for its other work.
class WirePriority {
  public:
    WirePriority() = default;
    WirePriority(const WirePriority&) = delete;
    WirePriority& operator=(const WirePriority&) = delete;
    ~WirePriority() { lower(); }

    // Raises the calling thread; a refusal is remembered, and not asked again.
    void raise();
    // Puts the raised thread back to the scheduling it had; from any thread.
    void lower();
    bool raised() const { return raised_; }

  private:
    bool raised_ = false;
    bool refused_ = false;
    pid_t thread_ = 0;
    int old_policy_ = 0;
    int old_priority_ = 0;
};

}  // namespace perfora
