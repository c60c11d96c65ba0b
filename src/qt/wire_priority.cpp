#include "qt/wire_priority.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace perfora {
namespace {

// Low among real-time priorities: above every ordinary program, below the kernel's own
// threads and anything an administrator set up on purpose.
constexpr int kPriority = 10;

}  // namespace

void WirePriority::raise() {
    if (raised_ || refused_) return;
    const auto self = static_cast<pid_t>(::syscall(SYS_gettid));
    const int policy = ::sched_getscheduler(self);
    sched_param old{};
    if (policy < 0 || ::sched_getparam(self, &old) != 0) {
        refused_ = true;
        return;
    }
    if (policy == SCHED_FIFO || policy == SCHED_RR) {
        refused_ = true;  // real-time already: someone chose that, leave it be
        return;
    }
    sched_param wanted{};
    wanted.sched_priority = kPriority;
    if (::sched_setscheduler(self, SCHED_FIFO | SCHED_RESET_ON_FORK, &wanted) != 0) {
        refused_ = true;
        return;
    }
    thread_ = self;
    old_policy_ = policy;
    old_priority_ = old.sched_priority;
    raised_ = true;
}

void WirePriority::lower() {
    if (!raised_) return;
    sched_param old{};
    old.sched_priority = old_priority_;
    ::sched_setscheduler(thread_, old_policy_, &old);
    raised_ = false;
}

}  // namespace perfora
