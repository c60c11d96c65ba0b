#include "text/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "text/code_page.h"

namespace perfora {
namespace {

constexpr std::size_t kChunkSize = 4 << 20;

// Turns every line end into CR LF across chunk boundaries.
class LineEndNormaliser {
  public:
    void feed(std::string_view in, std::string& out) {
        for (char c : in) {
            if (c == '\r') {
                out += "\r\n";
                after_cr_ = true;
            } else if (c == '\n') {
                if (!after_cr_) out += "\r\n";
                after_cr_ = false;
            } else {
                out.push_back(c);
                after_cr_ = false;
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
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Collects the file's content in a buffer and writes it out in large pieces to a temporary
// file beside the target, then renames it into place.
class AtomicWriter {
  public:
    explicit AtomicWriter(const std::string& path) : path_(path) {
        std::error_code ec;
        target_ = path;
        if (std::filesystem::is_symlink(target_, ec)) {
            const auto resolved = std::filesystem::weakly_canonical(target_, ec);
            if (!ec) target_ = resolved;
        }
        std::filesystem::path folder = target_.parent_path();
        if (folder.empty()) folder = ".";
        folder_ = folder.string();
        temp_ = (folder / ("." + target_.filename().string() + ".XXXXXX")).string();
        const int fd = ::mkstemp(temp_.data());
        if (fd < 0) throw file_error("Cannot create file", path_, errno);
        fd_ = fd;
        buffer_.reserve(kChunkSize + 4096);
    }

    ~AtomicWriter() {
        if (fd_ >= 0) {
            ::close(fd_);
            ::unlink(temp_.c_str());
        }
    }

    void add(std::string_view data) {
        buffer_.append(data);
        if (buffer_.size() >= kChunkSize) flush();
    }

    void commit() {
        flush();
        struct stat existing {};
        int mode_result;
        if (::stat(target_.c_str(), &existing) == 0) {
            mode_result = ::fchmod(fd_, existing.st_mode & 07777);
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode_result = ::fchmod(fd_, 0666 & ~mask);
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
        const int dir_fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY);
        if (dir_fd >= 0) {
            ::fsync(dir_fd);
            ::close(dir_fd);
        }
    }

  private:
    void flush() {
        if (!write_all(fd_, buffer_)) fail(errno);
        buffer_.clear();
    }

    [[noreturn]] void fail(int error) { throw file_error("Cannot write file", path_, error); }

    std::string path_;
    std::filesystem::path target_;
    std::string folder_;
    std::string temp_;
    int fd_ = -1;
    std::string buffer_;
};

}  // namespace

FileError file_error(const char* action, const std::string& path, int error_number) {
    return FileError(std::string(action) + " \"" + path + "\". " + std::strerror(error_number));
}

TextEncoding read_text_file(const std::string& path, bool keep_ansi, const TextChunkSink& sink,
                            std::size_t* file_size) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throw file_error("Cannot open file", path, errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) throw file_error("Cannot open file", path, errno);
    if (S_ISDIR(info.st_mode)) throw file_error("Cannot open file", path, EISDIR);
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

void write_file_atomically(const std::string& path, std::string_view content) {
    AtomicWriter writer(path);
    writer.add(content);
    writer.commit();
}

}  // namespace perfora
