#include "ui/large_program_search.h"

#include <string_view>

#include "text/large_program.h"

namespace perfora {
namespace {

bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_digit_or_point(char c) {
    return (c >= '0' && c <= '9') || c == '.';
}
char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool same_at(std::string_view line, std::size_t at, std::string_view needle) {
    for (std::size_t i = 0; i < needle.size(); ++i) {
        if (upper(line[at + i]) != upper(needle[i])) return false;
    }
    return true;
}

// An operator looking for "T5" means the tool call, not T50 or the T5 inside a longer word:
// a match must not continue a word in front (when the needle starts with a letter) nor a number
// behind (when the needle ends in one).
bool holds(std::string_view line, std::string_view needle, FindMode mode) {
    if (needle.empty() || line.size() < needle.size()) return false;
    const bool guard_front = mode == FindMode::kNcWord && is_letter(needle.front());
    const bool guard_back = mode == FindMode::kNcWord && is_digit_or_point(needle.back());
    for (std::size_t at = 0; at + needle.size() <= line.size(); ++at) {
        if (!same_at(line, at, needle)) continue;
        if (guard_front && at > 0 && is_letter(line[at - 1])) continue;
        const std::size_t after = at + needle.size();
        if (guard_back && after < line.size() && is_digit_or_point(line[after])) continue;
        return true;
    }
    return false;
}

}  // namespace

LargeProgramSearch::LargeProgramSearch(QObject* parent) : QObject(parent) {}

LargeProgramSearch::~LargeProgramSearch() {
    cancel();
}

void LargeProgramSearch::start(const LargeProgram& program, int from_line,
                               const std::string& needle, FindMode mode, bool forward) {
    cancel();
    stop_ = false;
    progress_ = 0.0;
    running_ = true;
    const unsigned generation = ++generation_;
    worker_ = std::thread([this, &program, from_line, needle, mode, forward, generation] {
        const int line = program.find(
            from_line, needle,
            [&needle, mode](std::string_view text) { return holds(text, needle, mode); }, forward,
            stop_, [this](double share) { progress_ = share; });
        const bool stopped = stop_.load();
        // Posted to this object: should it be gone by then, Qt drops the call.
        QMetaObject::invokeMethod(
            this,
            [this, line, stopped, generation] {
                if (generation != generation_) return;
                join();
                running_ = false;
                emit finished(stopped ? 0 : line, stopped);
            },
            Qt::QueuedConnection);
    });
}

void LargeProgramSearch::stop() {
    stop_ = true;
}

void LargeProgramSearch::cancel() {
    stop_ = true;
    join();
    running_ = false;
    ++generation_;
}

void LargeProgramSearch::join() {
    if (worker_.joinable()) worker_.join();
}

}  // namespace perfora
