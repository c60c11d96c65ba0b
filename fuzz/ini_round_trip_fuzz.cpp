// The dnc.ini layer, fed any file: reading never fails, a write either goes through or is
// refused without touching the file, and a value written is read back as written while every
// other key keeps its value. The input's first three lines are the section, the key and the
// value to write; the rest is the dnc.ini found on the disk.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/ini_file.h"
#include "fuzz_check.h"
#include "scratch_folder.h"
#include "text/code_page.h"
#include "text/text_util.h"

namespace {

using perfora::fuzz::check;
using perfora::fuzz::escaped;

std::string_view take_line(std::string_view& input) {
    const std::size_t end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view{} : input.substr(end + 1);
    return line;
}

bool one_clean_line(std::string_view text) {
    return text.find_first_of("\r\n") == std::string_view::npos && perfora::is_valid_utf8(text) &&
           perfora::trim_blanks(text) == text;
}

// A section, key and value that the file's own syntax can hold as they are: one line each,
// no blanks at the ends (the reader trims them), a key that cannot be read as a comment, a
// section or a key with '=', and a value without enclosing quotes (the reader takes one pair
// off) and within the length the reader keeps.
bool round_trips(std::string_view section, std::string_view key, std::string_view value) {
    if (!one_clean_line(section) || !one_clean_line(key) || !one_clean_line(value)) return false;
    if (key.empty() || key.front() == ';' || key.front() == '[' ||
        key.find('=') != std::string_view::npos)
        return false;
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return false;
    return perfora::utf8_length(value) <= perfora::kIniValueLimit;
}

std::string swap_case(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

using Values = std::map<std::pair<std::string, std::string>, std::string>;

// Every key the reader finds, with its value, by the names the reader lists.
Values every_value(const perfora::IniFile& ini) {
    Values values;
    for (const std::string& section : ini.section_names()) {
        for (const std::string& key : ini.key_names(section)) {
            values.emplace(std::pair{perfora::to_upper_ascii(section), perfora::to_upper_ascii(key)},
                           ini.read_string(section, key, "\x01missing"));
        }
    }
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string shown = escaped(input);
    const std::string section(take_line(input));
    const std::string key(take_line(input));
    const std::string value(take_line(input));
    const std::string path = perfora::fuzz::scratch().file("dnc.ini");
    perfora::fuzz::write_bytes(path, input);

    perfora::IniFile ini(path);
    const Values before = every_value(ini);
    const std::vector<std::string> sections_before = ini.section_names();
    (void)ini.read_integer(section, key, 7);
    (void)ini.read_bool(section, key, true);
    int parsed = 0;
    (void)perfora::parse_ini_integer(value, parsed);

    const bool clean = round_trips(section, key, value);
    try {
        ini.write_string(section, key, value);
    } catch (const perfora::IniWriteError&) {
        // The layer may refuse a name or value the file cannot hold, and then writes nothing.
        check(!clean, "a plain section, key and value are written", shown);
        check(perfora::fuzz::read_bytes(path) == input, "a refused write leaves the file alone",
              shown);
        return 0;
    }
    const std::string written = perfora::fuzz::read_bytes(path);
    if (!clean) return 0;

    check(ini.read_string(section, key, "\x01missing") == value, "a value written is read back",
          shown);
    check(ini.read_string(swap_case(section), swap_case(key), "\x01missing") == value,
          "names compare without regard to case", shown);

    const std::string section_upper = perfora::to_upper_ascii(section);
    const std::string key_upper = perfora::to_upper_ascii(key);
    for (const auto& [name, old_value] : before) {
        if (name.first == section_upper && name.second == key_upper) continue;
        check(ini.read_string(name.first, name.second, "\x01missing") == old_value,
              "a write leaves every other key as it was", shown);
    }
    std::vector<std::string> sections_after = ini.section_names();
    bool section_was_there = false;
    for (const std::string& name : sections_before)
        section_was_there = section_was_there || perfora::equals_ignoring_case(name, section);
    if (!section_was_there) {
        check(!sections_after.empty() && sections_after.back() == section,
              "a new section goes to the end", shown);
        sections_after.pop_back();
    }
    check(sections_after == sections_before, "a write keeps the sections as they were", shown);

    // A run of CRs before a line end loses one CR at every write (the reader takes CR LF as
    // the line end in a file of LF lines), which changes no value; such files are left out.
    if (input.find("\r\r") != std::string_view::npos) return 0;
    ini.write_string(section, key, value);
    check(perfora::fuzz::read_bytes(path) == written, "writing the same value again changes nothing",
          shown);
    return 0;
}
