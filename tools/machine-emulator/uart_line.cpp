/*
 * Runs bytes through three stages, a queue, a small FIFO and the wire, with the clock supplied by
 * the caller. read(), stop_at() and go_at() only note what is to come; step() alone moves bytes
 * and applies stops. The caller alternates next_event() and step() without skipping a moment,
 * because one step delivers at most one byte.
 */
#include "machine-emulator/uart_line.h"

#include <algorithm>

namespace perfora::machine {
namespace {

// An empty optional compares as less than a filled one, so a plain std::min would answer "nothing"
// when one side is empty.
std::optional<Timestamp> earliest(std::optional<Timestamp> a, std::optional<Timestamp> b) {
    if (!a) return b;
    if (!b) return a;
    return std::min(*a, *b);
}

}  // namespace

// A FIFO of size 0 would let no byte through to the wire, so it holds at least one.
UartLine::UartLine(Duration character_time, std::size_t fifo_size)
    : character_time_(character_time), fifo_size_(std::max<std::size_t>(fifo_size, 1)) {}

void UartLine::read(std::string_view bytes, Timestamp at) {
    for (const char c : bytes)
        pending_.push_back({static_cast<unsigned char>(c), at});
}

void UartLine::stop_at(Timestamp at) {
    transitions_.push_back({at, true});
    // step() looks only at the front, so the earliest must be there. The stable sort keeps the
    // order of calls at equal times, and the later call then decides.
    std::stable_sort(transitions_.begin(), transitions_.end(),
                     [](const Transition& a, const Transition& b) { return a.at < b.at; });
}

void UartLine::go_at(Timestamp at) {
    transitions_.push_back({at, false});
    std::stable_sort(transitions_.begin(), transitions_.end(),
                     [](const Transition& a, const Transition& b) { return a.at < b.at; });
}

std::optional<Timestamp> UartLine::next_entry() const {
    if (stopped_ || pending_.empty() || fifo_.size() >= fifo_size_) return std::nullopt;
    return std::max(pending_.front().at, clock_);
}

// Does not look at stopped_: what is already in the FIFO goes out during a stop.
std::optional<Timestamp> UartLine::next_start() const {
    if (wire_ || fifo_.empty()) return std::nullopt;
    return std::max({fifo_.front().at, wire_free_, clock_});
}

std::optional<Timestamp> UartLine::next_event() const {
    std::optional<Timestamp> next;
    if (wire_) next = wire_->at + character_time_;
    // A change noted for a moment already passed takes effect now; time does not run backwards.
    if (!transitions_.empty()) next = earliest(next, std::max(transitions_.front().at, clock_));
    next = earliest(next, next_entry());
    return earliest(next, next_start());
}

// With a FIFO of 2, 1 ms characters and five bytes read at 0, the first step puts one byte on the
// wire and two in the FIFO. After a stop at 0.5 ms those two still start, at 1 and 2 ms, and the
// last two wait for the go.
std::optional<ArrivedByte> UartLine::step(Timestamp at) {
    clock_ = std::max(clock_, at);
    std::optional<ArrivedByte> arrived;
    // The order within one moment: the byte on the wire finishes (the wire is free for the
    // next), the driver takes in the handshake (a stop at this very moment keeps the next
    // byte out of the FIFO), the FIFO is refilled, and the next byte starts.
    if (wire_ && wire_->at + character_time_ <= clock_) {
        arrived = ArrivedByte{wire_->value, wire_->at + character_time_};
        wire_free_ = arrived->at;
        wire_.reset();
    }
    while (!transitions_.empty() && transitions_.front().at <= clock_) {
        stopped_ = transitions_.front().stop;
        transitions_.pop_front();
    }
    while (const auto entry = next_entry()) {
        if (*entry > clock_) break;
        fifo_.push_back({pending_.front().value, clock_});
        pending_.pop_front();
    }
    if (const auto start = next_start(); start && *start <= clock_) {
        wire_ = Byte{fifo_.front().value, clock_};
        fifo_.pop_front();
        // The FIFO has room again at once.
        while (const auto entry = next_entry()) {
            if (*entry > clock_) break;
            fifo_.push_back({pending_.front().value, clock_});
            pending_.pop_front();
        }
    }
    return arrived;
}

// The FIFO and the wire are counted as they stand, so the line should have been stepped to `at`
// before asking.
std::size_t UartLine::queued_at(Timestamp at) const {
    const auto handed_over =
        std::count_if(pending_.begin(), pending_.end(), [at](const Byte& b) { return b.at <= at; });
    return static_cast<std::size_t>(handed_over) + fifo_.size() + (wire_ ? 1 : 0);
}

}  // namespace perfora::machine
