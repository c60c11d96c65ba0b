/*
 * Keeps one small text file per format that tells at which line a send stopped, and decides later
 * whether the editor still holds the same text. write_stop_record turns a record into key=value
 * lines; read_stop_record reads them back through parse_stop_record, which accepts a record whole
 * or not at all. stop_record_matches should then be asked before the record is used to resume. A
 * missing, damaged or foreign record comes back as the same empty result, so callers cannot tell
 * these apart.
 */
#include "terminal/stop_record.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <map>

#include "text/editor_text.h"
#include "text/text_file.h"

namespace perfora {
namespace {

// The parser compares the whole first line with this, so changing it makes the records already on
// disk unreadable.
constexpr std::string_view kMagic = "perfora stop line 1";
// Longer line texts are cut for the question, so that the box stays a box on a small screen.
constexpr std::size_t kQuestionTextChars = 60;

// Takes the running hash, so pieces can be chained: "ab" then "c" gives the same as "abc". Its
// results are stored in file names and in the window field, so a change here orphans existing
// records. The cast keeps bytes from 0x80 up from being sign-extended.
std::uint64_t fnv1a(std::uint64_t hash, std::string_view bytes) {
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

constexpr std::uint64_t kFnvBasis = 0xcbf29ce484222325ULL;

std::string hex64(std::uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
        value >>= 4;
    }
    return out;
}

// Values stay on one line of the file: '%', control bytes and DEL are written as %XX.
std::string escape(std::string_view value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        // The percent sign is escaped as well, or unescape could not tell it from an escape. An
        // equals sign needs none, because the parser splits a line at its first one.
        if (c == '%' || byte < 0x20 || byte == 0x7F) {
            out.push_back('%');
            out.push_back(kDigits[byte >> 4]);
            out.push_back(kDigits[byte & 0xF]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::string> unescape(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '%') {
            out.push_back(value[i]);
            continue;
        }
        // Both digits must be there: "50%25" gives "50%", while a value ending in "%2" is refused.
        if (i + 2 >= value.size()) return std::nullopt;
        const int high = hex_digit(value[i + 1]);
        const int low = hex_digit(value[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

// The whole text must be the number: an empty text, "12x", a leading space or plus sign and a
// value too large for the type all give nullopt.
template <typename Number>
std::optional<Number> number(std::string_view text, int base = 10) {
    Number value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Cuts at a character boundary of UTF-8 text.
std::string shortened(const std::string& text, std::size_t chars) {
    // Counts the bytes that begin a character. The dots are added only when a further character
    // follows, so a text of exactly the limit stays whole.
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (count == chars) return text.substr(0, i) + "...";
        ++count;
    }
    return text;
}

}  // namespace

// Only a regular file, reached through links if need be, gets a stamp of size and time in
// nanoseconds; 2 s and 5 ns make 2000000005.
FileStamp file_stamp(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    return {static_cast<std::int64_t>(info.st_size),
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 +
                info.st_mtim.tv_nsec};
}

std::string stop_record_text(const StopRecord& r) {
    std::string out{kMagic};
    out += '\n';
    const auto field = [&out](std::string_view key, std::string_view value) {
        out.append(key).append("=").append(escape(value)).append("\n");
    };
    field("format", r.format);
    field("file", r.file);
    field("size", std::to_string(r.stamp.size));
    field("mtime_ns", std::to_string(r.stamp.mtime_ns));
    field("lines", std::to_string(r.line_count));
    field("last_sent", std::to_string(r.last_sent));
    field("cut_line", std::to_string(r.cut_line));
    field("cut_text", r.cut_text);
    field("window", hex64(r.window_hash));
    field("result", r.result);
    field("time", std::to_string(r.time_s));
    // The two set-up fields are written together or not at all; the parser refuses one without the
    // other.
    if (r.setup_line > 0) {
        field("setup_line", std::to_string(r.setup_line));
        field("setup_block", r.setup_block);
    }
    return out;
}

std::optional<StopRecord> parse_stop_record(std::string_view text) {
    if (text.size() > kStopRecordMaxBytes) return std::nullopt;
    std::size_t pos = text.find('\n');
    if (pos == std::string_view::npos || text.substr(0, pos) != kMagic) return std::nullopt;
    std::map<std::string, std::string, std::less<>> fields;
    ++pos;
    while (pos < text.size()) {
        const std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) return std::nullopt;  // cut short
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || equals == 0) return std::nullopt;
        auto value = unescape(line.substr(equals + 1));
        if (!value) return std::nullopt;
        // A key given twice could make two readers see two records.
        if (!fields.emplace(std::string{line.substr(0, equals)}, std::move(*value)).second) {
            return std::nullopt;
        }
    }
    const auto get = [&fields](std::string_view key) -> const std::string* {
        const auto it = fields.find(key);
        return it == fields.end() ? nullptr : &it->second;
    };
    // These keys must be present, in whatever order. Unknown keys are ignored, though a repeated
    // one has already been refused above.
    for (const char* key : {"format", "file", "size", "mtime_ns", "lines", "last_sent",
                            "cut_line", "cut_text", "window", "result", "time"}) {
        if (!get(key)) return std::nullopt;
    }
    StopRecord r;
    r.format = *get("format");
    r.file = *get("file");
    r.cut_text = *get("cut_text");
    r.result = *get("result");
    const auto size = number<std::int64_t>(*get("size"));
    const auto mtime = number<std::int64_t>(*get("mtime_ns"));
    const auto lines = number<int>(*get("lines"));
    const auto last_sent = number<int>(*get("last_sent"));
    const auto cut = number<int>(*get("cut_line"));
    const auto window = get("window")->size() == 16 ? number<std::uint64_t>(*get("window"), 16)
                                                    : std::nullopt;
    const auto time = number<std::int64_t>(*get("time"));
    if (!size || !mtime || !lines || !last_sent || !cut || !window || !time) return std::nullopt;
    // The last line sent lies before the cut, and the cut within the text: with 100 lines and a
    // cut at 40, last_sent may be 0 to 39.
    if (r.format.empty() || *size < -1 || *lines < 1 || *cut < 1 || *cut > *lines ||
        *last_sent < 0 || *last_sent >= *cut) {
        return std::nullopt;
    }
    // An empty name stands for a text without a file. Other names must be absolute, as
    // stop_record_file_key makes them, so that they do not depend on the working directory.
    if (!r.file.empty() && r.file.front() != '/') return std::nullopt;
    r.stamp = {*size, *mtime};
    r.line_count = *lines;
    r.last_sent = *last_sent;
    r.cut_line = *cut;
    r.window_hash = *window;
    r.time_s = *time;
    const std::string* setup_line = get("setup_line");
    const std::string* setup_block = get("setup_block");
    if ((setup_line == nullptr) != (setup_block == nullptr)) return std::nullopt;
    if (setup_line) {
        const auto line = number<int>(*setup_line);
        if (!line || *line < 1 || *line > r.line_count) return std::nullopt;
        r.setup_line = *line;
        r.setup_block = *setup_block;
    }
    return r;
}

// The format is hashed so that whatever characters it holds give a valid name of fixed length. The
// folder must already end in a separator, since none is added.
std::string stop_record_path(const std::string& folder, const std::string& format) {
    return folder + "stopline-" + hex64(fnv1a(kFnvBasis, format)) + ".txt";
}

void write_stop_record(const std::string& folder, const StopRecord& record) {
    const std::string path = stop_record_path(folder, record.format);
    // The record is ours alone: a link planted in its place is replaced, never followed to
    // overwrite the file it names.
    std::error_code ignored;
    if (std::filesystem::is_symlink(path, ignored)) std::filesystem::remove(path, ignored);
    write_file_atomically(path, stop_record_text(record));
}

std::optional<StopRecord> read_stop_record(const std::string& folder, const std::string& format) {
    const std::string path = stop_record_path(folder, format);
    int fd = -1;
    try {
        // A FIFO or a device put in the record's place is refused before it is opened.
        fd = open_regular_file_for_reading(path);
    } catch (const FileError&) {
        return std::nullopt;
    }
    std::string text;
    char chunk[8192];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(chunk, static_cast<std::size_t>(got));
        // Stops a huge file from filling memory. The text is left over the limit on purpose,
        // because that is what makes parse_stop_record refuse it.
        if (text.size() > kStopRecordMaxBytes) break;
    }
    ::close(fd);
    auto record = parse_stop_record(text);
    // The file name holds only a hash of the format, so the format itself is compared in case two
    // share a name.
    if (!record || record->format != format) return std::nullopt;
    return record;
}

void clear_stop_record(const std::string& folder, const std::string& format) {
    std::error_code ignored;
    std::filesystem::remove(stop_record_path(folder, format), ignored);
}

// Works on the name alone and does not resolve links: "/a/./b/../c.nc" becomes "/a/c.nc". If no
// absolute path can be made, the name comes back as given.
std::string stop_record_file_key(const std::string& path) {
    if (path.empty()) return {};
    std::error_code error;
    const auto absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

// Covers the line count and up to kStopWindow lines on each side of the line, clipped at both ends
// of the text. The line end hashed before each line keeps "ab", "c" apart from "a", "bc".
std::uint64_t text_window_hash(const EditorText& editor, int line) {
    const int count = editor.line_count();
    std::uint64_t hash = fnv1a(kFnvBasis, std::to_string(count));
    for (int n = std::max(1, line - kStopWindow); n <= std::min(count, line + kStopWindow); ++n) {
        hash = fnv1a(hash, "\n");
        hash = fnv1a(hash, editor.line(n));
    }
    return hash;
}

bool stop_record_matches(const StopRecord& record, const std::string& format,
                         const std::string& file, const EditorText& editor) {
    if (record.format != format || record.file != stop_record_file_key(file)) return false;
    // Comes before the cut line is fetched: with equal counts, a parsed record's cut line is sure
    // to exist in the editor.
    if (editor.line_count() != record.line_count) return false;
    // A text without a file has no stamp to compare and is judged by its lines alone.
    if (!record.file.empty() && file_stamp(record.file) != record.stamp) return false;
    return editor.line(record.cut_line) == record.cut_text &&
           text_window_hash(editor, record.cut_line) == record.window_hash;
}

std::string stopped_at_text(const StopRecord& record) {
    return "Stopped at line " + std::to_string(record.cut_line) + " of " +
           std::to_string(record.line_count);
}

std::string resume_question(const StopRecord& record) {
    return "Resume at line " + std::to_string(record.cut_line) + ": " +
           shortened(record.cut_text, kQuestionTextChars) + "?";
}

}  // namespace perfora
