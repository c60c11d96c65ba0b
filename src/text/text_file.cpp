#include "text/text_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "text/code_page.h"
#include "text/error_text.h"
#include "text/line_scan.h"

namespace perfora {
namespace {

constexpr std::size_t kChunkSize = 4 << 20;

// Turns every line end into CR LF across chunk boundaries.
class LineEndNormaliser {
  public:
    // Copies the runs between line ends whole: a byte-at-a-time loop here was a fifth of the
    // time a gigabyte took to load.
    void feed(std::string_view in, std::string& out) {
        const char* p = in.data();
        const char* end = p + in.size();
        if (after_cr_ && p < end && *p == '\n') ++p;
        after_cr_ = false;
        while (p < end) {
            const char* q = find_line_end(p, end);
            out.append(p, q);
            if (q == end) break;
            out += "\r\n";
            if (*q == '\r') {
                if (q + 1 == end) {
                    after_cr_ = true;
                    break;
                }
                p = q + (q[1] == '\n' ? 2 : 1);
            } else {
                p = q + 1;
            }
        }
    }

  private:
    bool after_cr_ = false;
};

// UTF-16 to UTF-8 across chunk boundaries; unpaired surrogates become U+FFFD.
class Utf16Decoder {
  public:
    explicit Utf16Decoder(bool big_endian) : big_endian_(big_endian) {}

    void feed(std::string_view in, std::string& out) {
        for (char c : in) {
            if (!have_byte_) {
                byte_ = static_cast<unsigned char>(c);
                have_byte_ = true;
                continue;
            }
            have_byte_ = false;
            const auto b = static_cast<unsigned char>(c);
            const char16_t unit = big_endian_ ? static_cast<char16_t>((byte_ << 8) | b)
                                              : static_cast<char16_t>((b << 8) | byte_);
            unit_(unit, out);
        }
    }

    void finish(std::string& out) {
        if (high_) append_utf8(out, 0xFFFD);
        high_ = 0;
    }

  private:
    void unit_(char16_t unit, std::string& out) {
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (high_) append_utf8(out, 0xFFFD);
            high_ = unit;
            return;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            if (high_) {
                append_utf8(out, 0x10000 + ((high_ - 0xD800) << 10) + (unit - 0xDC00));
                high_ = 0;
            } else {
                append_utf8(out, 0xFFFD);
            }
            return;
        }
        if (high_) append_utf8(out, 0xFFFD);
        high_ = 0;
        append_utf8(out, unit);
    }

