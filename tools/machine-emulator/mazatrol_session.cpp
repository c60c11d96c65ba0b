/*
 * Drives the control's half of an EOT-delimited dialogue as a state machine that does no I/O and
 * reads no clock. Text queued by say() is fetched with take_outgoing(), and message_left() then
 * starts the wait for an answer. Either arrived() completes a message and handle() judges it, or
 * run_until() acts on the silence; both may queue the next message. The departure has to be
 * reported after the text was taken, since message_left() ignores the call while text is still
 * queued.
 */
#include "machine-emulator/mazatrol_session.h"

namespace perfora::machine {

namespace {

constexpr char kEot = 4;

std::string word(std::string_view text) {
    std::string out(text);
    out.push_back(kEot);
    return out;
}

const std::string kAcknowledge = word("p08");
// Has no EOT, so it also matches an answer that carries a block behind it.
const std::string kAcknowledgePrefix = "p08";

}  // namespace

MazatrolSession::MazatrolSession(MazatrolMode mode, std::string_view program) : mode_(mode) {
    report_.mode = mode == MazatrolMode::send ? "send" : "receive";
    // A block is everything through its EOT; what follows the last EOT is no block.
    std::size_t start = 0;
    // With EOTs at indexes 4 and 9 of a 12-byte program, the blocks are bytes 0 to 4 and 5 to 9,
    // and 2 bytes stay unsent.
    for (std::size_t at = 0; at < program.size(); ++at) {
        if (program[at] == kEot) {
            blocks_.emplace_back(program.substr(start, at + 1 - start));
            start = at + 1;
        }
    }
    bytes_not_sent_ = program.size() - start;
    report_.bytes_not_sent = bytes_not_sent_;
    say(word(mode_ == MazatrolMode::send ? "p2" : "q"));
}

void MazatrolSession::say(std::string message) {
    outgoing_ += message;
    waiting_for_departure_ = true;
    // No deadline runs while the message is on its way, so slow transmission is not taken for
    // silence.
    deadline_.reset();
}

std::string MazatrolSession::take_outgoing() {
    std::string out;
    out.swap(outgoing_);
    return out;
}

void MazatrolSession::message_left(Timestamp at) {
    if (!waiting_for_departure_ || has_outgoing()) return;
    waiting_for_departure_ = false;
    // Both closing answers can arrive before the departure is reported; a finished session needs
    // no deadline.
    if (state_ == State::done) return;
    deadline_ = at + (state_ == State::readiness ? kPollInterval : kPatience);
}

std::optional<Timestamp> MazatrolSession::next_deadline() const {
    return deadline_;
}

void MazatrolSession::arrived(unsigned char byte, Timestamp at) {
    incoming_.push_back(static_cast<char>(byte));
    // Bytes collect until an EOT, which stays part of the message that handle() compares.
    if (byte != kEot) return;
    std::string message;
    message.swap(incoming_);
    handle(message, at);
}

// A message that does not fit the state leaves both state and deadline alone, so stray text does
// not prolong the wait.
void MazatrolSession::handle(const std::string& message, Timestamp at) {
    switch (state_) {
        case State::readiness:
            if (message == word(mode_ == MazatrolMode::send ? "p0A" : "q08")) {
                state_ = State::blocks;
                if (mode_ == MazatrolMode::send) {
                    next_block();
                } else {
                    say(word("p4"));
                }
                return;
            }
            break;
        case State::blocks:
            if (mode_ == MazatrolMode::send && message == kAcknowledge) {
                next_block();
                return;
            }
            if (mode_ == MazatrolMode::receive && message == kAcknowledge) {
                // Acknowledged without a block: the terminal has no more.
                end_marks();
                return;
            }
            // Must follow the exact comparison above, because a bare answer starts with the prefix
            // too. What remains after the three characters is the block with its EOT.
            if (mode_ == MazatrolMode::receive && message.starts_with(kAcknowledgePrefix)) {
                const std::string block = message.substr(kAcknowledgePrefix.size());
                ++report_.blocks_received;
                if (on_block_) on_block_(block);
                say(word("p4"));
                return;
            }
            break;
        case State::first_end_mark:
            if (message == kAcknowledge) {
                ++report_.end_marks_answered;
                state_ = State::second_end_mark;
                answers_to_second_mark_ = 0;
                say(word("pA"));
                return;
            }
            break;
        case State::second_end_mark:
            if (message == kAcknowledge) {
                ++report_.end_marks_answered;
                if (++answers_to_second_mark_ == 2) {
                    state_ = State::done;
                    deadline_.reset();
                } else {
                    // The second answer comes after the terminal's closing pause.
                    deadline_ = at + kPatience;
                }
                return;
            }
            break;
        case State::done:
            break;
    }
    ++report_.unexpected;
}

// Counts a block when it is queued, not when it is acknowledged. A program without any EOT goes
// straight to the end marks.
void MazatrolSession::next_block() {
    if (next_block_ < blocks_.size()) {
        ++report_.blocks_sent;
        say(blocks_[next_block_++]);
    } else {
        end_marks();
    }
}

void MazatrolSession::end_marks() {
    state_ = State::first_end_mark;
    say(word("pA"));
}

void MazatrolSession::run_until(Timestamp now) {
    // A deadline equal to now is already due.
    if (!deadline_ || *deadline_ > now) return;
    deadline_.reset();
    switch (state_) {
        case State::readiness:
            // Not ready yet (or the question got lost): ask again.
            say(word(mode_ == MazatrolMode::send ? "p2" : "q"));
            return;
        case State::blocks:
        case State::first_end_mark:
            gave_up();
            // The program is over as far as the control can tell; it closes the exchange.
            if (state_ == State::blocks) {
                end_marks();
            } else {
                state_ = State::second_end_mark;
                answers_to_second_mark_ = 0;
                say(word("pA"));
            }
            return;
        case State::second_end_mark:
            // Reached after no answer or after only one of the two.
            gave_up();
            state_ = State::done;
            return;
        case State::done:
            return;
    }
}

void MazatrolSession::gave_up() {
    ++report_.unanswered;
}

MazatrolReport MazatrolSession::report() const {
    MazatrolReport report = report_;
    report.done = done();
    return report;
}

}  // namespace perfora::machine
