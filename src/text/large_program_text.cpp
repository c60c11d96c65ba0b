#include "text/large_program_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>

#include "text/code_page.h"
#include "text/error_text.h"
#include "text/line_scan.h"
#include "text/text_buffer.h"
#include "text/text_file.h"

namespace perfora {
namespace {

// The scan publishes its results and looks at the stop flag once per chunk, so this size also sets
// how soon waiting readers see new lines and how long the destructor may wait.
constexpr std::size_t kIndexChunk = 1 << 20;
// A cursor's window: a few screens of lines, or some thousand lines of a send, per read.
constexpr std::size_t kCursorWindow = 256 << 10;
// Several cursors let readers at different places, such as a send and a view, each keep their own
// window instead of reloading one in turn.
constexpr std::size_t kCursorCount = 4;
// A find reads the file in pieces of this size, cut at a line end.
constexpr std::size_t kFindPiece = 8 << 20;
// A sequential reader hands back to the kernel what it has passed, in steps of this size.
constexpr std::int64_t kDropStep = 32 << 20;
// More lines than a line number (an int, as everywhere in the editor) can count are not
// indexed; one is kept free so that "the line after the last" is still a number.
constexpr std::int64_t kMaxLines = INT_MAX - 1;

std::int64_t nanoseconds(const timespec& t) {
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// Bytes outside A to Z come back unchanged, so the bytes of UTF-8 sequences and accented 8-bit
// letters are compared exactly.
char fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Boyer-Moore-Horspool with ASCII letters compared without case: the find skips most of a
// gigabyte without looking at every byte.
class FoldedSearcher {
  public:
    explicit FoldedSearcher(std::string needle) : needle_(std::move(needle)) {
        for (char& c : needle_) c = fold(c);
        const std::size_t m = needle_.size();
        // A byte that does not occur in the needle lets the search jump a whole needle length.
        skip_.fill(m);
        // The last needle byte is left out, since its distance would be 0 and the search would
        // stand still. For "G01" the table gives 2 for g and G, 1 for '0' and 3 for the rest, '1'
        // included.
        for (std::size_t i = 0; i + 1 < m; ++i) {
            const auto c = static_cast<unsigned char>(needle_[i]);
            skip_[c] = m - 1 - i;
            // The search looks up the raw file byte, not the folded one, so the capital needs the
            // same entry.
            if (c >= 'a' && c <= 'z') skip_[c - 'a' + 'A'] = m - 1 - i;
        }
    }

    // Returns the first hit in [p, end), or `end` when there is none or the needle is empty. A
    // real hit is at least one byte long, so `end` cannot be mistaken for one.
    const char* search(const char* p, const char* end) const {
        const std::size_t m = needle_.size();
        if (m == 0) return end;
        while (static_cast<std::size_t>(end - p) >= m) {
            std::size_t j = m;
            while (j > 0 && fold(p[j - 1]) == needle_[j - 1]) --j;
            if (j == 0) return p;
            // The jump depends on the byte under the needle's last place, wherever the comparison
            // failed. With "G01" in "X G01" that byte is first 'G', so p moves by 2 and lands on
            // the hit.
            p += skip_[static_cast<unsigned char>(p[m - 1])];
        }
        return end;
    }

  private:
    std::string needle_;
    std::array<std::size_t, 256> skip_{};
};

// Where the piece may end so that it ends at a line start: after its last line end, but not
// after a CR that is the piece's last byte (its LF may be the next piece's first). The piece
// stays whole when it holds no such end: a line longer than a piece is searched in pieces.
std::size_t cut_at_line_start(const char* p, std::size_t length) {
    // Going backward meets the LF of a CR LF pair before its CR, so a pair is not split. "A", CR,
    // LF, "B", CR is cut at 3: the CR at the very end is passed over, and the LF at the third byte
    // ends the piece.
    for (std::size_t i = length; i > 0; --i) {
        const char c = p[i - 1];
        if (c == '\n') return i;
        if (c == '\r' && i < length) return i;
    }
    return length;
}

}  // namespace

struct LargeProgramText::Cursor {
    std::vector<char> window = std::vector<char>(kCursorWindow);
    std::int64_t window_start = 0;
    std::size_t window_length = 0;
    int line = 0;  // the line that starts at `offset`; 0 until placed
    std::int64_t offset = 0;
    std::uint64_t used = 0;
    std::int64_t sequential_from = 0;
    // The last line read ran into the end of a file that is shorter now than when it opened.
    bool hit_cut = false;

