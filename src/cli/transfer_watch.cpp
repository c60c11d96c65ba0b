#include "cli/transfer_watch.h"

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <ostream>

#include "cli/cli_app.h"
#include "cli/cli_event_loop.h"
#include "terminal/terminal.h"

namespace perfora {
namespace {

// Ctrl-C presses since the watch began. The handler only counts, except for the second press,
// which cannot wait for the pump: the pump may be what is stuck.
std::atomic<int> g_interrupts{0};
static_assert(std::atomic<int>::is_always_lock_free);

void on_interrupt(int) {
    if (g_interrupts.fetch_add(1) == 0) return;
    static constexpr char kText[] = "perfora-cli: interrupted again: ending at once\n";
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, kText, sizeof kText - 1);
    ::_exit(kExitFailure);
}

}  // namespace

TransferWatch::TransferWatch(Terminal& terminal, CliEventLoop& loop, double timeout_s)
    : terminal_(terminal), loop_(loop), timeout_s_(timeout_s) {
    // A limit beyond any send's length is as good as none, and must not overflow the clock.
    constexpr double kLongestMs = 1e15;
    if (timeout_s > 0 && timeout_s * 1000 < kLongestMs) {
        deadline_ms_ = loop.now_ms() + static_cast<std::int64_t>(std::ceil(timeout_s * 1000));
    }
    g_interrupts = 0;
    previous_handler_ = std::signal(SIGINT, on_interrupt);
    loop_.set_on_pump([this] { look(); });
}

TransferWatch::~TransferWatch() {
    loop_.set_on_pump(nullptr);
    std::signal(SIGINT, previous_handler_ == SIG_ERR ? SIG_DFL : previous_handler_);
}

void TransferWatch::look() {
    // One Reset is enough; this also keeps the Reset, which may pump, from starting another.
    if (why_ != Why::kRunning) return;
    if (g_interrupts.load() > 0) {
        why_ = Why::kInterrupted;
    } else if (deadline_ms_ >= 0 && loop_.now_ms() >= deadline_ms_) {
        why_ = Why::kTimedOut;
    } else {
        return;
    }
    terminal_.transfers().reset();
}

void TransferWatch::report(std::ostream& err, std::string_view transfer) const {
    switch (why_) {
        case Why::kInterrupted:
            err << "perfora-cli: interrupted: the " << transfer << " was reset" << std::endl;
            break;
        case Why::kTimedOut:
            err << "perfora-cli: the time-out of " << timeout_s_ << " s ended the " << transfer
                << std::endl;
            break;
        case Why::kRunning:
            break;
    }
}

}  // namespace perfora
