/*
 * Writes and reads flat JSON objects, one to a line. On the way out, JsonLineWriter sends keys and
 * string values through json_quote and grows one text, which line() closes. On the way in,
 * parse_json_line runs a Parser once over the line, and a syntax error anywhere discards all
 * fields read so far. Both directions replace malformed UTF-8 in the same way. Numbers are kept as
 * text until integer() converts them.
 */
#include "text/json_line.h"

#include <charconv>

#include "text/code_page.h"

namespace perfora {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at `i`, or 0.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
    char32_t code_point = 0;
    return decode_utf8(s, i, code_point);
}

// Moves one cursor, i_, forward over a view that must outlive the parser. eat and literal leave
// the cursor alone when they do not match, so alternatives can be tried in turn; after any other
// failure it may stand midway, and the parse is given up.
class Parser {
  public:
    explicit Parser(std::string_view s) : s_(s) {}

    std::optional<JsonFields> object() {
        JsonFields fields;
        space();
        if (!eat('{')) return std::nullopt;
        space();
        // The empty object is accepted only here. After a comma the loop insists on a key, so a
        // trailing comma makes the line fail.
        if (eat('}')) return end(std::move(fields));
        for (;;) {
            space();
            std::string key;
            if (!string(key)) return std::nullopt;
            space();
            if (!eat(':')) return std::nullopt;
            space();
            JsonValue value;
            if (!scalar(value)) return std::nullopt;
            // Duplicate keys are all kept, in line order; find_field then returns the first.
            fields.emplace_back(std::move(key), std::move(value));
            space();
            if (eat('}')) return end(std::move(fields));
            if (!eat(',')) return std::nullopt;
        }
    }

  private:
    std::optional<JsonFields> end(JsonFields fields) {
        space();
        // Anything but white space after the closing brace rejects the line. The line feed added
        // by the writer has been skipped by now.
        if (i_ != s_.size()) return std::nullopt;
        return fields;
    }

    void space() {
        while (i_ < s_.size() &&
               (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n'))
            ++i_;
    }

    bool eat(char c) {
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }

    bool literal(std::string_view word) {
        // The cursor never passes the end, so substr cannot throw; near the end it gives a shorter
        // piece, which does not match.
        if (s_.substr(i_, word.size()) != word) return false;
        i_ += word.size();
        return true;
    }

    bool scalar(JsonValue& value) {
        if (i_ >= s_.size()) return false;
        const char c = s_[i_];
        if (c == '"') {
            value.kind = JsonValue::Kind::kString;
            return string(value.text);
        }
        if (literal("true")) {
            value.kind = JsonValue::Kind::kBool;
            value.flag = true;
            return true;
        }
        if (literal("false")) {
            value.kind = JsonValue::Kind::kBool;
            return true;
        }
        // The kind is already kNull by default. What matches nothing so far has to be a number, so
        // an opening bracket or brace of a nested value fails there.
        if (literal("null")) return true;
        return number(value);
    }

    // Checks the form only and keeps the characters as written, so a long number is neither
    // rounded nor overflowed here.
    bool number(JsonValue& value) {
        const std::size_t start = i_;
        eat('-');
        const auto digits = [&] {
            const std::size_t from = i_;
            while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9')
                ++i_;
            return i_ > from;
        };
        if (!digits()) return false;
        // A point needs digits after it: 1.5 passes, 1. does not.
        if (eat('.') && !digits()) return false;
        if (eat('e') || eat('E')) {
            // Takes one sign at most: the minus is tried only when there was no plus.
            if (!eat('+')) eat('-');
            if (!digits()) return false;
        }
        value.kind = JsonValue::Kind::kNumber;
        value.text = std::string(s_.substr(start, i_ - start));
        return true;
    }

    bool hex4(std::uint32_t& out) {
        // Checked once for all four digits, so the loop can read without looking for the end.
        if (i_ + 4 > s_.size()) return false;
        out = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = s_[i_++];
            out <<= 4;
            if (c >= '0' && c <= '9') {
                out |= static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                out |= static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                out |= static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                return false;
            }
        }
        return true;
    }

    bool string(std::string& out) {
        if (!eat('"')) return false;
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (c == '"') {
                ++i_;
                return true;
            }
            // A raw control byte is refused; inside a string it has to come as an escape.
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                const std::size_t length = utf8_sequence_length(s_, i_);
                if (length == 0) {
                    out += kReplacement;
                    ++i_;
                } else {
                    // Copies the whole sequence, so its trailing bytes are not looked at again as
                    // characters of their own.
                    out += s_.substr(i_, length);
                    i_ += length;
                }
                continue;
            }
            ++i_;
            if (i_ >= s_.size()) return false;
            const char e = s_[i_++];
            switch (e) {
                case '"': out.push_back('"'); break;
                case '\\': out.push_back('\\'); break;
                case '/': out.push_back('/'); break;
                case 'b': out.push_back('\b'); break;
                case 'f': out.push_back('\f'); break;
                case 'n': out.push_back('\n'); break;
                case 'r': out.push_back('\r'); break;
                case 't': out.push_back('\t'); break;
                case 'u': {
                    std::uint32_t cp = 0;
                    if (!hex4(cp)) return false;
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        std::uint32_t low = 0;
                        // A high surrogate counts only with a low one escaped right behind it:
                        // D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
                        if (literal("\\u") && hex4(low) && low >= 0xDC00 && low <= 0xDFFF) {
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        } else {
                            return false;
                        }
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        // A low surrogate with no high one before it is refused here, since
                        // append_utf8 would encode it unchecked.
                        return false;
                    }
                    append_utf8(out, static_cast<char32_t>(cp));
                    break;
                }
                default:
                    return false;
            }
        }
        // The text ended before the closing quote.
        return false;
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

}  // namespace

