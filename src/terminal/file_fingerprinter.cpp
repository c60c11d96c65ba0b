/*
 * Hashes one file at a time, small ones inside start and larger ones on worker_, and hands out the
 * result by path. start joins the earlier worker before it sets a new path, so two never run
 * together. mutex_ guards path_, print_ and done_, while stop_ is atomic because the worker is
 * given its address.
 */
#include "terminal/file_fingerprinter.h"

#include <filesystem>

namespace perfora {

FileFingerprinter::~FileFingerprinter() {
    stop_worker();
}

void FileFingerprinter::stop_worker() {
    stop_ = true;
    if (worker_.joinable()) worker_.join();
    // Lowered only after the join; sooner, the old worker could miss the request and the join
    // would wait for its whole hash.
    stop_ = false;
}

void FileFingerprinter::start(const std::string& path) {
    stop_worker();
    {
        std::lock_guard lock(mutex_);
        path_ = path;
        print_.reset();
        done_ = path.empty();
    }
    if (path.empty()) return;
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // A file whose size cannot be read is also settled here, without a thread.
    if (error || size < kAtOnceBytes) {
        auto print = fingerprint_file(path);
        std::lock_guard lock(mutex_);
        print_ = std::move(print);
        done_ = true;
        return;
    }
    worker_ = std::thread([this, path] {
        auto print = fingerprint_file(path, &stop_);
        std::lock_guard lock(mutex_);
        if (path_ != path) return;
        print_ = std::move(print);
        done_ = true;
    });
}

std::optional<FileFingerprint> FileFingerprinter::result(const std::string& path) const {
    std::lock_guard lock(mutex_);
    if (!done_ || path_ != path) return std::nullopt;
    return print_;
}

void FileFingerprinter::wait() const {
    // Joins without holding mutex_, which the worker needs to store its result.
    if (worker_.joinable()) worker_.join();
}

}  // namespace perfora
