#include "serial/transfer_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "text/error_text.h"
#include "text/json_line.h"
#include "text/text_file.h"

namespace perfora {
namespace {

std::string string_field(const JsonFields& fields, std::string_view key) {
    const JsonValue* value = find_field(fields, key);
    return value && value->kind == JsonValue::Kind::kString ? value->text : std::string{};
}

std::int64_t integer_field(const JsonFields& fields, std::string_view key) {
    const JsonValue* value = find_field(fields, key);
    if (!value) return 0;
    return value->integer().value_or(0);
}

// Calls `line` for every line of the file that is no longer than the limit. The file is read
// only when it is a regular file: a FIFO or a device put in its place would block or never end.
template <typename LineHandler>
void for_each_line(const std::string& path, std::size_t longest, std::int64_t most,
                   LineHandler line) {
    int fd = -1;
    try {
        fd = open_regular_file_for_reading(path);
    } catch (const FileError&) {
        return;
    }
    std::string current;
    bool too_long = false;
    char chunk[65536];
    std::int64_t taken = 0;
    while (taken < most) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        taken += n;
        for (ssize_t i = 0; i < n; ++i) {
            if (chunk[i] == '\n') {
                if (!too_long) line(std::string_view(current));
                current.clear();
                too_long = false;
            } else if (!too_long) {
                current.push_back(chunk[i]);
                if (current.size() > longest) {
                    too_long = true;
                    current.clear();
                }
            }
        }
    }
    ::close(fd);
    // A last line without its line feed was cut short by a crash of an older writer or by
    // hand: it is not a whole record.
}

// Holds the journal's folder locked against every other writer, in this process or another,
// from the size check through the rotation to the synced line. The folder is locked, not a
// file in it: a rotation renames the files, and a lock on one would move away with it, and a
// lock file of its own would be one more file beside the five. A folder that cannot be opened
// or locked (a file system without flock) is written as before, unlocked: a single writer is
// still safe, and a folder that is not there is told by the journal's own open.
class FolderLock {
  public:
    explicit FolderLock(const std::string& folder)
        : fd_(::open(folder.empty() ? "." : folder.c_str(),
                     O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ < 0) return;
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FolderLock() {
        // Closing the descriptor releases the lock.
        if (fd_ >= 0) ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

  private:
    int fd_;
};

}  // namespace

std::string journal_line(const JournalRecord& r) {
    JsonLineWriter w;
    w.add("start", r.start_time)
        .add("end", r.end_time)
        .add("format", r.format)
        .add("port", r.port)
        .add("direction", r.direction);
    if (r.file.empty()) {
        w.add_null("file");
    } else {
        w.add("file", r.file);
    }
    w.add("file_state", r.file_state);
    if (r.file_size) {
        w.add("file_size", *r.file_size).add("file_sha256", r.file_sha256);
    } else {
        w.add_null("file_size").add_null("file_sha256");
    }
    w.add("wire_sha256", r.wire_sha256)
        .add("lines", r.lines)
        .add("bytes", r.bytes)
        .add("start_line", r.start_line)
        .add("stop_line", r.stop_line)
        .add("holds", r.holds)
        .add("held_ms", r.held_ms)
        .add("result", r.result);
    if (r.ended_by_silence) w.add("ended_by_silence", true);
    if (r.delivery_not_known) w.add("delivery", kDeliveryNotKnown);
    if (r.xoff_slip_estimate) w.add("xoff_slip_estimate", *r.xoff_slip_estimate);
    w.add("duration_ms", r.duration_ms);
    return w.line();
}

std::optional<JournalRecord> parse_journal_record(std::string_view line) {
    const std::optional<JsonFields> fields = parse_json_line(line);
    if (!fields) return std::nullopt;
    JournalRecord r;
    r.start_time = string_field(*fields, "start");
    r.direction = string_field(*fields, "direction");
    r.result = string_field(*fields, "result");
    // Without these three it says nothing anyone could act on.
    if (r.start_time.empty() || r.direction.empty() || r.result.empty()) return std::nullopt;
    r.end_time = string_field(*fields, "end");
    r.format = string_field(*fields, "format");
    r.port = string_field(*fields, "port");
    r.file = string_field(*fields, "file");
    r.file_state = string_field(*fields, "file_state");
    if (const JsonValue* size = find_field(*fields, "file_size")) r.file_size = size->integer();
    r.file_sha256 = string_field(*fields, "file_sha256");
    r.wire_sha256 = string_field(*fields, "wire_sha256");
    r.lines = integer_field(*fields, "lines");
    r.bytes = integer_field(*fields, "bytes");
    r.start_line = integer_field(*fields, "start_line");
    r.stop_line = integer_field(*fields, "stop_line");
    r.holds = integer_field(*fields, "holds");
    r.held_ms = integer_field(*fields, "held_ms");
    const JsonValue* silence = find_field(*fields, "ended_by_silence");
    r.ended_by_silence = silence && silence->kind == JsonValue::Kind::kBool && silence->flag;
    const JsonValue* delivery = find_field(*fields, "delivery");
    r.delivery_not_known = delivery && delivery->kind == JsonValue::Kind::kString &&
                           delivery->text == kDeliveryNotKnown;
    if (const JsonValue* slip = find_field(*fields, "xoff_slip_estimate")) {
        r.xoff_slip_estimate = slip->integer();
    }
    r.duration_ms = integer_field(*fields, "duration_ms");
    return r;
}

std::string TransferJournal::file_path(int age) const {
    return folder_ + (age == 0 ? std::string{"journal.jsonl"}
                               : "journal." + std::to_string(age) + ".jsonl");
}

void TransferJournal::rotate() const {
    // Renaming over the oldest drops it; each rename is atomic, so a crash in between loses
    // no record, at worst the numbering has a gap.
    for (int age = kKeptFiles - 1; age >= 1; --age) {
        ::rename(file_path(age - 1).c_str(), file_path(age).c_str());
    }
}

bool TransferJournal::append(const JournalRecord& record, std::string& error) const {
    const std::string line = journal_line(record);
    const std::string path = file_path(0);
    const FolderLock lock(folder_);
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        // A link or a device put in its place is not written through.
        if (!S_ISREG(info.st_mode)) {
            error = path + ": " + std::string{kNotARegularFile};
            return false;
        }
        if (info.st_size > 0 &&
            info.st_size + static_cast<std::int64_t>(line.size()) > kRotateBytes) {
            rotate();
        }
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                          0644);
    if (fd < 0) {
        error = path + ": " + error_text(errno);
        return false;
    }
    ssize_t written;
    do {
        written = ::write(fd, line.data(), line.size());
    } while (written < 0 && errno == EINTR);
    const int write_errno = errno;
    bool ok = written == static_cast<ssize_t>(line.size());
    if (!ok) {
        error = path + ": " + (written < 0 ? error_text(write_errno) : "short write");
        // A short write left part of a line: the line feed ends it, so the next record starts
        // on a line of its own and only the broken one is skipped when read.
        if (written > 0) (void)!::write(fd, "\n", 1);
    } else if (::fsync(fd) != 0) {
        error = path + ": " + error_text(errno);
        ok = false;
    }
    ::close(fd);
    return ok;
}

std::vector<JournalEntry> TransferJournal::read_entries() const {
    std::vector<JournalEntry> entries;
    for (int age = kKeptFiles - 1; age >= 0; --age) {
        // A file we wrote is never much over the rotation size: what lies beyond it was put
        // there by something else, and is not read.
        for_each_line(file_path(age), kLongestLine, 2 * kRotateBytes, [&](std::string_view line) {
            if (auto record = parse_journal_record(line)) {
                entries.push_back(JournalEntry{std::move(*record), std::string(line)});
            }
        });
    }
    return entries;
}

std::vector<JournalRecord> TransferJournal::read_all() const {
    std::vector<JournalRecord> records;
    for (auto& entry : read_entries())
        records.push_back(std::move(entry.record));
    return records;
}

std::string iso_utc_time(std::int64_t unix_ms) {
    const std::time_t seconds = static_cast<std::time_t>(unix_ms / 1000);
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<int>(unix_ms % 1000));
    return text;
}

std::int64_t unix_now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace perfora
