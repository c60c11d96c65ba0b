/*
 * Runs one find at a time on a worker thread and brings its outcome back to this object's thread.
 * Each start() takes a new generation number, which the worker posts along with its result. The
 * posted call joins the thread and emits finished() only while that number is still current.
 */
#include "ui/large_program_search.h"

#include <string_view>

#include "text/large_program.h"
#include "nc/nc_find.h"

namespace perfora {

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
    // The needle is copied into the thread; the program is only referenced.
    worker_ = std::thread([this, &program, from_line, needle, mode, forward, generation] {
        const int line = program.find(
            from_line, needle,
            [&needle, mode](std::string_view text) {
                return find_next(text, needle, mode) != std::string_view::npos;
            }, forward,
            stop_, [this](double share) { progress_ = share; });
        // Read after the find has returned: a stop that comes just as a line is found still
        // reports 0 and true.
        const bool stopped = stop_.load();
        // Posted to this object: should it be gone by then, Qt drops the call.
        QMetaObject::invokeMethod(
            this,
            [this, line, stopped, generation] {
                // cancel() raises the generation, so a result already queued by then ends here.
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
