#include "config/ini_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <ctime>
#include <optional>
#include <unordered_map>
#include <utility>

#include "text/code_page.h"
#include "text/error_text.h"
#include "text/text_file.h"
#include "text/text_util.h"

namespace perfora {

// The file as lines of raw bytes, so that lines a write does not touch go back unchanged.
struct IniDocument {
    // Lines are held without their line ends; write_document puts eol after each one.
    std::vector<std::string> lines;
    // The default serves a new file or one with no line feed in it.
    std::string eol = "\n";
    // The mark is cut off on reading and put back on writing, so it is not part of the first line.
    bool utf8_bom = false;
};

// One state of the file on disk: a file put in its place or the same file written again
// changes one of these.
struct IniFileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    std::int64_t mtime_ns = 0;
    std::int64_t ctime_ns = 0;
    friend bool operator==(const IniFileIdentity&, const IniFileIdentity&) = default;
};

// The file's lines as one read found them, and where each section of them begins.
struct IniSnapshot {
    IniDocument doc;
    IniFileIdentity identity;
    // Lookups may take these lines until the file's identity changes; false when the file had
    // changed too recently for its timestamps to tell a further change apart.
    bool reusable = false;
    std::vector<std::size_t> headers;  // the line of every section header, in file order
    std::vector<std::string> names;    // their names
    // Upper-cased name -> position in `headers` of the first section of that name.
    std::unordered_map<std::string, std::size_t> first_of_name;
};

namespace {

// kOther covers blank lines, comments that start with ';' and lines with nothing before the '=';
// edits step over them and reads ignore them.
enum class LineKind { kOther, kSection, kKey };

struct ParsedLine {
    LineKind kind = LineKind::kOther;
    std::string name;   // section or key name, trimmed
    std::string value;  // key value, trimmed, still quoted
};

// The choice is made line by line, so one file may mix both encodings, and a UTF-8 line is not
// spoiled by a Windows-1252 line elsewhere.
std::string decode_line(const std::string& raw) {
    return is_valid_utf8(raw) ? raw : ansi_to_utf8(raw);
}

ParsedLine parse_line(const std::string& raw) {
    ParsedLine parsed;
    const std::string line{trim_blanks(decode_line(raw))};
    if (line.empty() || line.front() == ';') return parsed;
    if (line.front() == '[') {
        const std::size_t close = line.rfind(']');
        // Without a closing bracket the name runs to the end of the line: "[Mill" gives end 5 and
        // the name "Mill". Otherwise the last ']' counts, so "[A]B]" names the section "A]B".
        const std::size_t end = close == std::string::npos || close == 0 ? line.size() : close;
        parsed.kind = LineKind::kSection;
        parsed.name = std::string{trim_blanks(std::string_view{line}.substr(1, end - 1))};
        return parsed;
    }
    const std::size_t eq = line.find('=');
    // With no '=' eq is npos and substr takes the whole line, so a bare "Foo" is a key with an
    // empty value, while "=5" has no name and stays kOther.
    parsed.name = std::string{trim_blanks(std::string_view{line}.substr(0, eq))};
    if (parsed.name.empty()) return parsed;
    parsed.kind = LineKind::kKey;
    if (eq != std::string::npos) {
        parsed.value = std::string{trim_blanks(std::string_view{line}.substr(eq + 1))};
    }
    return parsed;
}

// kMissing and kFailed are kept apart for writers: a missing file may be created, an unreadable
// one stops the write.
enum class ReadOutcome { kRead, kMissing, kFailed };

// Only a regular file is read: dnc.ini made a FIFO would hang every read, a device never end.
IniFileIdentity identity_of(const struct stat& info) {
    IniFileIdentity identity;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.size = info.st_size;
    identity.mtime_ns = std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec;
    identity.ctime_ns = std::int64_t{info.st_ctim.tv_sec} * 1'000'000'000 + info.st_ctim.tv_nsec;
    return identity;
}

ReadOutcome read_document(const std::filesystem::path& path, IniDocument& doc,
                          std::string& reason, IniFileIdentity* identity = nullptr) {
    int fd = -1;
    try {
        fd = open_regular_file_for_reading(path.string());
    } catch (const FileError& error) {
        // No file, or a folder on the way that is no folder: nothing to read, and the write
        // that follows reports why it cannot create the file.
        if (error.error_number() == ENOENT || error.error_number() == ENOTDIR)
            return ReadOutcome::kMissing;
        reason = error.reason();
        return ReadOutcome::kFailed;
    }
    if (identity) {
        // Taken before the content: a write while it is read leaves a snapshot that the next
        // look no longer takes for the file.
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            reason = error_text(errno);
            ::close(fd);
            return ReadOutcome::kFailed;
        }
        *identity = identity_of(info);
    }
    std::string content;
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            reason = error_text(errno);
            ::close(fd);
            return ReadOutcome::kFailed;
        }
        if (n == 0) break;
        content.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (content.starts_with("\xEF\xBB\xBF")) {
        doc.utf8_bom = true;
        content.erase(0, 3);
    }
    const std::size_t first_lf = content.find('\n');
    if (first_lf != std::string::npos && first_lf > 0 && content[first_lf - 1] == '\r') {
        doc.eol = "\r\n";
    }
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        doc.lines.push_back(std::move(line));
        start = end + 1;
    }
    return ReadOutcome::kRead;
}