    bool big_endian_;
    bool have_byte_ = false;
    unsigned char byte_ = 0;
    char16_t high_ = 0;
};

void append_utf16(std::string& out, std::string_view utf8, bool big_endian) {
    const auto put = [&](char16_t unit) {
        const char hi = static_cast<char>(unit >> 8);
        const char lo = static_cast<char>(unit & 0xFF);
        if (big_endian) {
            out.push_back(hi);
            out.push_back(lo);
        } else {
            out.push_back(lo);
            out.push_back(hi);
        }
    };
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp = 0;
        std::size_t len = decode_utf8(utf8, i, cp);
        if (len == 0) {
            cp = 0xFFFD;
            len = 1;
        }
        i += len;
        if (cp >= 0x10000) {
            put(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            put(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            put(static_cast<char16_t>(cp));
        }
    }
}

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;  // a write that takes nothing and names no reason
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Writing into a pipe whose reader has gone raises SIGPIPE, which would end the program in the
// middle of a save. The signal is held back while this guard lives, the write fails with EPIPE
// instead, and a SIGPIPE raised meanwhile is taken off this thread again.
class SigpipeGuard {
  public:
    SigpipeGuard() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        was_pending_ = ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
        blocked_ = ::pthread_sigmask(SIG_BLOCK, &pipe_, &previous_) == 0;
    }
    ~SigpipeGuard() {
        if (!blocked_) return;
        // The failed write's errno is what the caller reports, not that of the clearing up.
        const int error = errno;
        if (!was_pending_) {
            const timespec none{0, 0};
            while (::sigtimedwait(&pipe_, nullptr, &none) == SIGPIPE) {
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
        errno = error;
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

  private:
    sigset_t pipe_{};
    sigset_t previous_{};
    bool was_pending_ = false;
    bool blocked_ = false;
};

// Where a symbolic link chain ends: the file its last link names, which need not exist (a
// dangling link is followed to the file it would create). The folders on the way are not
// resolved, only the links themselves.
std::filesystem::path follow_links(const std::string& path) {
    // As many links as the system follows itself before it gives up with ELOOP.
    constexpr int kMaxLinks = 40;
    std::filesystem::path current = path;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(current, ec)) return current;
        const std::filesystem::path link = std::filesystem::read_symlink(current, ec);
        if (ec) throw file_error("Cannot create file", path, ec.value());
        current = link.is_absolute() ? link : current.parent_path() / link;
    }
    throw file_error("Cannot create file", path, ELOOP);
}

// The process's file-creation mask, as a file created with open() would get it. Read from
// /proc, not by umask(0) and back: between those two calls every file another thread creates
// would be made world-writable. Only where /proc is missing does it take that way.
mode_t current_umask() {
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char status[4096];
        const ssize_t n = ::read(fd, status, sizeof status - 1);
        ::close(fd);
        if (n > 0) {
            const std::string_view text(status, static_cast<std::size_t>(n));
            constexpr std::string_view kKey = "\nUmask:\t";
            const std::size_t at = text.find(kKey);
            if (at != std::string_view::npos) {
                mode_t mask = 0;
                for (std::size_t i = at + kKey.size(); i < text.size(); ++i) {
                    if (text[i] < '0' || text[i] > '7') return mask & 0777;
                    mask = static_cast<mode_t>(mask * 8 + static_cast<mode_t>(text[i] - '0'));
                }
            }
        }
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

constexpr std::string_view kTemporaryMarker = ".perfora-tmp-";
// mkstemp's six random letters and digits.
constexpr std::size_t kTemporaryRandomLength = 6;
// Room for the marker and the random part within the 255 bytes a file name may have.
constexpr std::size_t kTemporaryNameKeep = 200;

std::string temporary_name_for(const std::string& target_name) {
    std::size_t keep = std::min(target_name.size(), kTemporaryNameKeep);
    // Never cut a UTF-8 character in two.
    while (keep > 0 && keep < target_name.size() &&
           (static_cast<unsigned char>(target_name[keep]) & 0xC0) == 0x80)
        --keep;
    return "." + target_name.substr(0, keep) + std::string(kTemporaryMarker) +
           std::string(kTemporaryRandomLength, 'X');
}

bool is_temporary_name(std::string_view name) {
    const std::size_t tail = kTemporaryMarker.size() + kTemporaryRandomLength;
    if (name.size() <= tail || name.front() != '.') return false;
    if (name.substr(name.size() - tail, kTemporaryMarker.size()) != kTemporaryMarker) return false;
    for (const char c : name.substr(name.size() - kTemporaryRandomLength)) {
        const bool alnum =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum) return false;
    }
    return true;
}

// Collects the file's content in a buffer and writes it out in large pieces: to a temporary
// file beside a regular target that is then renamed into place, or straight into a FIFO or a
// character device, which a rename would replace by a plain file.
class AtomicWriter {
  public:
    explicit AtomicWriter(const std::string& path) : path_(path) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
            open_in_place(info);
        } else {
            open_replacement();
        }
        buffer_.reserve(kChunkSize + 4096);
    }

    ~AtomicWriter() {
        if (fd_ >= 0) {
            ::close(fd_);
            if (!in_place_) ::unlink(temp_.c_str());
        }
    }

    AtomicWriter(const AtomicWriter&) = delete;
    AtomicWriter& operator=(const AtomicWriter&) = delete;

    void add(std::string_view data) {
        buffer_.append(data);
        if (buffer_.size() >= kChunkSize) flush();
    }