    bool holds(std::int64_t at) const {
        return at >= window_start && at < window_start + static_cast<std::int64_t>(window_length);
    }
};

std::unique_ptr<LargeProgram> open_large_program(const std::string& path) {
    return std::make_unique<LargeProgramText>(path);
}

LargeProgramText::LargeProgramText(const std::string& path) : path_(path) {
    fd_ = open_regular_file_for_reading(path);
    opened_ = version_now();
    if (opened_.size < 0) {
        const int error = errno;
        ::close(fd_);
        throw file_error("Cannot open file", path, error);
    }
    size_ = opened_.size;
    char mark[3] = {};
    std::size_t got = 0;
    if (!read_fully(fd_, mark, sizeof mark, 0, got)) {
        const int error = errno;
        ::close(fd_);
        throw file_error("Cannot read file", path, error);
    }
    const std::string_view head(mark, got);
    if (head.starts_with("\xEF\xBB\xBF")) {
        encoding_ = TextEncoding::kUtf8Bom;
        data_start_ = 3;
    } else if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF")) {
        ::close(fd_);
        throw ReadOnlyProgramError(
            "\"" + path +
            "\" is UTF-16 text: a program this large can be shown read-only only as 8-bit or "
            "UTF-8 text. Save it as UTF-8 to open it this way.");
    }
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    index_.push_back(data_start_);
    for (std::size_t i = 0; i < kCursorCount; ++i) cursors_.push_back(std::make_unique<Cursor>());
    indexer_ = std::thread([this] { index_file(); });
}

LargeProgramText::LargeProgramText(const LargeProgramText& first, Again)
    : path_(first.path_),
      opened_(first.opened_),
      size_(first.size_),
      data_start_(first.data_start_),
      encoding_(first.encoding_) {
    // An open file of its own rather than a duplicate of the first one's descriptor: the
    // kernel keeps the read-ahead per open file, and a reader going through the whole file
    // beside the view's jumps would spoil it for both. Opened through /proc, it is the first
    // one's file even when another has been renamed over its name since.
    const std::string same_file = "/proc/self/fd/" + std::to_string(first.fd_);
    fd_ = ::open(same_file.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) fd_ = ::fcntl(first.fd_, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) throw file_error("Cannot open file", path_, errno);
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    for (std::size_t i = 0; i < kCursorCount; ++i)
        cursors_.push_back(std::make_unique<Cursor>());
    cut_line_ = first.cut_line_.load(std::memory_order_acquire);
    {
        std::lock_guard lock(first.index_mutex_);
        if (first.complete_.load(std::memory_order_acquire)) {
            index_ = first.index_;
            index_problem_ = first.index_problem_;
            lines_indexed_.store(first.lines_indexed_.load());
            bytes_scanned_.store(first.bytes_scanned_.load());
            complete_.store(true, std::memory_order_release);
        }
    }
    if (complete_) return;
    index_.push_back(data_start_);
    indexer_ = std::thread([this] { index_file(); });
}

std::unique_ptr<LargeProgram> LargeProgramText::open_again() const {
    return std::unique_ptr<LargeProgram>(new LargeProgramText(*this, Again{}));
}

LargeProgramText::Version LargeProgramText::version_now() const {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) return {-1, 0};
    return {info.st_size, nanoseconds(info.st_mtim)};
}

bool LargeProgramText::changed_since_opened() const {
    return version_now() != opened_;
}

// The order matters: the thread still reads from the descriptor until it is joined, so the close
// comes last. The scan sees the flag between chunks.
LargeProgramText::~LargeProgramText() {
    stop_indexing_ = true;
    if (indexer_.joinable()) indexer_.join();
    if (fd_ >= 0) ::close(fd_);
}

