#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace perfora {

// One flat JSON object on one line: the shape of a journal record. Written by us, but read back
// from a file anybody can edit, so the reader takes nothing on trust.

// The text as a JSON string literal, quotes included. Control bytes, quotes and backslashes
// are escaped; bytes that are not UTF-8 (a Linux file name is any bytes) become U+FFFD, so the
// line stays valid JSON for every reader.
std::string json_quote(std::string_view text);

struct JsonValue {
    enum class Kind { kNull, kBool, kNumber, kString };
    Kind kind = Kind::kNull;
    std::string text;  // the string's value, or the number as written
    bool flag = false;

    // The number when it is an integer that fits; nothing otherwise.
    std::optional<std::int64_t> integer() const;
};

using JsonFields = std::vector<std::pair<std::string, JsonValue>>;

// Builds the line in the order the fields are added.
class JsonLineWriter {
  public:
    JsonLineWriter& add(std::string_view key, std::string_view value);
    JsonLineWriter& add(std::string_view key, const char* value) {
        return add(key, std::string_view(value));
    }
    JsonLineWriter& add(std::string_view key, std::int64_t value);
    JsonLineWriter& add(std::string_view key, bool value);
    JsonLineWriter& add_null(std::string_view key);
    // The object with a line feed after it.
    std::string line() const { return text_ + "}\n"; }

  private:
    void key(std::string_view name);
    std::string text_ = "{";
};

// The fields of a line holding one flat object (strings, numbers, true, false, null; white
// space around them); nothing when it is anything else, nested values included.
std::optional<JsonFields> parse_json_line(std::string_view line);

// The field of that name, when there is one.
const JsonValue* find_field(const JsonFields& fields, std::string_view key);

}  // namespace perfora