std::string json_quote(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\u00";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        } else if (c >= 0x80) {
            const std::size_t length = utf8_sequence_length(text, i);
            if (length == 0) {
                out += kReplacement;
                ++i;
                // Skips the shared step at the end of the loop, because i has already moved on.
                continue;
            }
            out += text.substr(i, length);
            i += length;
            continue;
        } else {
            out.push_back(static_cast<char>(c));
        }
        ++i;
    }
    out.push_back('"');
    return out;
}

std::optional<std::int64_t> JsonValue::integer() const {
    if (kind != Kind::kNumber) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The conversion must use the whole text: 1.5 and 1e3 stop early and give nothing, as does a
    // value outside 64 bits.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

void JsonLineWriter::key(std::string_view name) {
    // The text starts as a lone brace, so more than one character means a field is already there
    // and needs a comma after it.
    if (text_.size() > 1) text_.push_back(',');
    text_ += json_quote(name);
    text_.push_back(':');
}

JsonLineWriter& JsonLineWriter::add(std::string_view name, std::string_view value) {
    key(name);
    text_ += json_quote(value);
    return *this;
}

JsonLineWriter& JsonLineWriter::add(std::string_view name, std::int64_t value) {
    key(name);
    text_ += std::to_string(value);
    return *this;
}

JsonLineWriter& JsonLineWriter::add(std::string_view name, bool value) {
    key(name);
    text_ += value ? "true" : "false";
    return *this;
}

JsonLineWriter& JsonLineWriter::add_null(std::string_view name) {
    key(name);
    text_ += "null";
    return *this;
}

std::optional<JsonFields> parse_json_line(std::string_view line) {
    return Parser(line).object();
}

// The pointer leads into `fields` and is good only while that vector lives and is not changed.
const JsonValue* find_field(const JsonFields& fields, std::string_view key) {
    for (const auto& [name, value] : fields) {
        if (name == key) return &value;
    }
    return nullptr;
}

}  // namespace perfora
