#include "mazatrol/mazatrol_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "text/text_file.h"

namespace perfora {
namespace {

// Big enough that a program of a few hundred blocks takes a handful of reads.
constexpr std::size_t kReadChunk = 64 * 1024;

}  // namespace

// --- MazatrolInput ----------------------------------------------------------------------------

MazatrolInput::MazatrolInput(const std::string& path)
    : fd_(open_regular_file_for_reading(path)), path_(path) {
    buffer_.resize(kReadChunk);
}

MazatrolInput::~MazatrolInput() {
    close();
}

MazatrolInput::MazatrolInput(MazatrolInput&& other) noexcept {
    *this = std::move(other);
}

MazatrolInput& MazatrolInput::operator=(MazatrolInput&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        buffer_ = std::move(other.buffer_);
        next_ = std::exchange(other.next_, 0);
        end_ = std::exchange(other.end_, 0);
    }
    return *this;
}

bool MazatrolInput::fill() {
    next_ = 0;
    end_ = 0;
    if (fd_ < 0) return false;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
        if (n >= 0) {
            end_ = static_cast<std::size_t>(n);
            return n > 0;
        }
        if (errno != EINTR) throw file_error("Cannot read file", path_, errno);
    }
}

bool MazatrolInput::get(char& byte) {
    if (next_ == end_ && !fill()) return false;
    byte = buffer_[next_++];
    return true;
}

std::size_t MazatrolInput::read(char* out, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        if (next_ == end_ && !fill()) break;
        const std::size_t take = std::min(count - done, end_ - next_);
        std::copy_n(buffer_.data() + next_, take, out + done);
        next_ += take;
        done += take;
    }
    return done;
}

bool MazatrolInput::at_end() {
    return next_ == end_ && !fill();
}

void MazatrolInput::close() {
    // Nothing was changed through a read-only descriptor, so its close has nothing to report.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    next_ = 0;
    end_ = 0;
}

// --- MazatrolOutput ---------------------------------------------------------------------------

MazatrolOutput::MazatrolOutput(const std::string& path) : path_(path) {
    // A folder is refused by the system itself (EISDIR).
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) throw file_error("Cannot create file", path, errno);
}

MazatrolOutput::~MazatrolOutput() {
    abandon();
}

MazatrolOutput::MazatrolOutput(MazatrolOutput&& other) noexcept {
    *this = std::move(other);
}

MazatrolOutput& MazatrolOutput::operator=(MazatrolOutput&& other) noexcept {
    if (this != &other) {
        abandon();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

void MazatrolOutput::write(std::string_view bytes) {
    if (fd_ < 0) throw file_error("Cannot write file", path_, EBADF);
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n == 0) {
            // A file system that takes nothing and names no reason would be asked forever.
            throw file_error("Cannot write file", path_, EIO);
        } else if (errno != EINTR) {
            throw file_error("Cannot write file", path_, errno);
        }
    }
}

void MazatrolOutput::close() {
    if (fd_ < 0) return;
    const int rc = ::close(std::exchange(fd_, -1));
    // The descriptor is gone even when close reports EINTR; whether the data reached the file
    // is then unknown, and unknown is not stored.
    if (rc != 0) throw file_error("Cannot write file", path_, errno);
}

void MazatrolOutput::abandon() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

}  // namespace perfora