void LargeProgramText::index_file() {
    std::vector<char> buffer(kIndexChunk);
    std::vector<std::int64_t> found;  // entries of this chunk, published together
    std::int64_t lines = 0;           // lines whose end has been seen
    std::int64_t pos = data_start_;
    bool cr_pending = false;  // the last chunk ended in a CR: an LF may complete it
    // A file that would crowd the page cache is handed back behind the scan; a smaller one is
    // left there for the send and the view that follow the index.
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    const bool drop_behind =
        pages > 0 && page_size > 0 && size_ > static_cast<std::int64_t>(pages) * page_size / 4;
    std::string problem;

    const auto line_ended = [&](std::int64_t next_start) {
        ++lines;
        if (lines % kLinesPerIndexEntry == 0) found.push_back(next_start);
    };
    const auto publish = [&] {
        {
            std::lock_guard lock(index_mutex_);
            index_.insert(index_.end(), found.begin(), found.end());
            lines_indexed_.store(static_cast<int>(std::min(lines, kMaxLines)),
                                 std::memory_order_release);
            bytes_scanned_.store(pos, std::memory_order_release);
        }
        found.clear();
        index_grew_.notify_all();
    };

    while (pos < size_ && !stop_indexing_ && lines < kMaxLines) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::int64_t>(kIndexChunk, size_ - pos));
        std::size_t got = 0;
        if (!read_fully(fd_, buffer.data(), want, pos, got)) {
            problem = std::string("the file could not be read to its end: ") + error_text(errno);
            break;
        }
        if (got == 0) {
            problem = "the file was cut short while it was read";
            // The line under way when the bytes ran out is not whole.
            note_cut(static_cast<int>(std::min<std::int64_t>(lines + 1, kMaxLines)));
            break;
        }
        const char* base = buffer.data();
        const char* p = base;
        const char* end = base + got;
        if (cr_pending) {
            cr_pending = false;
            if (*p == '\n') ++p;
            line_ended(pos + (p - base));
        }
        while (lines < kMaxLines) {
            const char* q = find_line_end(p, end);
            if (q == end) break;
            if (*q == '\n') {
                p = q + 1;
            } else if (q + 1 == end) {
                cr_pending = true;
                p = end;
                break;
            } else {
                p = q + (q[1] == '\n' ? 2 : 1);
            }
            line_ended(pos + (p - base));
        }
        if (drop_behind) ::posix_fadvise(fd_, pos, static_cast<off_t>(got), POSIX_FADV_DONTNEED);
        pos += static_cast<std::int64_t>(got);
        publish();
    }
    if (cr_pending) line_ended(pos);
    if (problem.empty() && lines >= kMaxLines)
        problem = "it has more lines than can be counted; the lines after " +
                  std::to_string(kMaxLines) + " are left out";
    {
        std::lock_guard lock(index_mutex_);
        index_.insert(index_.end(), found.begin(), found.end());
        found.clear();
        bytes_scanned_.store(pos, std::memory_order_release);
        index_problem_ = problem;
    }
    // The bytes after the last line end are a line of their own.
    bool open_last_line = false;
    if (lines < kMaxLines && pos > data_start_) {
        if (lines == 0) {
            open_last_line = true;
        } else {
            char last = 0;
            std::size_t got = 0;
            if (read_fully(fd_, &last, 1, pos - 1, got) && got == 1)
                open_last_line = last != '\n' && last != '\r';
        }
    }
    {
        std::lock_guard lock(index_mutex_);
        lines_indexed_.store(static_cast<int>(std::min(lines + (open_last_line ? 1 : 0), kMaxLines)),
                             std::memory_order_release);
        complete_.store(true, std::memory_order_release);
    }
    index_grew_.notify_all();
}

bool LargeProgramText::index_complete() const {
    return complete_.load(std::memory_order_acquire);
}

double LargeProgramText::index_progress() const {
    if (index_complete()) return 1.0;
    const std::int64_t span = size_ - data_start_;
    // A file with nothing after its mark would divide by zero; it reports 0 until the index is
    // complete.
    if (span <= 0) return 0.0;
    return static_cast<double>(bytes_scanned_.load(std::memory_order_acquire) - data_start_) /
           static_cast<double>(span);
}

void LargeProgramText::wait_for_index(const std::atomic<bool>* stop) const {
    std::unique_lock lock(index_mutex_);
    while (!complete_.load(std::memory_order_acquire) && !(stop && stop->load())) {
        // The wait gives up the mutex, so the indexer can publish meanwhile. A change of `stop`
        // need not come with a notify, hence the look at it at least about every 50 ms.
        index_grew_.wait_for(lock, std::chrono::milliseconds(50));
    }
}

void LargeProgramText::wait_for_line(int n) const {
    std::unique_lock lock(index_mutex_);
    // Also ends when the index is complete with fewer than n lines, so a caller must check
    // line_count() again afterwards.
    while (!complete_.load(std::memory_order_acquire) &&
           lines_indexed_.load(std::memory_order_acquire) < n) {
        index_grew_.wait_for(lock, std::chrono::milliseconds(50));
    }
}

