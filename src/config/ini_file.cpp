#include "config/ini_file.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <optional>
#include <utility>

#include "text/code_page.h"
#include "text/error_text.h"
#include "text/text_file.h"
#include "text/text_util.h"

namespace perfora {

// The file as lines of raw bytes, so that lines a write does not touch go back unchanged.
struct IniDocument {
    std::vector<std::string> lines;
    std::string eol = "\n";
    bool utf8_bom = false;
};

namespace {

enum class LineKind { kOther, kSection, kKey };

struct ParsedLine {
    LineKind kind = LineKind::kOther;
    std::string name;   // section or key name, trimmed
    std::string value;  // key value, trimmed, still quoted
};

std::string decode_line(const std::string& raw) {
    return is_valid_utf8(raw) ? raw : ansi_to_utf8(raw);
}

ParsedLine parse_line(const std::string& raw) {
    ParsedLine parsed;
    const std::string line{trim_blanks(decode_line(raw))};
    if (line.empty() || line.front() == ';') return parsed;
    if (line.front() == '[') {
        const std::size_t close = line.rfind(']');
        const std::size_t end = close == std::string::npos || close == 0 ? line.size() : close;
        parsed.kind = LineKind::kSection;
        parsed.name = std::string{trim_blanks(std::string_view{line}.substr(1, end - 1))};
        return parsed;
    }
    const std::size_t eq = line.find('=');
    parsed.name = std::string{trim_blanks(std::string_view{line}.substr(0, eq))};
    if (parsed.name.empty()) return parsed;
    parsed.kind = LineKind::kKey;
    if (eq != std::string::npos) {
        parsed.value = std::string{trim_blanks(std::string_view{line}.substr(eq + 1))};
    }
    return parsed;
}

enum class ReadOutcome { kRead, kMissing, kFailed };

// Only a regular file is read: dnc.ini made a FIFO would hang every read, a device never end.
ReadOutcome read_document(const std::filesystem::path& path, IniDocument& doc,
                          std::string& reason) {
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

IniDocument read_for_lookup(const std::filesystem::path& path) {
    IniDocument doc;
    std::string reason;
    if (read_document(path, doc, reason) != ReadOutcome::kRead) doc = IniDocument{};
    return doc;
}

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
    for (std::size_t i = 0; i < doc.lines.size(); ++i) {
        const ParsedLine parsed = parse_line(doc.lines[i]);
        if (parsed.kind == LineKind::kSection && equals_ignoring_case(parsed.name, section))
            return i;
    }
    return std::nullopt;
}

// One past the last line of the section whose header is at `header`.
std::size_t section_end(const IniDocument& doc, std::size_t header) {
    std::size_t i = header + 1;
    while (i < doc.lines.size() && parse_line(doc.lines[i]).kind != LineKind::kSection)
        ++i;
    return i;
}

std::optional<std::string> lookup(const IniDocument& doc, std::string_view section,
                                  std::string_view key) {
    const auto header = find_section(doc, section);
    if (!header) return std::nullopt;
    const std::size_t end = section_end(doc, *header);
    for (std::size_t i = *header + 1; i < end; ++i) {
        ParsedLine parsed = parse_line(doc.lines[i]);
        if (parsed.kind == LineKind::kKey && equals_ignoring_case(parsed.name, key)) {
            return std::move(parsed.value);
        }
    }
    return std::nullopt;
}

std::string unquote_and_cut(std::string value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    if (value.size() > kIniValueLimit) value.resize(utf8_prefix_bytes(value, kIniValueLimit));
    return value;
}

// A line end inside a name or value would start a new line of the file, so it would add keys
// or sections nobody wrote.
std::string single_line(std::string_view text) {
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
    const bool trimmed_on_read = trim_blanks(value).size() != value.size();
    const bool unquoted_on_read = value.size() >= 2 &&
                                  (value.front() == '"' || value.front() == '\'') &&
                                  value.back() == value.front();
    return trimmed_on_read || unquoted_on_read ? "\"" + value + "\"" : value;
}

// A key the reader would take for a section header or a comment, or whose '=' would end the
// key early, could never be read back; neither can a key that is nothing.
bool is_readable_key(std::string_view key) {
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
    return std::string{trim_blanks(single_line(name))};
}

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) {}

namespace {

// The lines reads look at: those of an open transaction, else the file's.
const IniDocument& document_for_read(const std::shared_ptr<IniDocument>& pending,
                                     const std::filesystem::path& path, IniDocument& scratch) {
    if (pending) return *pending;
    scratch = read_for_lookup(path);
    return scratch;
}

}  // namespace

std::string IniFile::read_string(std::string_view section, std::string_view key,
                                 std::string_view default_value) const {
    IniDocument scratch;
    auto value = lookup(document_for_read(pending_, path_, scratch), ini_name(section),
                        ini_name(key));
    return value ? unquote_and_cut(std::move(*value)) : std::string{default_value};
}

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
    if (digits.empty()) return false;
    for (char c : digits) {
        if (base == 10 ? !(c >= '0' && c <= '9') : !is_hex_digit(c)) return false;
    }
    if (base == 16) {
        // Hexadecimal spans the full 32 bits, so $FFFFFFFF is -1.
        std::uint32_t raw = 0;
        const auto [end, ec] =
            std::from_chars(digits.data(), digits.data() + digits.size(), raw, 16);
        if (ec != std::errc{} || end != digits.data() + digits.size()) return false;
        const auto wrapped = static_cast<std::int32_t>(raw);
        value = negative ? static_cast<int>(-static_cast<std::int64_t>(wrapped)) : wrapped;
        return true;
    }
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
    IniDocument scratch;
    const auto raw = lookup(document_for_read(pending_, path_, scratch), ini_name(section),
                            ini_name(key));
    if (!raw) return default_value;
    int value = 0;
    return parse_ini_integer(unquote_and_cut(*raw), value) ? value : default_value;
}

