// The journal's JSON lines: strings escaped so that any reader takes them, and a reader that
// takes nothing but one flat object.
#include <gtest/gtest.h>

#include "text/json_line.h"

namespace perfora {
namespace {

TEST(JsonLineTest, stringsAreEscapedAndReadBackAsTheyWere) {
    struct Case {
        std::string text;
        std::string quoted;
        std::string read_back;  // what a reader gets
    };
    // The replacement character U+FFFD in UTF-8.
    const std::string fffd = "\xEF\xBF\xBD";
    // Each byte that belongs to no valid sequence is replaced on its own, so the cut sequence of
    // two bytes gives two replacement characters and the surrogate of three bytes gives three.
    // What was replaced cannot be read back, hence the separate read_back column.
    const Case cases[] = {
        {"O1234.NC", "\"O1234.NC\"", "O1234.NC"},
        {"say \"hi\"\\now", "\"say \\\"hi\\\"\\\\now\"", "say \"hi\"\\now"},
        {"a\nb\rc\td", "\"a\\nb\\rc\\td\"", "a\nb\rc\td"},
        {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\\u007f\"",
         std::string("\x00\x01\x1f\x7f", 4)},
        {"FR\xC3\x84SEN \xE2\x82\xAC \xF0\x9F\x94\xA7", "\"FR\xC3\x84SEN \xE2\x82\xAC \xF0\x9F\x94\xA7\"",
         "FR\xC3\x84SEN \xE2\x82\xAC \xF0\x9F\x94\xA7"},
        // A Linux file name is bytes: 8-bit text, a cut sequence, an overlong form and a
        // surrogate are no UTF-8.
        {"FR\xC4SEN", "\"FR" + fffd + "SEN\"", "FR" + fffd + "SEN"},
        {"A\xE2\x82", "\"A" + fffd + fffd + "\"", "A" + fffd + fffd},
        {"\xC0\xAF", "\"" + fffd + fffd + "\"", fffd + fffd},
        {"\xED\xA0\x80", "\"" + fffd + fffd + fffd + "\"", fffd + fffd + fffd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quoted);
        EXPECT_EQ(json_quote(c.text), c.quoted);
        const std::string line = JsonLineWriter{}.add("name", c.text).line();
        // The writer ends the line itself, and the parser must take the line with that LF still on
        // it.
        ASSERT_EQ(line.back(), '\n');
        const auto fields = parse_json_line(line);
        ASSERT_TRUE(fields.has_value());
        const JsonValue* value = find_field(*fields, "name");
        // Checked before use, since find_field gives a null pointer for a name that is not there.
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->kind, JsonValue::Kind::kString);
        EXPECT_EQ(value->text, c.read_back);
    }
}

TEST(JsonLineTest, everyKindOfValueRoundTrips) {
    const std::string line = JsonLineWriter{}
                                 .add("s", "x")
                                 .add("n", std::int64_t{-9007199254740993})
                                 .add("t", true)
                                 .add("f", false)
                                 .add_null("z")
                                 .line();
    const auto fields = parse_json_line(line);
    ASSERT_TRUE(fields.has_value());
    ASSERT_EQ(fields->size(), 5u);
    // The number is -(2^53 + 1), which a double cannot hold: a reader that went through one would
    // give -9007199254740992.
    EXPECT_EQ(find_field(*fields, "n")->integer(), std::int64_t{-9007199254740993});
    EXPECT_TRUE(find_field(*fields, "t")->flag);
    EXPECT_EQ(find_field(*fields, "f")->kind, JsonValue::Kind::kBool);
    EXPECT_FALSE(find_field(*fields, "f")->flag);
    EXPECT_EQ(find_field(*fields, "z")->kind, JsonValue::Kind::kNull);
    // A missing field is a null pointer, while a field that holds null is found and has the kind
    // kNull.
    EXPECT_EQ(find_field(*fields, "missing"), nullptr);
}

TEST(JsonLineTest, escapesFromOtherWritersAreReadAndBrokenLinesRefused) {
    // Gives the text of the first field, or nothing when the line is refused or its object is
    // empty, so a refusal cannot pass for an empty string.
    const auto read = [](std::string_view line) -> std::optional<std::string> {
        const auto fields = parse_json_line(line);
        if (!fields || fields->empty()) return std::nullopt;
        return fields->front().second.text;
    };
    EXPECT_EQ(read(R"( { "a" : "\u00c4\/\ud83d\udd27" } )"), "\xC3\x84/\xF0\x9F\x94\xA7");
    // A number keeps its text as written, and only integer() interprets it. 1.5 is therefore a
    // valid field whose integer() is empty.
    EXPECT_EQ(read(R"({"a":1.5e3})"), "1.5e3");
    EXPECT_FALSE(parse_json_line(R"({"a":1.5})")->front().second.integer().has_value());

    // These are raw strings, so the backslashes reach the parser as they stand. One entry has a
    // real line break inside its string: an LF is taken after the object but not within a value.
    // Half a surrogate pair is refused whichever half it is.
    const char* broken[] = {
        "",
        "{",
        R"({"a":"b")",
        R"({"a":"b"} x)",
        R"({"a":"b",})",
        R"({"a":{"b":1}})",
        R"({"a":[1]})",
        R"({"a":"b
"})",
        R"({"a":"\x"})",
        R"({"a":"\u12"})",
        R"({"a":"\ud83d"})",
        R"({"a":"\udd27"})",
        R"({"a":-})",
        R"({"a":1.})",
        R"({"a":tru})",
        R"({a:1})",
        R"(["a"])",
    };
    for (const char* line : broken) {
        EXPECT_FALSE(parse_json_line(line).has_value()) << line;
    }
}

}  // namespace
}  // namespace perfora