std::string LargeProgramText::index_problem() const {
    std::lock_guard lock(index_mutex_);
    return index_problem_;
}

int LargeProgramText::line_count() const {
    return lines_indexed_.load(std::memory_order_acquire);
}

// The lock is needed even for one element, as the indexer's insert may move the vector's storage.
// An entry past the end gives the last one known.
std::int64_t LargeProgramText::index_entry(std::size_t entry) const {
    std::lock_guard lock(index_mutex_);
    return entry < index_.size() ? index_[entry] : index_.back();
}

// The caller holds cursor_mutex_ and keeps it while using the result. The cursor returned stands
// at or before line n within its index block, so at most 255 lines have to be scanned to reach it.
LargeProgramText::Cursor& LargeProgramText::cursor_for(int n) const {
    const int block_start = (n - 1) / kLinesPerIndexEntry * kLinesPerIndexEntry + 1;
    Cursor* best = nullptr;
    for (auto& c : cursors_) {
        if (c->line >= block_start && c->line <= n && (!best || c->line > best->line))
            best = c.get();
    }
    if (!best) {
        best = cursors_.front().get();
        for (auto& c : cursors_) {
            if (c->used < best->used) best = c.get();
        }
        // Only the place changes. The window is kept, as it may happen to hold the new offset.
        best->line = block_start;
        best->offset = index_entry(static_cast<std::size_t>((n - 1) / kLinesPerIndexEntry));
    }
    best->used = ++cursor_clock_;
    return *best;
}

namespace {

// Loads the window of `c` so that it holds `at`; false at the end of the file or on an error.
template <typename CursorT>
bool load_window(int fd, std::int64_t size, CursorT& c, std::int64_t at) {
    if (at >= size) return false;
    // Rounded down to a multiple of 4096, so 10000 gives 8192. `at` is then less than 4096 bytes
    // into the window and fits with room to spare.
    const std::int64_t start = at & ~std::int64_t{4095};
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::int64_t>(kCursorWindow, size - start));
    // True when the new window starts inside the old one or right at its end, that is, when the
    // reader is moving on and has not jumped.
    const bool contiguous =
        c.window_length > 0 && start <= c.window_start + static_cast<std::int64_t>(c.window_length) &&
        start >= c.window_start;
    std::size_t got = 0;
    if (!read_fully(fd, c.window.data(), want, start, got) || got == 0 ||
        start + static_cast<std::int64_t>(got) <= at) {
        // The buffer may be partly overwritten by now, so the window is emptied; otherwise holds()
        // would vouch for bytes of another place.
        c.window_length = 0;
        return false;
    }
    if (!contiguous) {
        // After a jump the count starts anew, so that the stretch jumped over is not taken for one
        // that was read.
        c.sequential_from = start;
    } else if (start - c.sequential_from >= kDropStep) {
        // A reader that goes on through the file (a send) needs none of what it has passed.
        ::posix_fadvise(fd, c.sequential_from, start - c.sequential_from, POSIX_FADV_DONTNEED);
        c.sequential_from = start;
    }
    c.window_start = start;
    c.window_length = got;
    return true;
}

// The line that starts at `start`: where it ends and where the next one starts; its bytes go
// to `bytes` when given.
template <typename CursorT>
void line_bounds(int fd, std::int64_t size, CursorT& c, std::int64_t start, std::int64_t& next,
                 std::string* bytes) {
    std::int64_t at = start;
    for (;;) {
        if (at >= size) {
            next = size;
            return;
        }
        if (!c.holds(at) && !load_window(fd, size, c, at)) {
            // Bytes the file had when it opened are not there to read: it was cut short.
            c.hit_cut = true;
            next = size;
            return;
        }
        const char* base = c.window.data();
        const char* p = base + (at - c.window_start);
        const char* end = base + c.window_length;
        const char* q = find_line_end(p, end);
        if (bytes) bytes->append(p, q);
        if (q == end) {
            at = c.window_start + static_cast<std::int64_t>(c.window_length);
            continue;
        }
        const std::int64_t line_end = c.window_start + (q - base);
        if (*q == '\n' || line_end + 1 >= size) {
            next = line_end + 1;
            return;
        }
        if (q + 1 < end) {
            next = line_end + (q[1] == '\n' ? 2 : 1);
            return;
        }
        if (!load_window(fd, size, c, line_end + 1)) {
            next = line_end + 1;
            return;
        }
        next = line_end + 1 + (c.window[static_cast<std::size_t>(line_end + 1 - c.window_start)] == '\n' ? 1 : 0);
        return;
    }
}

}  // namespace