    void commit() {
        flush();
        if (in_place_) {
            // A pipe or a device keeps nothing to sync; its close still reports a lost write.
            if (::close(std::exchange(fd_, -1)) != 0) fail(errno);
            return;
        }
        struct stat existing {};
        int mode_result;
        if (::stat(target_.c_str(), &existing) == 0) {
            mode_result = ::fchmod(fd_, existing.st_mode & 07777);
        } else {
            mode_result = ::fchmod(fd_, 0666 & ~current_umask());
        }
        if (mode_result != 0 || ::fsync(fd_) != 0) fail(errno);
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) {
            const int error = errno;
            ::unlink(temp_.c_str());
            throw file_error("Cannot create file", path_, error);
        }
        if (::rename(temp_.c_str(), target_.c_str()) != 0) {
            const int error = errno;
            ::unlink(temp_.c_str());
            throw file_error("Cannot create file", path_, error);
        }
        const int dir_fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir_fd >= 0) {
            ::fsync(dir_fd);
            ::close(dir_fd);
        }
    }

  private:
    void open_replacement() {
        target_ = follow_links(path_);
        std::filesystem::path folder = target_.parent_path();
        if (folder.empty()) folder = ".";
        folder_ = folder.string();
        remove_stale_temporary_files(folder_);
        temp_ = (folder / temporary_name_for(target_.filename().string())).string();
        const int fd = ::mkostemp(temp_.data(), O_CLOEXEC);
        if (fd < 0) throw file_error("Cannot create file", path_, errno);
        fd_ = fd;
    }

    void open_in_place(const struct stat& info) {
        if (S_ISDIR(info.st_mode)) throw file_error("Cannot create file", path_, EISDIR);
        const bool fifo = S_ISFIFO(info.st_mode);
        // A block device (a disk) or a socket is no place for a program or the settings.
        if (!fifo && !S_ISCHR(info.st_mode))
            throw file_error("Cannot create file", path_, kNotARegularFile);
        // Without O_NONBLOCK the open of a FIFO waits for a reader, forever if none comes, and
        // the open of a serial device waits for its carrier. Neither is created nor emptied.
        FileDescriptor fd(::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (fd.get() < 0) {
            if (fifo && errno == ENXIO)
                throw file_error("Cannot create file", path_, "Nobody is reading from the pipe");
            throw file_error("Cannot create file", path_, errno);
        }
        struct stat opened {};
        if (::fstat(fd.get(), &opened) != 0) fail(errno);
        if (S_ISREG(opened.st_mode)) {
            // Swapped for a regular file since the look: that one is replaced whole, never
            // written over in place.
            open_replacement();
            return;
        }
        // Once a reader is there the writes wait for it, as any writer into a pipe does.
        const int flags = ::fcntl(fd.get(), F_GETFL);
        if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) fail(errno);
        fd_ = fd.release();
        in_place_ = true;
    }

    void flush() {
        if (buffer_.empty()) return;
        int error = 0;
        if (in_place_) {
            const SigpipeGuard guard;
            if (!write_all(fd_, buffer_)) error = errno;
        } else if (!write_all(fd_, buffer_)) {
            error = errno;
        }
        if (error != 0) fail(error);
        buffer_.clear();
    }

    [[noreturn]] void fail(int error) { throw file_error("Cannot write file", path_, error); }

    std::string path_;
    std::filesystem::path target_;
    std::string folder_;
    std::string temp_;
    int fd_ = -1;
    bool in_place_ = false;
    std::string buffer_;
};

}  // namespace

FileError::FileError(const std::string& what, std::string reason, int error_number)
    : std::runtime_error(what), reason_(std::move(reason)), error_number_(error_number) {}

FileError file_error(const char* action, const std::string& path, int error_number) {
    const std::string reason = error_text(error_number);
    return FileError(std::string(action) + " \"" + path + "\". " + reason, reason, error_number);
}

FileError file_error(const char* action, const std::string& path, std::string_view reason) {
    return FileError(std::string(action) + " \"" + path + "\". " + std::string(reason),
                     std::string(reason), 0);
}

