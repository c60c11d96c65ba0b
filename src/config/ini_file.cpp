#include "config/ini_file.h"

#include <charconv>
#include <climits>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>

#include "text/code_page.h"
#include "text/text_file.h"
#include "text/text_util.h"

namespace perfora {
namespace {

// The file as lines of raw bytes, so that lines a write does not touch go back unchanged.
struct IniDocument {
    std::vector<std::string> lines;
    std::string eol = "\n";
    bool utf8_bom = false;
};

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

ReadOutcome read_document(const std::filesystem::path& path, IniDocument& doc) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return ec ? ReadOutcome::kFailed : ReadOutcome::kMissing;
    std::ifstream in(path, std::ios::binary);
    if (!in) return ReadOutcome::kFailed;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return ReadOutcome::kFailed;
    std::string content = std::move(buffer).str();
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
    if (read_document(path, doc) != ReadOutcome::kRead) doc.lines.clear();
    return doc;
}

IniDocument read_for_write(const std::filesystem::path& path) {
    IniDocument doc;
    // A file that exists but cannot be read must not be replaced by one holding a single key.
    if (read_document(path, doc) == ReadOutcome::kFailed) throw IniWriteError(path);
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
    } catch (const FileError&) {
        throw IniWriteError(path);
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

std::optional<std::string> lookup(const std::filesystem::path& path, std::string_view section,
                                  std::string_view key) {
    const IniDocument doc = read_for_lookup(path);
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

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

IniWriteError::IniWriteError(const std::filesystem::path& path)
    : std::runtime_error("Unable to write to " + path.string()) {}

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) {}

std::string IniFile::read_string(std::string_view section, std::string_view key,
                                 std::string_view default_value) const {
    auto value = lookup(path_, section, key);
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
    const auto raw = lookup(path_, section, key);
    if (!raw) return default_value;
    int value = 0;
    return parse_ini_integer(unquote_and_cut(*raw), value) ? value : default_value;
}

bool IniFile::read_bool(std::string_view section, std::string_view key, bool default_value) const {
    return read_integer(section, key, default_value ? 1 : 0) != 0;
}

std::vector<std::string> IniFile::section_names() const {
    std::vector<std::string> names;
    for (const auto& line : read_for_lookup(path_).lines) {
        ParsedLine parsed = parse_line(line);
        if (parsed.kind == LineKind::kSection) names.push_back(std::move(parsed.name));
    }
    return names;
}

std::vector<std::string> IniFile::key_names(std::string_view section) const {
    std::vector<std::string> names;
    const IniDocument doc = read_for_lookup(path_);
    const auto header = find_section(doc, section);
    if (!header) return names;
    const std::size_t end = section_end(doc, *header);
    for (std::size_t i = *header + 1; i < end; ++i) {
        ParsedLine parsed = parse_line(doc.lines[i]);
        if (parsed.kind == LineKind::kKey) names.push_back(std::move(parsed.name));
    }
    return names;
}

void IniFile::write_string(std::string_view section, std::string_view key, std::string_view value) {
    IniDocument doc = read_for_write(path_);
    const std::string clean_section = single_line(section);
    const std::string clean_key = single_line(key);
    const std::string clean_value = single_line(value);

    if (const auto header = find_section(doc, clean_section)) {
        const std::size_t end = section_end(doc, *header);
        std::size_t insert_at = *header + 1;
        for (std::size_t i = *header + 1; i < end; ++i) {
            const ParsedLine parsed = parse_line(doc.lines[i]);
            if (parsed.kind != LineKind::kKey) continue;
            if (equals_ignoring_case(parsed.name, clean_key)) {
                doc.lines[i] = parsed.name + "=" + clean_value;
                write_document(path_, doc);
                return;
            }
            insert_at = i + 1;
        }
        doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(insert_at),
                         clean_key + "=" + clean_value);
    } else {
        if (!doc.lines.empty() && !trim_blanks(doc.lines.back()).empty()) doc.lines.emplace_back();
        doc.lines.push_back("[" + clean_section + "]");
        doc.lines.push_back(clean_key + "=" + clean_value);
    }
    write_document(path_, doc);
}

void IniFile::write_integer(std::string_view section, std::string_view key, int value) {
    write_string(section, key, std::to_string(value));
}

void IniFile::write_bool(std::string_view section, std::string_view key, bool value) {
    write_string(section, key, value ? "1" : "0");
}

void IniFile::erase_section(std::string_view section) {
    IniDocument doc = read_for_write(path_);
    const auto header = find_section(doc, section);
    if (!header) return;
    const std::size_t end = section_end(doc, *header);
    doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(*header),
                    doc.lines.begin() + static_cast<std::ptrdiff_t>(end));
    write_document(path_, doc);
}

}  // namespace perfora