void LargeProgramText::seek_line(Cursor& c, int n) const {
    while (c.line < n) {
        std::int64_t next = 0;
        c.hit_cut = false;
        line_bounds(fd_, size_, c, c.offset, next, nullptr);
        if (c.hit_cut) note_cut(c.line);
        c.offset = next;
        ++c.line;
    }
}

std::string LargeProgramText::raw_line(int n) const {
    std::lock_guard lock(cursor_mutex_);
    Cursor& c = cursor_for(n);
    seek_line(c, n);
    std::string bytes;
    std::int64_t next = 0;
    c.hit_cut = false;
    line_bounds(fd_, size_, c, c.offset, next, &bytes);
    if (c.hit_cut) note_cut(n);
    c.offset = next;
    c.line = n + 1;
    return bytes;
}

void LargeProgramText::note_cut(int line) const {
    int none = 0;
    cut_line_.compare_exchange_strong(none, std::max(line, 1), std::memory_order_acq_rel);
}

std::string LargeProgramText::to_text(std::string raw) const {
    // Pure ASCII reads the same in both encodings, so the conversion is saved for such lines.
    if (encoding_ == TextEncoding::kUtf8Bom || ascii_prefix_length(raw) == raw.size()) return raw;
    return ansi_to_utf8(raw);
}

std::string LargeProgramText::line(int n) const {
    if (n < 1) return {};
    // A line the index has not reached yet is there all the same: it is waited for.
    if (n > line_count() && !index_complete()) wait_for_line(n);
    // The count is read again, as the wait above may have raised it or ended with the index
    // complete below n.
    if (n > line_count()) return {};
    return to_text(raw_line(n));
}

