// The kept stop line's reader, fed any file: it never fails, it accepts only records whose
// lines lie inside their program (the lines sent before the cut going back from it, within
// the bytes listed), and what it accepts is written back to the same record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "terminal/stop_record.h"

namespace {

using perfora::fuzz::check;
using perfora::fuzz::escaped;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto record = perfora::parse_stop_record(input);
    if (!record) return 0;
    check(record->cut_line >= 1 && record->cut_line <= record->line_count,
          "the cut line lies inside the program", escaped(input));
    check(record->last_sent >= 0 && record->last_sent < record->cut_line,
          "the last line sent lies before the cut", escaped(input));
    check(!record->format.empty(), "a record names its format", escaped(input));
    int newer = record->cut_line;
    std::size_t bytes = 0;
    for (const auto& sent : record->sent_before) {
        check(sent.line >= 1 && sent.line < newer, "the lines sent go back from the cut",
              escaped(input));
        newer = sent.line;
        bytes += sent.text.size() + 2;
    }
    check(bytes <= perfora::kSentBeforeBytes, "the lines sent fit the bytes listed",
          escaped(input));
    const auto again = perfora::parse_stop_record(perfora::stop_record_text(*record));
    check(again.has_value() && *again == *record, "a record read is written back as it was",
          escaped(input));
    return 0;
}