// A missing file gives an empty document, which lets the first write create it.
IniDocument read_for_write(const std::filesystem::path& path) {
    IniDocument doc;
    std::string reason;
    // A file that exists but cannot be read must not be replaced by one holding a single key.
    if (read_document(path, doc, reason) == ReadOutcome::kFailed) throw IniWriteError(path, reason);
    return doc;
}

void write_document(const std::filesystem::path& path, const IniDocument& doc) {
    std::string content;
    if (doc.utf8_bom) content = "\xEF\xBB\xBF";
    // The last line gets a line end too, even if the file that was read had none there.
    for (const auto& line : doc.lines) {
        content += line;
        content += doc.eol;
    }
    try {
        write_file_atomically(path.string(), content);
    } catch (const FileError& error) {
        throw IniWriteError(path, error.reason());
    }
}

// Index of the header line of the first section of that name.
std::optional<std::size_t> find_section(const IniDocument& doc, std::string_view section) {
    // The search stops at the first match, so a later section of the same name is not reached by
    // lookups or edits.
    for (std::size_t i = 0; i < doc.lines.size(); ++i) {
        const ParsedLine parsed = parse_line(doc.lines[i]);
        if (parsed.kind == LineKind::kSection && equals_ignoring_case(parsed.name, section))
            return i;
    }
    return std::nullopt;
}

// One past the last line of the section whose header is at `header`.
std::size_t section_end(const IniDocument& doc, std::size_t header) {
    // Returns the line count for the last section, and header + 1 for a header followed directly
    // by another one.
    std::size_t i = header + 1;
    while (i < doc.lines.size() && parse_line(doc.lines[i]).kind != LineKind::kSection)
        ++i;
    return i;
}

std::string unquote_and_cut(std::string value) {
    // The quotes go before the cut, so they do not count towards the limit. A lone quote character
    // is kept because it cannot be both ends of a pair.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    // A character takes at least one byte, so a value within the limit in bytes is within it in
    // characters too and needs no cut.
    if (value.size() > kIniValueLimit) value.resize(utf8_prefix_bytes(value, kIniValueLimit));
    return value;
}

// A line end inside a name or value would start a new line of the file, so it would add keys
// or sections nobody wrote.
std::string single_line(std::string_view text) {
    // Each character is replaced one for one, so "A\r\nB" becomes A and B with two blanks between
    // them and the length stays the same.
    std::string out{text};
    for (char& c : out) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return out;
}

// The value as it goes into the file. The reader trims the value and takes one pair of
// enclosing quotes off, so a value with blanks at an end, or one that is quoted itself, gets
// one more pair of double quotes around it, which the reader takes off again.
std::string stored_value(const std::string& value) {
    // For example, "abc" typed with its quotes is stored as ""abc"", and the reader takes off the
    // outer pair. An empty value meets neither condition and is stored as nothing.
    const bool trimmed_on_read = trim_blanks(value).size() != value.size();
    const bool unquoted_on_read = value.size() >= 2 &&
                                  (value.front() == '"' || value.front() == '\'') &&
                                  value.back() == value.front();
    return trimmed_on_read || unquoted_on_read ? "\"" + value + "\"" : value;
}

