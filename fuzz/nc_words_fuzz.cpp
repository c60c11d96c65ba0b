// The NC word operations that shop scripts run on every program line, fed any line and any
// arguments. The input's first line holds the arguments, space separated:
//     ADDRESS OLD NEW FORMAT
// (the address may be empty; the numbers are read by strtod/strtoll, so "nan" and "inf" come
// in as a script could pass them) and the rest is the NC line.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "config/expression_evaluator.h"
#include "fuzz_check.h"
#include "script/nc_words.h"

namespace {

using perfora::fuzz::check;
using perfora::fuzz::escaped;

// parse_arguments fills this by position, so the fields must stay in the order of the header:
// address, old value, new value, format.
struct Arguments {
    std::string address;
    double old_value = 0.0;
    double new_value = 0.0;
    int num_format = 0;
};

// Text after the number is ignored because no end pointer is taken: "12abc" gives 12, and a field
// with no number at all gives 0.
double to_double(const std::string& field) {
    return field.empty() ? 0.0 : std::strtod(field.c_str(), nullptr);
}

// strtoll stops at the limits of long long and the two tests then clamp to int, so 99999999999
// arrives as INT_MAX instead of a wrapped value.
int to_int(const std::string& field) {
    const long long value = std::strtoll(field.c_str(), nullptr, 10);
    if (value < INT_MIN) return INT_MIN;
    if (value > INT_MAX) return INT_MAX;
    return static_cast<int>(value);
}

// Splits at each space without merging runs of them, so " 1 2 5" means an empty address, old 1,
// new 2 and format 5. The vector starts with one field, which keeps back() valid when the header
// is empty or opens with a space.
Arguments parse_arguments(std::string_view header) {
    std::vector<std::string> fields(1);
    for (char c : header) {
        if (c == ' ') {
            fields.emplace_back();
        } else {
            fields.back().push_back(c);
        }
    }
    // Pads a short header with empty fields, which read as 0, and drops fields past the fourth, so
    // the four indexes below always exist.
    fields.resize(4);
    return {fields[0], to_double(fields[1]), to_double(fields[2]), to_int(fields[3])};
}

// check_value_chars measures perfora::value_chars against this set, so the two have to change
// together. Tab belongs to it, space does not.
bool is_value_char(char c) {
    return (c >= '0' && c <= '9') || c == '\t' || c == '*' || c == '+' || c == '-' || c == '.' ||
           c == '/';
}

// The mode change_v_s works in, as its header spells it out.
int change_mode(int num_format) {
    // Tested from the largest down, since 903 would also pass the lower tests. 903 gives 3, 402
    // gives 2 and 305 gives 5 by remainder, while 450 gives 50, which is no known mode. Negative
    // formats come back unchanged.
    if (num_format >= 900) return num_format - 900;
    if (num_format >= 400) return num_format - 400;
    if (num_format >= 100) return num_format % 100;
    return num_format;
}

void check_value_chars(std::string_view line, std::size_t start, const std::string& shown) {
    const std::string run = perfora::value_chars(line, start);
    // This has to return before the substr below, which throws when start lies beyond the end of
    // the line.
    if (start >= line.size()) {
        check(run.empty(), "value_chars past the end is empty", shown);
        return;
    }
    check(line.substr(start, run.size()) == run, "value_chars is the text at start", shown);
    for (char c : run)
        check(is_value_char(c), "value_chars holds only value characters", shown);
    // The run must stop at the line's end or before a character outside the set. For "X12.5 Y3"
    // from 1 the run is "12.5", end is 5, and line[5] is a space.
    const std::size_t end = start + run.size();
    check(end == line.size() || !is_value_char(line[end]), "value_chars takes the longest run",
          shown);
}

void check_comment(std::string_view line, const std::string& shown) {
    const std::string comment = perfora::get_comment_s(line);
    const std::string words = perfora::strip_comment_s(line);
    if (line.find('(') == std::string_view::npos) {
        check(comment.empty() && words == line, "a line without '(' has no comment", shown);
        return;
    }
    // The comment is one piece cut out of the line, brackets and all.
    check(words.size() + comment.size() == line.size(), "the comment is cut out whole", shown);
    // An empty comment is accepted even though the line has a '('; the size check above then means
    // that no characters were lost from the words.
    if (!comment.empty()) {
        check(comment.front() == '(', "a comment starts with its '('", shown);
        const std::size_t at = line.find('(');
        // Puts the comment back where the first '(' stood and expects the original line. "G1(A)X2"
        // splits into "G1X2" and "(A)", and inserting at 2 restores it.
        check(words.substr(0, at) + comment + words.substr(at) == std::string(line),
              "the comment stood at the first '('", shown);
        const std::size_t close = comment.find(')');
        // A comment with no ')' passes too, since a line may open a bracket and never close it.
        check(close == std::string::npos || close == comment.size() - 1,
              "a comment ends at its first ')'", shown);
    }
    const std::string stripped = perfora::strip_spaces_s(line);
    // The next check relies on this one: if stripped were shorter than the comment, the unsigned
    // subtraction would wrap. Only the part before the comment is searched, so spaces inside the
    // comment are allowed.
    check(stripped.ends_with(comment), "strip_spaces_s keeps the comment at the end", shown);
    check(stripped.substr(0, stripped.size() - comment.size()).find(' ') == std::string::npos,
          "strip_spaces_s leaves no space in the words", shown);
}

void check_numbers(double value, const std::string& shown) {
    // NaN and infinity have no expected text, so the formatters are only run on them to see that
    // they return.
    if (!std::isfinite(value)) {
        (void)perfora::format_number(value);
        (void)perfora::general_form_with_point(value);
        for (int decimals = 0; decimals <= 4; ++decimals)
            (void)perfora::implied_decimal_form(value, decimals);
        return;
    }
    const std::string general = perfora::general_form_with_point(value);
    check(general.find('.') != std::string::npos, "the general form has a point", general);
    // Close to the top of the double range, rounding to 15 digits can pass the largest double:
    // 1.7976931348623157e308 becomes 1.79769313486232e308, which no longer reads back as finite.
    if (std::fabs(value) < 1e300) {
        // The form is written to be read back, by the evaluator, to 15 significant digits.
        const perfora::ExpressionResult back = perfora::evaluate_expression(general);
        check(back.status == perfora::kExpressionOk, "the evaluator reads the general form",
              general + " from " + shown);
        // The tolerance is relative, as rounding to 15 significant digits moves a value by at most
        // about 5 parts in 1e15. For 0 it shrinks to nothing, so 0 must come back exactly.
        check(std::fabs(back.value - value) <= 1e-14 * std::fabs(value),
              "the general form keeps 15 digits", general + " from " + shown);
    }
    if (std::fabs(value) < 1e14) {
        const std::string fixed = perfora::format_number(value);
        const std::size_t point = fixed.find('.');
        check(point != std::string::npos, "the short fixed form has a point", fixed);
        // Counts the characters after the point: "12.5" has size 4 and its point at 2, which
        // leaves 1 decimal.
        const std::size_t decimals = fixed.size() - point - 1;
        check(decimals >= 1 && decimals <= 4, "the short fixed form has 1 to 4 decimals", fixed);
        // 0.00005 is half a unit of the fourth decimal; the relative term allows for binary
        // rounding.
        check(std::fabs(std::strtod(fixed.c_str(), nullptr) - value) <= 0.00005 + 1e-9 * std::fabs(value),
              "the short fixed form rounds to 4 decimals", fixed + " from " + shown);
    }
    for (int decimals = 0; decimals <= 4; ++decimals) {
        const std::string implied = perfora::implied_decimal_form(value, decimals);
        const double scaled = value * std::pow(10.0, decimals);
        // The form is still produced for such large values, only its text is not judged.
        if (std::fabs(scaled) >= 1e15) continue;
        check(!implied.empty() && implied.find('.') == std::string::npos,
              "the implied-decimal form has no point", implied);
        const std::size_t digits_from = implied.front() == '-' ? 1 : 0;
        check(implied.size() > digits_from, "the implied-decimal form has digits", implied);
        for (std::size_t i = digits_from; i < implied.size(); ++i)
            check(implied[i] >= '0' && implied[i] <= '9', "the implied-decimal form is digits",
                  implied);
        // Half a unit either way lets a tie round up or down: 1.2345 with 3 decimals scales to
        // 1234.5, and both 1234 and 1235 pass.
        check(std::fabs(std::strtod(implied.c_str(), nullptr) - scaled) <= 0.5 + 1e-9 * std::fabs(scaled),
              "the implied-decimal form is the value rounded", implied + " from " + shown);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string_view header = input.substr(0, newline);
    // Without a newline the whole input is the header and the line is empty. The test is needed
    // because npos + 1 wraps to 0, which would make the header serve as the line as well.
    const std::string_view line =
        newline == std::string_view::npos ? std::string_view{} : input.substr(newline + 1);
    const Arguments args = parse_arguments(header);
    const std::string shown = escaped(input);
    const std::string_view address = args.address;

    // Covers the start, the middle, the end and one position past it, so the out-of-range case is
    // met on every input.
    for (std::size_t start : {std::size_t{0}, line.size() / 2, line.size(), line.size() + 1})
        check_value_chars(line, start, shown);
    // Starts right after the address, where a word's value would stand. An empty address is found
    // at 0, a start already tried above.
    if (const std::size_t at = line.find(address); !address.empty() && at != std::string_view::npos)
        check_value_chars(line, at + address.size(), shown);
    check_comment(line, shown);
    (void)perfora::add_spaces_s(line);
    check(perfora::front_s(address, line) == std::string(address) + std::string(line) &&
              perfora::rear_s(address, line) == std::string(line) + std::string(address),
          "front_s and rear_s join", shown);

    (void)perfora::get_value_s(address, line);
    (void)perfora::has_address_s(address, line);
    const std::string removed = perfora::remove_s(address, line);
    // '(' is excluded because strip_comment_s cuts it out with the comment, so its absence from
    // the words says nothing about the line itself.
    if (address.size() == 1 && address != "(" &&
        perfora::strip_comment_s(line).find(address) == std::string::npos) {
        check(removed == line, "remove_s without the word gives the line back", shown);
    }
    (void)perfora::replace_value_s(address, args.new_value, line);

    // The fixed formats reach modes 1 to 5, with and without a hundreds offset, whatever format
    // the input names.
    for (int num_format : {args.num_format, 1, 4, 5, 101, 305, 402, 903}) {
        const std::string changed =
            perfora::change_v_s(address, args.old_value, args.new_value, num_format, line);
        const int mode = change_mode(num_format);
        if (mode < 0 || mode > 5) {
            // The words are compared with the comment moved behind them, not with the line:
            // "G1(A)X2" is expected as "G1X2(A)".
            check(changed == perfora::strip_comment_s(line) + perfora::get_comment_s(line),
                  "change_v_s in an unknown mode changes nothing", shown);
        }
    }
    for (double value : {args.old_value, args.new_value}) {
        // NcConversionError is an accepted answer to a value that cannot be converted; another
        // exception would escape and end the run as a crash. Each call has its own try, so a throw
        // from offset_s does not skip scale_s.
        try {
            (void)perfora::offset_s(address, value, line);
        } catch (const perfora::NcConversionError&) {
        }
        try {
            (void)perfora::scale_s(address, value, line);
        } catch (const perfora::NcConversionError&) {
        }
    }
    (void)perfora::rotate_s(args.old_value, line);
    check_numbers(args.old_value, shown);
    check_numbers(args.new_value, shown);
    return 0;
}