// The raw bytes are searched first, and only lines with a hit are converted and offered to
// `matches`. No mutex is held during that call, so `matches` may itself read lines.
int LargeProgramText::find(int from_line, const std::string& needle,
                           const std::function<bool(std::string_view line)>& matches,
                           bool forward, const std::atomic<bool>& stop,
                           const std::function<void(double)>& progress) const {
    // Lines are offered without their line ends, so a needle that holds one could not be found.
    if (needle.empty() || needle.find_first_of("\r\n") != std::string::npos) return 0;
    // The search runs over the file's own bytes, so the needle has to be in the file's encoding.
    const FoldedSearcher searcher(encoding_ == TextEncoding::kUtf8Bom ? needle
                                                                      : utf8_to_ansi(needle));
    std::vector<char> piece;

    // Searches [from, to), which starts at line `first`; the first matching line of it, or
    // with `want_last` the last one; 0 when none. `done` hears the bytes searched.
    const auto scan = [&](int first, std::int64_t from, std::int64_t to, bool want_last,
                          const std::function<void(std::int64_t)>& done) -> int {
        int found = 0;
        std::int64_t line_no = first;
        while (from < to && !stop) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::int64_t>(kFindPiece, to - from));
            piece.resize(want);
            std::size_t got = 0;
            if (!read_fully(fd_, piece.data(), want, from, got) || got == 0) break;
            // Any piece that stops short of `to`, a short read included, is cut at a line start,
            // and the next piece begins there.
            const std::size_t length =
                from + static_cast<std::int64_t>(got) < to ? cut_at_line_start(piece.data(), got)
                                                           : got;
            const char* p = piece.data();
            const char* end = p + length;
            for (;;) {
                const char* hit = searcher.search(p, end);
                if (hit == end) break;
                const char* start = hit;
                while (start > p && start[-1] != '\n' && start[-1] != '\r') --start;
                // line_no belonged to the line at p; the line ends between p and the hit's line
                // bring it up to that line.
                line_no += count_line_ends(p, start);
                const char* line_end = find_line_end(hit, end);
                if (line_no > line_count()) break;
                if (matches(to_text(std::string(start, line_end)))) {
                    found = static_cast<int>(line_no);
                    // A backward search has to go on to the end of the span, because a later match
                    // is nearer to its starting line.
                    if (!want_last) return found;
                }
                if (line_end == end) {
                    p = end;
                    break;
                }
                // Goes on behind the whole line, so a line with several hits is offered once.
                p = line_end + (*line_end == '\r' && line_end + 1 < end && line_end[1] == '\n' ? 2 : 1);
                ++line_no;
            }
            // Counts the line ends after the last line looked at, so line_no is right for the next
            // piece.
            line_no += count_line_ends(p, end);
            from += static_cast<std::int64_t>(length);
            done(from);
        }
        return found;
    };

    // The lock covers only the placing of the cursor, so other threads can read lines during the
    // long scan.
    const auto start_of = [&](int n) {
        std::lock_guard lock(cursor_mutex_);
        Cursor& c = cursor_for(n);
        seek_line(c, n);
        return c.offset;
    };
    // Spans of this many index blocks are searched at a time (a few MB of NC lines).
    constexpr int kBlocksPerSpan = 512;
    const auto report = [&](double share) {
        if (progress) progress(std::clamp(share, 0.0, 1.0));
    };

    if (forward) {
        int first = std::max(from_line, 0) + 1;
        // Lines are searched as the index reaches them.
        const auto wait_for = [&](int n) {
            std::unique_lock lock(index_mutex_);
            while (!stop && !complete_.load() && lines_indexed_.load() < n)
                index_grew_.wait_for(lock, std::chrono::milliseconds(50));
        };
        wait_for(first);
        if (stop || first > line_count()) return 0;
        std::int64_t from = start_of(first);
        const std::int64_t begin = from;
        const double range = static_cast<double>(std::max<std::int64_t>(1, size_ - begin));
        for (;;) {
            if (stop) return 0;
            std::size_t block = static_cast<std::size_t>((first - 1) / kLinesPerIndexEntry);
            std::size_t target = block + kBlocksPerSpan;
            std::int64_t to = 0;
            int next_first = 0;
            {
                std::unique_lock lock(index_mutex_);
                // Waits for at least one entry after the current block; without it the span could
                // be empty and the search would not advance.
                while (!stop && !complete_.load() && index_.size() <= block + 1)
                    index_grew_.wait_for(lock, std::chrono::milliseconds(50));
                if (stop) return 0;
                if (target < index_.size()) {
                    to = index_[target];
                    next_first = static_cast<int>(target * kLinesPerIndexEntry + 1);
                } else if (complete_.load()) {
                    to = size_;
                    next_first = lines_indexed_.load() + 1;
                } else {
                    // The index is still growing and has not reached the target, so the search
                    // takes what there is up to the last entry.
                    target = index_.size() - 1;
                    to = index_[target];
                    next_first = static_cast<int>(target * kLinesPerIndexEntry + 1);
                }
            }
            const int hit = scan(first, from, to, false, [&](std::int64_t at) {
                report(static_cast<double>(at - begin) / range);
            });
            if (hit > 0) return hit;
            if (to >= size_ || next_first > line_count() + 1 ||
                (complete_.load() && next_first > line_count()))
                return 0;
            first = next_first;
            from = to;
        }
    }

    // Backward: the lines before from_line, span by span towards the start.
    wait_for_line(std::max(from_line - 1, 1));
    // `last` is exclusive: the lines searched are those before it. It may be one past the last
    // line, and then the span reaches to the end of the file.
    int last = std::min(from_line, line_count() + 1);
    if (last <= 1) return 0;
    std::int64_t to = last > line_count() ? size_ : start_of(last);
    const double range = static_cast<double>(std::max<std::int64_t>(1, to - data_start_));
    const std::int64_t top = to;
    while (last > 1 && !stop) {
        const std::size_t last_block = static_cast<std::size_t>((last - 2) / kLinesPerIndexEntry);
        const std::size_t block = last_block >= kBlocksPerSpan - 1 ? last_block - (kBlocksPerSpan - 1) : 0;
        const int first = static_cast<int>(block * kLinesPerIndexEntry + 1);
        const std::int64_t from = index_entry(block);
        const int hit = scan(first, from, to, true, [&](std::int64_t) {});
        // A hit from a span that was not searched to its end might not be the nearest one, so it
        // is dropped.
        if (stop) return 0;
        if (hit > 0 && hit < last) return hit;
        report(static_cast<double>(top - from) / range);
        // The next span ends exactly where this one began, in lines and in bytes, so no line is
        // skipped or searched twice.
        last = first;
        to = from;
    }
    return 0;
}