// A key the reader would take for a section header or a comment, or whose '=' would end the
// key early, could never be read back; neither can a key that is nothing.
bool is_readable_key(std::string_view key) {
    // Looking at the first character is enough because write_string passes a key already trimmed
    // by ini_name.
    return !key.empty() && key.front() != '[' && key.front() != ';' &&
           key.find('=') == std::string_view::npos;
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

IniWriteError::IniWriteError(const std::filesystem::path& path, const std::string& reason)
    : std::runtime_error("Unable to write to " + path.string() +
                         (reason.empty() ? std::string{} : ". " + reason)) {}

std::string ini_name(std::string_view name) {
    // Line ends become blanks first, so one at either end of the name is trimmed away with the
    // other blanks.
    return std::string{trim_blanks(single_line(name))};
}

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) {}

namespace {

std::int64_t realtime_ns() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// How long after one change another one may leave the file's timestamps as they were: their
// granularity. A modification time without a fraction of a second is taken for a file system
// that keeps whole seconds (FAT keeps two); the others step at the kernel's clock tick.
std::int64_t timestamp_granularity_ns(const IniFileIdentity& identity) {
    return identity.mtime_ns % 1'000'000'000 == 0 ? 3'000'000'000 : 100'000'000;
}

std::shared_ptr<const IniSnapshot> read_snapshot(const std::filesystem::path& path) {
    const std::int64_t began = realtime_ns();
    auto snapshot = std::make_shared<IniSnapshot>();
    std::string reason;
    if (read_document(path, snapshot->doc, reason, &snapshot->identity) != ReadOutcome::kRead) {
        // Read as empty, and looked for again at the next lookup.
        snapshot->doc = IniDocument{};
        return snapshot;
    }
    // A file changed within its timestamps' granularity of this read could change again
    // unseen by them: such lines serve this one lookup only.
    const std::int64_t changed = std::max(snapshot->identity.mtime_ns, snapshot->identity.ctime_ns);
    snapshot->reusable = began - changed > timestamp_granularity_ns(snapshot->identity);
    const auto& lines = snapshot->doc.lines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ParsedLine parsed = parse_line(lines[i]);
        if (parsed.kind != LineKind::kSection) continue;
        snapshot->first_of_name.try_emplace(to_upper_ascii(parsed.name),
                                            snapshot->headers.size());
        snapshot->headers.push_back(i);
        snapshot->names.push_back(std::move(parsed.name));
    }
    return snapshot;
}

// The lines of one section: its header and one past its last line.
struct SectionSpan {
    std::size_t header;
    std::size_t end;
};

// The lines reads look at: those of an open transaction, searched line by line as its writes
// change them, else the file's as last read, through their index of sections.
struct ReadView {
    std::shared_ptr<const IniSnapshot> snapshot;  // null with a transaction open
    const IniDocument& doc;

    std::optional<SectionSpan> section(std::string_view name) const {
        if (!snapshot) {
            const auto header = find_section(doc, name);
            if (!header) return std::nullopt;
            return SectionSpan{*header, section_end(doc, *header)};
        }
        const auto found = snapshot->first_of_name.find(to_upper_ascii(name));
        if (found == snapshot->first_of_name.end()) return std::nullopt;
        const std::size_t next = found->second + 1;
        return SectionSpan{snapshot->headers[found->second],
                           next < snapshot->headers.size() ? snapshot->headers[next]
                                                           : doc.lines.size()};
    }

    std::optional<std::string> lookup(std::string_view section, std::string_view key) const {
        const auto span = this->section(section);
        if (!span) return std::nullopt;
        for (std::size_t i = span->header + 1; i < span->end; ++i) {
            ParsedLine parsed = parse_line(doc.lines[i]);
            if (parsed.kind == LineKind::kKey && equals_ignoring_case(parsed.name, key)) {
                return std::move(parsed.value);
            }
        }
        return std::nullopt;
    }
};

ReadView view_of(const std::shared_ptr<const IniSnapshot>& snapshot) {
    return ReadView{snapshot, snapshot->doc};
}

}  // namespace

