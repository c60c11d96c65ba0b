#include "terminal/running_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "terminal/received_copies.h"
#include "text/error_text.h"
#include "text/path_util.h"

namespace perfora {
namespace {

constexpr int kMostCopiesInOneSecond = 1000;
constexpr auto kSyncEvery = std::chrono::seconds(1);
constexpr std::string_view kRunningSuffix = ".partial";

// received/O1234-20261220T143012Z-2.nc.partial: the same stem, time and count as the copy a
// receive cut short leaves, so that the two sort side by side.
std::string running_name(const std::string& folder, const std::string& program_file_name,
                         const std::string& stamp, int n) {
    std::string stem = program_file_name.empty() ? "received" : program_file_name;
    std::string extension;
    const std::size_t dot = stem.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        extension = stem.substr(dot);
        stem.resize(dot);
    }
    return with_trailing_separator(folder) + stem + "-" + stamp +
           (n == 1 ? "" : "-" + std::to_string(n)) + extension + std::string(kRunningSuffix);
}

}  // namespace

RunningCopy::~RunningCopy() {
    close_file();
}

bool RunningCopy::start(const std::string& folder, std::chrono::system_clock::time_point when,
                        std::string& error) {
    keep();
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        error = "Cannot create folder " + folder + ": " + error_text(errno);
        return false;
    }
    folder_ = folder;
    stamp_ = utc_stamp(when);
    named_ = false;
    for (int n = 1; n <= kMostCopiesInOneSecond; ++n) {
        const std::string path = running_name(folder_, "", stamp_, n);
        // O_EXCL: never into a file that is there, nor through a link someone left in its place.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC |
                                                O_NOFOLLOW, 0644);
        if (fd >= 0) {
            fd_ = fd;
            path_ = path;
            last_sync_ = std::chrono::steady_clock::now();
            return true;
        }
        if (errno != EEXIST) {
            error = "Cannot create file " + path + ": " + error_text(errno);
            return false;
        }
    }
    error = "Cannot create file " + running_name(folder_, "", stamp_, 1) + ": " +
            error_text(EEXIST);
    return false;
}

void RunningCopy::append(std::string_view bytes) {
    if (fd_ < 0) return;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A full disk or a pulled stick: what is in the file stays, the rest is in the
            // editor and goes to the copy made when the receive ends.
            close_file();
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - last_sync_ >= kSyncEvery) {
        ::fdatasync(fd_);
        last_sync_ = now;
    }
}

void RunningCopy::name_after(const std::string& program_file_name) {
    if (fd_ < 0 || named_ || program_file_name.empty()) return;
    named_ = true;
    for (int n = 1; n <= kMostCopiesInOneSecond; ++n) {
        const std::string path = running_name(folder_, program_file_name, stamp_, n);
        if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
            path_ = path;
            return;
        }
        // Any other failure keeps the first name: the copy matters, not what it is called.
        if (errno != EEXIST) return;
    }
}

void RunningCopy::discard() {
    if (path_.empty()) return;
    // Going anyway: no sync to wait for.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    ::unlink(path_.c_str());
    path_.clear();
}

void RunningCopy::keep() {
    close_file();
    path_.clear();
}

void RunningCopy::close_file() {
    if (fd_ < 0) return;
    ::fdatasync(fd_);
    ::close(fd_);
    fd_ = -1;
}

}  // namespace perfora