std::string LargeProgramText::text() const {
    throw ReadOnlyProgramError(large_program_summary(*this) +
                               ": too big to be taken as one text");
}

void LargeProgramText::set_caret(TextPosition position) {
    position.line = std::clamp(position.line, 1, std::max(1, line_count()));
    // Column 0 is valid on any line, so the file is not read for it.
    if (position.column != 0) {
        position.column = std::clamp(position.column, 0, utf16_length(line(position.line)));
    }
    caret_ = position;
    selection_start_ = 0;
    selection_length_ = 0;
}

void LargeProgramText::select(int start, int length) {
    selection_start_ = std::max(start, 0);
    selection_length_ = std::max(length, 0);
    // The caret is set directly, as set_caret() would clear the selection just made.
    caret_ = position_of(selection_start_ + selection_length_);
}

int LargeProgramText::offset_of(TextPosition position) const {
    // Offsets are an int, as the editor's are: far into a large program they stop growing.
    std::int64_t offset = 0;
    const int last = std::min(position.line, line_count() + 1);
    for (int n = 1; n < last && offset < INT_MAX; ++n) offset += utf16_length(line(n)) + 2;
    offset += std::clamp(position.column, 0, utf16_length(line(position.line)));
    return static_cast<int>(std::min<std::int64_t>(offset, INT_MAX));
}

TextPosition LargeProgramText::position_of(int offset) const {
    offset = std::max(offset, 0);
    for (int n = 1; n <= line_count(); ++n) {
        const int length = utf16_length(line(n));
        if (offset <= length + 1) return {n, std::min(offset, length)};
        offset -= length + 2;
    }
    return {line_count() + 1, 0};
}

std::string LargeProgramText::selected_text() const {
    if (selection_length_ == 0) return {};
    const TextPosition from = position_of(selection_start_);
    const TextPosition to = position_of(selection_start_ + selection_length_);
    std::string out;
    for (int n = from.line; n <= to.line && n <= line_count(); ++n) {
        const std::string l = line(n);
        // Columns count UTF-16 units while the line is UTF-8, so they are turned into byte places
        // before cutting.
        const std::size_t begin = n == from.line ? utf8_byte_of_column(l, from.column) : 0;
        const std::size_t end = n == to.line ? utf8_byte_of_column(l, to.column) : l.size();
        out += l.substr(begin, end - begin);
        if (n != to.line) out += "\r\n";
    }
    return out;
}

void LargeProgramText::refuse() const {
    throw ReadOnlyProgramError("The program is " + large_program_summary(*this) +
                               ". It is too big for the editor and is not changed here.");
}

void LargeProgramText::replace_line(int, const std::string&) { refuse(); }
void LargeProgramText::insert_line(int, const std::string&) { refuse(); }
void LargeProgramText::delete_line(int) { refuse(); }
void LargeProgramText::append_lines(const std::vector<std::string>&) { refuse(); }
void LargeProgramText::clear() { refuse(); }
void LargeProgramText::load_file(const std::string&) { refuse(); }
void LargeProgramText::save_file(const std::string&) const { refuse(); }

// Units are powers of 1024 and the unit is chosen before rounding, so 1048575 bytes give "1024
// KB", not "1 MB".
std::string file_size_text(std::int64_t bytes) {
    char text[32];
    const double b = static_cast<double>(bytes);
    if (bytes >= (std::int64_t{1} << 30)) {
        std::snprintf(text, sizeof text, "%.1f GB", b / (1 << 30));
    } else if (bytes >= (1 << 20)) {
        std::snprintf(text, sizeof text, "%.0f MB", b / (1 << 20));
    } else if (bytes >= 1024) {
        std::snprintf(text, sizeof text, "%.0f KB", b / 1024);
    } else {
        std::snprintf(text, sizeof text, "%lld bytes", static_cast<long long>(bytes));
    }
    return text;
}

std::string large_program_summary(const LargeProgram& program) {
    const std::string size = file_size_text(program.size_bytes());
    if (!program.index_complete()) {
        // The percentage is cut, not rounded: 0.479 shows as 47.
        const int percent = static_cast<int>(program.index_progress() * 100.0);
        return "read-only: counting lines (" + std::to_string(percent) + " %), " + size;
    }
    return "read-only: " + std::to_string(program.line_count()) + " lines, " + size;
}

}  // namespace perfora