std::shared_ptr<const IniSnapshot> IniFile::file_snapshot() const {
    if (snapshot_ && snapshot_->reusable) {
        struct stat info {};
        if (::stat(path_.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            identity_of(info) == snapshot_->identity) {
            return snapshot_;
        }
    }
    snapshot_ = read_snapshot(path_);
    return snapshot_;
}

std::string IniFile::read_string(std::string_view section, std::string_view key,
                                 std::string_view default_value) const {
    const ReadView view = pending_ ? ReadView{nullptr, *pending_} : view_of(file_snapshot());
    auto value = view.lookup(ini_name(section), ini_name(key));
    return value ? unquote_and_cut(std::move(*value)) : std::string{default_value};
}

// The sign comes before the base mark, so "-$10" is -16 and "$-10" is refused. On failure value
// keeps what it held.
bool parse_ini_integer(std::string_view text, int& value) {
    bool negative = false;
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    int base = 10;
    if (digits.starts_with("$")) {
        base = 16;
        digits.remove_prefix(1);
    } else if (digits.starts_with("0x") || digits.starts_with("0X")) {
        base = 16;
        digits.remove_prefix(2);
    }
    // A sign or a base mark with nothing after it is no number.
    if (digits.empty()) return false;
    // This check also refuses a second sign: from_chars accepts a minus for a signed type, so
    // "--5" would otherwise come out as 5.
    for (char c : digits) {
        if (base == 10 ? !(c >= '0' && c <= '9') : !is_hex_digit(c)) return false;
    }
    if (base == 16) {
        // Hexadecimal spans the full 32 bits, so $FFFFFFFF is -1.
        std::uint32_t raw = 0;
        const auto [end, ec] =
            std::from_chars(digits.data(), digits.data() + digits.size(), raw, 16);
        // Digits beyond 32 bits set ec and are refused, though leading zeros do no harm.
        if (ec != std::errc{} || end != digits.data() + digits.size()) return false;
        const auto wrapped = static_cast<std::int32_t>(raw);
        // The negation is done in 64 bits because the lowest 32-bit value has no positive
        // counterpart; "-$80000000" wraps back to -2147483648.
        value = negative ? static_cast<int>(-static_cast<std::int64_t>(wrapped)) : wrapped;
        return true;
    }
    // The magnitude needs more than 32 bits: "-2147483648" is first read as 2147483648, which does
    // not fit an int, and becomes valid once negated.
    std::int64_t magnitude = 0;
    const auto [end, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, 10);
    if (ec != std::errc{} || end != digits.data() + digits.size()) return false;
    const std::int64_t signed_value = negative ? -magnitude : magnitude;
    if (signed_value < INT_MIN || signed_value > INT_MAX) return false;
    value = static_cast<int>(signed_value);
    return true;
}

int IniFile::read_integer(std::string_view section, std::string_view key, int default_value) const {
    const ReadView view = pending_ ? ReadView{nullptr, *pending_} : view_of(file_snapshot());
    const auto raw = view.lookup(ini_name(section), ini_name(key));
    if (!raw) return default_value;
    int value = 0;
    return parse_ini_integer(unquote_and_cut(*raw), value) ? value : default_value;
}

bool IniFile::read_bool(std::string_view section, std::string_view key, bool default_value) const {
    // The default passes through as 1 or 0, so text that is no integer, such as "yes", gives the
    // default back.
    return read_integer(section, key, default_value ? 1 : 0) != 0;
}

std::vector<std::string> IniFile::section_names() const {
    if (!pending_) return file_snapshot()->names;
    std::vector<std::string> names;
    for (const auto& line : pending_->lines) {
        ParsedLine parsed = parse_line(line);
        if (parsed.kind == LineKind::kSection) names.push_back(std::move(parsed.name));
    }
    return names;
}

std::vector<std::string> IniFile::key_names(std::string_view section) const {
    std::vector<std::string> names;
    const ReadView view = pending_ ? ReadView{nullptr, *pending_} : view_of(file_snapshot());
    const auto span = view.section(ini_name(section));
    if (!span) return names;
    for (std::size_t i = span->header + 1; i < span->end; ++i) {
        ParsedLine parsed = parse_line(view.doc.lines[i]);
        if (parsed.kind == LineKind::kKey) names.push_back(std::move(parsed.name));
    }
    return names;
}

void IniFile::apply(const std::function<bool(IniDocument&)>& edit) {
    if (pending_) {
        if (edit(*pending_)) pending_changed_ = true;
        return;
    }
    IniDocument doc = read_for_write(path_);
    if (!edit(doc)) return;
    snapshot_.reset();
    write_document(path_, doc);
}

// Everything that can be refused is checked before apply, so a refused key or value leaves both
// the file and an open transaction as they were.
void IniFile::write_string(std::string_view section, std::string_view key, std::string_view value) {
    const std::string clean_section = ini_name(section);
    const std::string clean_key = ini_name(key);
    if (!is_readable_key(clean_key))
        throw IniWriteError(path_, "\"" + clean_key + "\" cannot be the name of a key");
    const std::string clean_value = single_line(value);
    // The length is measured without the quotes stored_value may add, since the reader removes
    // those before it cuts.
    if (utf8_length(clean_value) > kIniValueLimit) {
        throw IniWriteError(path_, "The value of " + clean_key + " is longer than " +
                                       std::to_string(kIniValueLimit) + " characters");
    }
    const std::string stored = stored_value(clean_value);

    apply([&](IniDocument& doc) {
        if (const auto header = find_section(doc, clean_section)) {
            const std::size_t end = section_end(doc, *header);
            // Ends up just past the last key, so blank lines and comments that close the section
            // stay below the new key. With the header at 4, keys at 5 and 6 and a blank line at 7,
            // it moves from 5 to 6 to 7.
            std::size_t insert_at = *header + 1;
            for (std::size_t i = *header + 1; i < end; ++i) {
                const ParsedLine parsed = parse_line(doc.lines[i]);
                if (parsed.kind != LineKind::kKey) continue;
                if (equals_ignoring_case(parsed.name, clean_key)) {
                    // The key keeps the spelling it has in the file, while blanks around the '='
                    // are dropped and the line becomes UTF-8 if it was not.
                    doc.lines[i] = parsed.name + "=" + stored;
                    return true;
                }
                insert_at = i + 1;
            }
            doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(insert_at),
                             clean_key + "=" + stored);
        } else {
            // One blank line separates the new section from what stands before it, unless the file
            // is empty or already ends in a blank line.
            if (!doc.lines.empty() && !trim_blanks(doc.lines.back()).empty())
                doc.lines.emplace_back();
            doc.lines.push_back("[" + clean_section + "]");
            doc.lines.push_back(clean_key + "=" + stored);
        }
        return true;
    });
}

