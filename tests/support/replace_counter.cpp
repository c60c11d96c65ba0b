/*
 * Turns inotify events on a folder into a running count for one name: the constructor sets the
 * watch, and writes() drains the queued events and adds the matches.
 */
#include "support/replace_counter.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace perfora::testing {

ReplaceCounter::ReplaceCounter(const std::filesystem::path& folder, std::string name)
    : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), name_(std::move(name)) {
    if (fd_ < 0 || ::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0)
        throw std::runtime_error("cannot watch " + folder.string());
}

ReplaceCounter::~ReplaceCounter() {
    if (fd_ >= 0) ::close(fd_);
}

int ReplaceCounter::writes() {
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // The descriptor is non-blocking, so an empty queue gives -1 and ends the loop.
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && name_ == event->name) ++writes_;
            // Events vary in size: len counts the name's bytes after the header, padding included.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return writes_;
}

}  // namespace perfora::testing