bool IniFile::read_bool(std::string_view section, std::string_view key, bool default_value) const {
    return read_integer(section, key, default_value ? 1 : 0) != 0;
}

std::vector<std::string> IniFile::section_names() const {
    std::vector<std::string> names;
    IniDocument scratch;
    for (const auto& line : document_for_read(pending_, path_, scratch).lines) {
        ParsedLine parsed = parse_line(line);
        if (parsed.kind == LineKind::kSection) names.push_back(std::move(parsed.name));
    }
    return names;
}

std::vector<std::string> IniFile::key_names(std::string_view section) const {
    std::vector<std::string> names;
    IniDocument scratch;
    const IniDocument& doc = document_for_read(pending_, path_, scratch);
    const auto header = find_section(doc, ini_name(section));
    if (!header) return names;
    const std::size_t end = section_end(doc, *header);
    for (std::size_t i = *header + 1; i < end; ++i) {
        ParsedLine parsed = parse_line(doc.lines[i]);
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
    if (edit(doc)) write_document(path_, doc);
}

void IniFile::write_string(std::string_view section, std::string_view key, std::string_view value) {
    const std::string clean_section = ini_name(section);
    const std::string clean_key = ini_name(key);
    if (!is_readable_key(clean_key))
        throw IniWriteError(path_, "\"" + clean_key + "\" cannot be the name of a key");
    const std::string clean_value = single_line(value);
    if (utf8_length(clean_value) > kIniValueLimit) {
        throw IniWriteError(path_, "The value of " + clean_key + " is longer than " +
                                       std::to_string(kIniValueLimit) + " characters");
    }
    const std::string stored = stored_value(clean_value);

    apply([&](IniDocument& doc) {
        if (const auto header = find_section(doc, clean_section)) {
            const std::size_t end = section_end(doc, *header);
            std::size_t insert_at = *header + 1;
            for (std::size_t i = *header + 1; i < end; ++i) {
                const ParsedLine parsed = parse_line(doc.lines[i]);
                if (parsed.kind != LineKind::kKey) continue;
                if (equals_ignoring_case(parsed.name, clean_key)) {
                    doc.lines[i] = parsed.name + "=" + stored;
                    return true;
                }
                insert_at = i + 1;
            }
            doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(insert_at),
                             clean_key + "=" + stored);
        } else {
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
        if (!header) return false;
        const std::size_t end = section_end(doc, *header);
        doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(*header),
                        doc.lines.begin() + static_cast<std::ptrdiff_t>(end));
        return true;
    });
}

// --- IniTransaction ---------------------------------------------------------------------------

IniTransaction::IniTransaction(IniFile& ini) : ini_(ini), outermost_(!ini.pending_) {
    if (!outermost_) return;
    ini_.pending_ = std::make_shared<IniDocument>(read_for_write(ini_.path_));
    ini_.pending_changed_ = false;
}

IniTransaction::~IniTransaction() {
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
    if (changed) write_document(ini_.path_, *doc);
}

}  // namespace perfora