bool read_fully(int fd, char* out, std::size_t length, std::int64_t offset, std::size_t& got) {
    got = 0;
    while (got < length) {
        const ssize_t n = ::pread(fd, out + got, length - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

int open_regular_file_for_reading(const std::string& path) {
    // Looked at before it is opened: the open itself is what hangs on a FIFO and what wakes a
    // device.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) throw file_error("Cannot open file", path, errno);
    if (S_ISDIR(info.st_mode)) throw file_error("Cannot open file", path, EISDIR);
    if (!S_ISREG(info.st_mode)) throw file_error("Cannot open file", path, kNotARegularFile);
    // O_NONBLOCK in case the file was swapped for a FIFO since the look; a regular file is
    // read the same with it or without it.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) throw file_error("Cannot open file", path, errno);
    if (::fstat(fd.get(), &info) != 0) throw file_error("Cannot open file", path, errno);
    if (S_ISDIR(info.st_mode)) throw file_error("Cannot open file", path, EISDIR);
    if (!S_ISREG(info.st_mode)) throw file_error("Cannot open file", path, kNotARegularFile);
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        throw file_error("Cannot open file", path, errno);
    return fd.release();
}

std::string read_file_bytes(const std::string& path) {
    const FileDescriptor fd(open_regular_file_for_reading(path));
    std::string bytes;
    char chunk[65536];
    for (std::int64_t offset = 0;;) {
        std::size_t got = 0;
        if (!read_fully(fd.get(), chunk, sizeof chunk, offset, got))
            throw file_error("Cannot read file", path, errno);
        bytes.append(chunk, got);
        offset += static_cast<std::int64_t>(got);
        if (got < sizeof chunk) return bytes;
    }
}

void remove_stale_temporary_files(const std::string& folder) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return;
    const int dir_fd = ::dirfd(dir);
    const auto now = std::chrono::system_clock::now();
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!is_temporary_name(name)) continue;
        struct stat info {};
        if (::fstatat(dir_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(info.st_mode)) continue;
        const auto modified = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(info.st_mtim.tv_sec) +
                std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
        // A file still being written is touched by every chunk; one from the future (a clock
        // set back) is left alone too.
        if (now - modified > kStaleTemporaryFileAge) ::unlinkat(dir_fd, entry->d_name, 0);
    }
    ::closedir(dir);
}

TextEncoding read_text_file(const std::string& path, bool keep_ansi, const TextChunkSink& sink,
                            std::size_t* file_size) {
    FileDescriptor fd(open_regular_file_for_reading(path));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) throw file_error("Cannot open file", path, errno);
    if (file_size) *file_size = static_cast<std::size_t>(info.st_size);

    std::vector<char> raw(kChunkSize);
    std::string decoded;
    std::string normalised;
    decoded.reserve(kChunkSize * 2);
    normalised.reserve(kChunkSize * 2);
    LineEndNormaliser line_ends;
    TextEncoding encoding = TextEncoding::kAnsi;
    Utf16Decoder utf16(false);
    bool first = true;

    for (;;) {
        const ssize_t n = ::read(fd.get(), raw.data(), raw.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw file_error("Cannot read file", path, errno);
        if (n == 0) break;
        std::string_view chunk(raw.data(), static_cast<std::size_t>(n));
        if (first) {
            first = false;
            if (chunk.starts_with("\xEF\xBB\xBF")) {
                encoding = TextEncoding::kUtf8Bom;
                chunk.remove_prefix(3);
            } else if (chunk.starts_with("\xFF\xFE")) {
                encoding = TextEncoding::kUtf16LeBom;
                chunk.remove_prefix(2);
            } else if (chunk.starts_with("\xFE\xFF")) {
                encoding = TextEncoding::kUtf16BeBom;
                chunk.remove_prefix(2);
                utf16 = Utf16Decoder(true);
            }
        }
        decoded.clear();
        switch (encoding) {
            case TextEncoding::kAnsi:
                if (keep_ansi) {
                    decoded.assign(chunk);
                } else {
                    decoded = ansi_to_utf8(chunk);
                }
                break;
            case TextEncoding::kUtf8Bom:
                decoded.assign(chunk);
                break;
            case TextEncoding::kUtf16LeBom:
            case TextEncoding::kUtf16BeBom:
                utf16.feed(chunk, decoded);
                break;
        }
        normalised.clear();
        line_ends.feed(decoded, normalised);
        if (!normalised.empty()) sink(normalised);
    }
    decoded.clear();
    utf16.finish(decoded);
    if (!decoded.empty()) {
        normalised.clear();
        line_ends.feed(decoded, normalised);
        sink(normalised);
    }
    return encoding;
}

void write_text_file(const std::string& path, TextEncoding encoding, bool lines_are_ansi,
                     const LineSource& next_line) {
    AtomicWriter writer(path);
    std::string line;
    std::string encoded;
    switch (encoding) {
        case TextEncoding::kAnsi:
            break;
        case TextEncoding::kUtf8Bom:
            writer.add("\xEF\xBB\xBF");
            break;
        case TextEncoding::kUtf16LeBom:
            writer.add("\xFF\xFE");
            break;
        case TextEncoding::kUtf16BeBom:
            writer.add("\xFE\xFF");
            break;
    }
    while (next_line(line)) {
        line += "\r\n";
        switch (encoding) {
            case TextEncoding::kAnsi:
                writer.add(lines_are_ansi ? line : utf8_to_ansi(line));
                break;
            case TextEncoding::kUtf8Bom:
                writer.add(lines_are_ansi ? ansi_to_utf8(line) : line);
                break;
            case TextEncoding::kUtf16LeBom:
            case TextEncoding::kUtf16BeBom:
                encoded.clear();
                append_utf16(encoded, lines_are_ansi ? ansi_to_utf8(line) : line,
                             encoding == TextEncoding::kUtf16BeBom);
                writer.add(encoded);
                break;
        }
    }
    writer.commit();
}

struct AtomicFileWriter::Impl {
    explicit Impl(const std::string& path) : writer(path) {}
    AtomicWriter writer;
};

AtomicFileWriter::AtomicFileWriter(const std::string& path) : impl_(std::make_unique<Impl>(path)) {}
AtomicFileWriter::~AtomicFileWriter() = default;
void AtomicFileWriter::add(std::string_view data) {
    impl_->writer.add(data);
}
void AtomicFileWriter::commit() {
    impl_->writer.commit();
}

void write_file_atomically(const std::string& path, std::string_view content) {
    AtomicWriter writer(path);
    writer.add(content);
    writer.commit();
}

}  // namespace perfora
