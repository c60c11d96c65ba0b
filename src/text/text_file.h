#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace perfora {

// How a program file is encoded: by its byte-order mark, else the 8-bit code page.
enum class TextEncoding { kAnsi, kUtf8Bom, kUtf16LeBom, kUtf16BeBom };

// A file operation that failed; the text is the system's, with the file's path.
class FileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    // `reason` is the part after the path ("No such file or directory"), kept apart so that a
    // caller with its own wording (the settings file's "Unable to write to ...") can give it.
    FileError(const std::string& what, std::string reason, int error_number);

    const std::string& reason() const { return reason_; }
    // The errno behind the failure; 0 when the reason is not the system's.
    int error_number() const { return error_number_; }

  private:
    std::string reason_;
    int error_number_ = 0;
};

// "Cannot open file "path". No such file or directory" and the like, from errno.
FileError file_error(const char* action, const std::string& path, int error_number);
// The same with a reason of our own, for what the system does not refuse by itself.
FileError file_error(const char* action, const std::string& path, std::string_view reason);

// The reason given for a FIFO, a device or a socket where a program file is expected.
inline constexpr std::string_view kNotARegularFile = "Not a regular file";

// Opens a file for reading and returns its descriptor (the caller closes it). Only a regular
// file is opened: a FIFO would block the open and every read, a device such as /dev/zero never
// ends, and opening a serial device would raise its lines. They are refused, before anything
// is opened, with FileError "Cannot open file "path". Not a regular file"; a folder is refused
// with the system's EISDIR text.
int open_regular_file_for_reading(const std::string& path);

// Reads up to `length` bytes at `offset` into `out`, as many as the file has; `got` says how
// many. False on a read error (errno set), not at the file's end.
bool read_fully(int fd, char* out, std::size_t length, std::int64_t offset, std::size_t& got);

// The file's bytes as they are, nothing turned or dropped; only a regular file is read, as
// open_regular_file_for_reading says. Raises FileError when it cannot be opened or read.
std::string read_file_bytes(const std::string& path);

// Reads a text file in chunks. Each chunk goes to `sink` with every line end (CR LF, LF or a
// lone CR) turned into CR LF; the byte-order mark is dropped. The text is UTF-8, or with
// `keep_ansi` the file's own 8-bit bytes when the file has no mark. Returns the encoding.
// Raises FileError when the file cannot be opened or read.
using TextChunkSink = std::function<void(std::string_view chunk)>;
TextEncoding read_text_file(const std::string& path, bool keep_ansi, const TextChunkSink& sink,
                            std::size_t* file_size = nullptr);

// Writes lines, each followed by CR LF, in the encoding (with its mark), as
// write_file_atomically does. `next_line` fills its argument and returns false after the last
// line; lines are UTF-8, or the 8-bit bytes already when `lines_are_ansi`.
// Raises FileError when the file cannot be written.
using LineSource = std::function<bool(std::string& line)>;
void write_text_file(const std::string& path, TextEncoding encoding, bool lines_are_ansi,
                     const LineSource& next_line);

// Writes bytes to a file. What happens depends on what the path names:
//  - a regular file, or nothing yet: the bytes go to a hidden temporary file beside it
//    (".<name>.perfora-tmp-XXXXXX"), which is synced and renamed over the target, so a full
//    disk, a pulled stick, a crash or a kill leaves the old file whole or the new one;
//  - a symbolic link: followed (a chain too, a dangling link to the file it names), and the
//    file it leads to is replaced in its own folder, so the link stays a link;
//  - a FIFO or a character device (/dev/null, a pipe given as output): written in place,
//    never replaced; a FIFO that nobody reads is refused at once instead of waiting forever;
//  - a folder, a block device or a socket: refused.
// Before the temporary file is made, stale temporary files of ours in that folder are removed.
// Raises FileError when the file cannot be written.
void write_file_atomically(const std::string& path, std::string_view content);

// write_file_atomically in pieces, for content too big to hold at once: nothing replaces the
// target until commit(); a writer destroyed without it leaves the target as it was.
class AtomicFileWriter {
  public:
    explicit AtomicFileWriter(const std::string& path);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    void add(std::string_view data);
    void commit();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A temporary file of ours that has not been touched for this long was left by a save that
// never finished (a kill, a crash, a power cut): no save keeps its file untouched that long.
inline constexpr std::chrono::seconds kStaleTemporaryFileAge{60};

// Removes the temporary files of ours in the folder (by their name pattern) that are older
// than kStaleTemporaryFileAge. Only regular files are removed; failures are ignored, since
// this is tidying and must never stop the save or the start-up that asks for it.
void remove_stale_temporary_files(const std::string& folder);

}  // namespace perfora
