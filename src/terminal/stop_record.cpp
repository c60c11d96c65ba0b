/*
 * Writes the place where a send stopped to a small text file, one per format, reads it back, and
 * decides whether it still fits the program at hand. A record goes out through stop_record_text as
 * "key=value" lines and comes back through parse_stop_record, which refuses the whole text at the
 * first thing out of order. The matching functions then compare format, path, file stamp, line
 * count and lines, and one difference is enough to reject it. The file name, the window hash and
 * the path key are computed by the same functions on saving and on checking, so a change to one of
 * them orphans the records already on disk.
 */
#include "terminal/stop_record.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <map>

#include "text/editor_text.h"
#include "text/large_program.h"
#include "text/text_file.h"
#include "text/text_util.h"

namespace perfora {
namespace {

// The whole first line must equal this, so a new number here makes every older record read as
// none.
constexpr std::string_view kMagic = "perfora stop line 1";
// Longer line texts are cut for the question, so that the box stays a box on a small screen.
constexpr std::size_t kQuestionTextChars = 60;
// The lines sent before the cut are kept under these keys, numbered from 1, newest first.
constexpr std::string_view kSentKey = "sent_";
// Each listed line costs at least its line end, so no more lines than this fit the bytes.
constexpr std::size_t kMostSentLines = kSentBeforeBytes / 2;

// A line's share of the bytes kept before the cut: its text and its CR LF.
std::size_t wire_size(const std::string& text) {
    // The blank between number and text in the record is not counted, nor is the escaping: "G0 X1"
    // costs 7 bytes.
    return text.size() + 2;
}

bool blank(std::string_view text) {
    return text.find_first_not_of(" \t") == std::string_view::npos;
}

// The hash so far is passed in, so calls can be chained: hashing "a" and then "b" gives the same
// as hashing "ab". Callers that need the parts kept apart must hash a separator between them.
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
    // Filled from the last digit back, so that small values keep their leading zeros: the parser
    // accepts a window hash of exactly 16 digits.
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
        // '%' itself is escaped so that unescape can tell it from an escape: "50%" becomes "50%25"
        // and a tab becomes "%09". Bytes from 0x80 up pass unchanged, which keeps UTF-8 text
        // whole.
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
        // Two characters must follow the '%': "%41" gives "A", while "%4" at the end of the value
        // fails the whole value.
        if (i + 2 >= value.size()) return std::nullopt;
        const int high = hex_digit(value[i + 1]);
        const int low = hex_digit(value[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

template <typename Number>
std::optional<Number> number(std::string_view text, int base = 10) {
    Number value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The number must fill the whole text: "12x", " 12", "+12", an empty text and a value too
    // large for the type all give nothing.
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The cut line, the lines around it and the lines listed before it are the program's own.
bool same_lines(const StopRecord& record, const EditorText& editor, int line_count) {
    if (editor.line(record.cut_line) != record.cut_text ||
        text_window_hash(editor, record.cut_line, line_count) != record.window_hash) {
        return false;
    }
    // The listed lines need their own check because they can reach back past the hashed window:
    // lines of 4 characters cost 6 bytes each, so 341 of them fit into 2048 bytes, while the
    // window ends 64 lines before the cut.
    return std::all_of(record.sent_before.begin(), record.sent_before.end(),
                       [&editor](const NumberedLine& sent) {
                           return editor.line(sent.line) == sent.text;
                       });
}

}  // namespace

FileStamp file_stamp(const std::string& path) {
    struct stat info {};
    // stat follows links, so the stamp is that of the file a link leads to. An empty path, a
    // failed stat and a folder all give the default stamp with size -1, and two such stamps
    // compare equal.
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
    // Both keys are written or neither is; the parser refuses a record that has one without the
    // other.
    if (r.setup_line > 0) {
        field("setup_line", std::to_string(r.setup_line));
        field("setup_block", r.setup_block);
    }
    for (std::size_t i = 0; i < r.sent_before.size(); ++i) {
        const NumberedLine& sent = r.sent_before[i];
        field(std::string{kSentKey} + std::to_string(i + 1),
              std::to_string(sent.line) + " " + sent.text);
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
        // Each line, the last one included, must end in a line feed, so a file cut off in the
        // middle of a line is refused and not read with a shortened value.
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
    for (const char* key : {"format", "file", "size", "mtime_ns", "lines", "last_sent",
                            "cut_line", "cut_text", "window", "result", "time"}) {
        // These keys must all be there, though their values may be empty where the checks below
        // allow it. An unknown key is passed over without an error.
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
    // A size of -1 is allowed because file_stamp gives it when there is no regular file. last_sent
    // may be 0, for a send cut in its first line, but must lie before the cut line, which in turn
    // lies within the program.
    if (r.format.empty() || *size < -1 || *lines < 1 || *cut < 1 || *cut > *lines ||
        *last_sent < 0 || *last_sent >= *cut) {
        return std::nullopt;
    }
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
    // The lines sent before the cut: numbered keys from 1 without a gap, each "LINE TEXT", the
    // lines going back from the one before the cut and together within the bytes kept. A
    // record that lists any line outside that is not one this program wrote.
    std::size_t sent_keys = 0;
    // The map is sorted, so keys with this prefix stand together, but as text: "sent_10" comes
    // before "sent_2". This pass therefore just counts them, and the loop below fetches them by
    // number. With "sent_1" and "sent_3" the count is 2, "sent_2" is missing, and the record is
    // refused.
    for (auto it = fields.lower_bound(kSentKey);
         it != fields.end() && std::string_view{it->first}.starts_with(kSentKey); ++it) {
        ++sent_keys;
    }
    if (sent_keys > kMostSentLines) return std::nullopt;
    std::size_t sent_bytes = 0;
    int newer = r.cut_line;
    for (std::size_t i = 1; i <= sent_keys; ++i) {
        const std::string* value = get(std::string{kSentKey} + std::to_string(i));
        if (!value) return std::nullopt;
        const std::size_t space = value->find(' ');
        if (space == std::string::npos) return std::nullopt;
        const auto line = number<int>(std::string_view{*value}.substr(0, space));
        if (!line || *line < 1 || *line > r.last_sent || *line >= newer) return std::nullopt;
        NumberedLine sent{*line, value->substr(space + 1)};
        sent_bytes += wire_size(sent.text);
        if (sent_bytes > kSentBeforeBytes) return std::nullopt;
        newer = *line;
        r.sent_before.push_back(std::move(sent));
    }
    return r;
}

// The folder is joined as it stands, so it must end in a separator. Equal format names give the
// same path, so a new record takes the place of the format's last one.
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
        // Stopping just past the limit bounds the memory used, and the text is then long enough
        // for parse_stop_record to refuse it by its size.
        if (text.size() > kStopRecordMaxBytes) break;
    }
    ::close(fd);
    auto record = parse_stop_record(text);
    // The file name holds just a hash of the format name, and two names could share one; the name
    // inside settles whose record it is.
    if (!record || record->format != format) return std::nullopt;
    return record;
}

void clear_stop_record(const std::string& folder, const std::string& format) {
    std::error_code ignored;
    std::filesystem::remove(stop_record_path(folder, format), ignored);
}

// The path is tidied as text, without resolving links: "/nc/old/../part.nc" becomes "/nc/part.nc",
// but a link and its target keep different keys. An empty path stays empty, which stands for a
// text without a file.
std::string stop_record_file_key(const std::string& path) {
    if (path.empty()) return {};
    std::error_code error;
    const auto absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

std::uint64_t text_window_hash(const EditorText& editor, int line) {
    return text_window_hash(editor, line, editor.line_count());
}

std::uint64_t text_window_hash(const EditorText& editor, int line, int line_count) {
    // The line count goes in first, so the same lines in a program of another length give another
    // hash.
    std::uint64_t hash = fnv1a(kFnvBasis, std::to_string(line_count));
    for (int n = std::max(1, line - kStopWindow); n <= std::min(line_count, line + kStopWindow);
         ++n) {
        // The line feed keeps the line borders in the hash; without it "AB", "C" and "A", "BC"
        // would come out alike.
        hash = fnv1a(hash, "\n");
        hash = fnv1a(hash, editor.line(n));
    }
    return hash;
}

std::vector<NumberedLine> lines_sent_before(const EditorText& editor, int first, int last) {
    std::vector<NumberedLine> lines;
    std::size_t bytes = 0;
    for (int n = last; n >= std::max(first, 1); --n) {
        std::string text = editor.line(n);
        bytes += wire_size(text);
        // The walk ends at the first line that passes the limit and does not look for a shorter
        // one further back, so no line with text is missing between the listed ones. Lines of 98
        // characters cost 100 bytes each: twenty make 2000 and fit, the next would make 2100 and
        // ends the list.
        if (bytes > kSentBeforeBytes) break;
        if (!blank(text)) lines.push_back({n, std::move(text)});
    }
    return lines;
}

bool stop_record_matches(const StopRecord& record, const std::string& format,
                         const std::string& file, const EditorText& editor) {
    if (record.format != format || record.file != stop_record_file_key(file)) return false;
    if (editor.line_count() != record.line_count) return false;
    // A text without a file has no stamp to compare; its line count and lines decide alone.
    if (!record.file.empty() && file_stamp(record.file) != record.stamp) return false;
    return same_lines(record, editor, record.line_count);
}

bool stop_record_matches_large_program(const StopRecord& record, const std::string& format,
                                       const std::string& file, const LargeProgram& program) {
    // A large program is read from its file, so a record that names no file cannot belong to it.
    if (record.format != format || record.file.empty() ||
        record.file != stop_record_file_key(file)) {
        return false;
    }
    // The same size and modification time: the same file. Only then are its lines waited for.
    if (file_stamp(record.file) != record.stamp) return false;
    const int window_end = std::min(record.line_count, record.cut_line + kStopWindow);
    // One line beyond the window tells a file that is longer than the record's.
    program.wait_for_line(window_end + 1);
    // Asked before the count is read: the index may grow in between, and a count read first could
    // be an old one paired with a finished index.
    const bool complete = program.index_complete();
    // A finished index must give exactly the recorded count. An unfinished one can so far only
    // prove the file too long, so a smaller count is let through.
    if (complete ? program.line_count() != record.line_count
                 : program.line_count() > record.line_count) {
        return false;
    }
    // The recorded count is passed on because the index may not know the full count yet, and the
    // hash starts from that number.
    return same_lines(record, program, record.line_count);
}

std::string stopped_at_text(const StopRecord& record) {
    return "Stopped at line " + std::to_string(record.cut_line) + " of " +
           std::to_string(record.line_count);
}

std::string resume_question(const StopRecord& record) {
    return "Resume at line " + std::to_string(record.cut_line) + ": " +
           shortened_utf8(record.cut_text, kQuestionTextChars) + "?";
}

std::string resume_advice() {
    return "Pick the block the control shows; after a control reset, the first block it did "
           "not run.";
}

// The cut line must stay in front as the default. This list and resume_line_offered must agree, or
// a line picked from the list would be turned down.
std::vector<NumberedLine> resume_lines(const StopRecord& record) {
    std::vector<NumberedLine> lines{{record.cut_line, record.cut_text}};
    lines.insert(lines.end(), record.sent_before.begin(), record.sent_before.end());
    return lines;
}

// A blank line that was sent before the cut is not in the record and so is not offered, even when
// its number lies between two that are.
bool resume_line_offered(const StopRecord& record, int line) {
    if (line == record.cut_line) return true;
    return std::any_of(record.sent_before.begin(), record.sent_before.end(),
                       [line](const NumberedLine& sent) { return sent.line == line; });
}

}  // namespace perfora
