#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "text/sha256.h"

namespace perfora {

// The size and SHA-256 of the program file as it was loaded or saved, worked out on a thread
// of its own: hashing a gigabyte takes seconds, and the window must show the program at once.
// The journal asks for it when a transfer ends; a send ended within seconds of loading a huge
// file may find it not ready yet and goes without.
class FileFingerprinter {
  public:
    FileFingerprinter() = default;
    ~FileFingerprinter();
    FileFingerprinter(const FileFingerprinter&) = delete;
    FileFingerprinter& operator=(const FileFingerprinter&) = delete;

    // Starts on `path`, dropping what was under way; an empty path leaves nothing. A file
    // smaller than `kAtOnceBytes` is hashed at once (a few milliseconds), so its fingerprint
    // is always there.
    static constexpr std::uint64_t kAtOnceBytes = 8u << 20;
    void start(const std::string& path);
    // The fingerprint of `path` once it is done; nothing while it runs, for another path, or
    // when the file could not be read.
    std::optional<FileFingerprint> result(const std::string& path) const;
    // Blocks until the current one is done (tests, and callers that must have it).
    void wait() const;

  private:
    void stop_worker();

    mutable std::mutex mutex_;
    std::string path_;
    std::optional<FileFingerprint> print_;
    bool done_ = true;
    std::atomic<bool> stop_{false};
    mutable std::thread worker_;
};

}  // namespace perfora
