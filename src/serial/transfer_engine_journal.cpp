// The journal's share of the engine: how a send or a receive ended, with the engine's counts.
#include "serial/journal_recorder.h"
#include "serial/transfer_engine.h"
#include "serial/transfer_host.h"

namespace perfora {

void TransferEngine::journal_send_end(const std::string& result,
                                      std::optional<std::int64_t> stop_line,
                                      std::int64_t undelivered, bool delivery_known) {
    // A Mazatrol send also passes the line loop, on an empty editor, as it arms: its record
    // is the exchange's to end.
    if (!journal_ || !journal_->recording(kDirectionSend)) return;
    JournalOutcome outcome{
        .result = result, .undelivered = undelivered, .delivery_known = delivery_known};
    // The counts are this send's only once its line loop ran.
    if (journal_->start_line() > 0) {
        outcome.lines = progress_.lines_done();
        outcome.holds = progress_.holds();
        outcome.held_ms = progress_.held_total_ms();
        // A start beyond the last line sends only the after-file string: it stops where it
        // started.
        outcome.stop_line = progress_.current_line() > 0 ? progress_.current_line()
                                                         : journal_->start_line();
        if (stop_line) outcome.stop_line = *stop_line;
        outcome.xoff_slip_estimate = network_slip_;
    }
    journal_->end(outcome);
}

void TransferEngine::journal_receive_end(const std::string& result) {
    if (!journal_ || !journal_->recording()) return;
    JournalOutcome outcome{.result = result};
    if (journal_->recording(kDirectionReceive)) {
        outcome.lines = received_.lines;
        outcome.ended_by_silence = received_.ended_by_silence;
    } else if (journal_->recording(kDirectionSend)) {
        return;  // a running send hears of the lost port from its next write
    }
    journal_->end(outcome);
}

void TransferEngine::journal_cancelled() {
    if (!journal_ || !journal_->recording()) return;
    if (journal_->recording(kDirectionSend)) {
        // A send loop that runs sees the cancel before its next byte and ends its own record,
        // with the line it stopped at.
        if (!progress_.active()) journal_send_end("Send Cancelled");
        return;
    }
    if (journal_->recording(kDirectionMazatrolSend)) {
        journal_->end(JournalOutcome{.result = "Send Cancelled"});
        return;
    }
    journal_receive_end("Receive Cancelled");
}

}  // namespace perfora