void IniFile::write_integer(std::string_view section, std::string_view key, int value) {
    write_string(section, key, std::to_string(value));
}

void IniFile::write_bool(std::string_view section, std::string_view key, bool value) {
    write_string(section, key, value ? "1" : "0");
}

void IniFile::erase_section(std::string_view section) {
    const std::string clean_section = ini_name(section);
    apply([&](IniDocument& doc) {
        const auto header = find_section(doc, clean_section);
        // Returning false keeps apply from rewriting the file when there is nothing to remove.
        if (!header) return false;
        const std::size_t end = section_end(doc, *header);
        // The range runs up to the next header, so comments and blank lines in between go with the
        // section.
        doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(*header),
                        doc.lines.begin() + static_cast<std::ptrdiff_t>(end));
        return true;
    });
}

// --- IniTransaction ---------------------------------------------------------------------------

IniTransaction::IniTransaction(IniFile& ini) : ini_(ini), outermost_(!ini.pending_) {
    if (!outermost_) return;
    // If the read throws, pending_ is still null and the IniFile goes on working without a
    // transaction.
    ini_.pending_ = std::make_shared<IniDocument>(read_for_write(ini_.path_));
    ini_.pending_changed_ = false;
}

IniTransaction::~IniTransaction() {
    // A joined transaction that ends without commit leaves its writes in the shared lines; the
    // outermost one decides whether they reach the file.
    if (!outermost_ || done_) return;
    ini_.pending_.reset();
    ini_.pending_changed_ = false;
}

void IniTransaction::commit() {
    if (done_) return;
    done_ = true;
    if (!outermost_) return;
    const std::shared_ptr<IniDocument> doc = std::move(ini_.pending_);
    ini_.pending_.reset();
    const bool changed = std::exchange(ini_.pending_changed_, false);
    if (!changed) return;
    ini_.snapshot_.reset();
    write_document(ini_.path_, *doc);
}

}  // namespace perfora
