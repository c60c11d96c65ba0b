/*
 * Puts Basic's text and number functions into a script engine as small routines that read their
 * arguments from a ScriptCall and leave a result in it. Texts are UTF-8 while scripts count
 * characters, so positions become byte offsets before a text is cut, and a match's offset becomes
 * a position before it is reported. Bad arguments end in a ScriptError, and no state is kept
 * between calls.
 */
#include "script/basic_functions.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "text/code_page.h"
#include "script/linear_search.h"
#include "script/script_engine.h"
#include "script/script_values.h"

namespace perfora {
namespace {

std::size_t characters(const std::string& s) {
    return utf8_length(s);
}

// The bytes of characters [first, first + count) of a UTF-8 text (first counts from 0).
std::string characters_from(const std::string& s, std::size_t first, std::size_t count) {
    const std::size_t begin = utf8_prefix_bytes(s, first);
    const std::size_t end = utf8_prefix_bytes(s, first + count);
    return s.substr(begin, end - begin);
}

// Guards counts that are about to become std::size_t: -1 would otherwise turn into a huge length
// instead of an error.
long long non_negative(const ScriptCall& call, int index) {
    const long long n = call.integer(index);
    if (n < 0) throw ScriptError("Invalid procedure call or argument");
    return n;
}

// Changes ASCII letters and nothing else. The bytes of a multi-byte UTF-8 character lie outside a
// to z, so they pass unchanged and é stays é.
std::string upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

std::string lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// Takes the longest prefix that reads as sign, digits, point, digits and exponent, and converts
// just that. Blanks are dropped first, so "1 2.5mm" becomes "12.5mm" and gives 12.5; "X10" starts
// with no digit and gives 0.
double leading_number(const std::string& text) {
    // Val reads past blanks and stops at the first character that cannot continue a number.
    std::string compact;
    for (char c : text) {
        if (c != ' ' && c != '\t') compact.push_back(c);
    }
    std::size_t end = 0;
    if (end < compact.size() && (compact[end] == '+' || compact[end] == '-')) ++end;
    const std::size_t digits_start = end;
    while (end < compact.size() && std::isdigit(static_cast<unsigned char>(compact[end])))
        ++end;
    if (end < compact.size() && compact[end] == '.') {
        ++end;
        while (end < compact.size() && std::isdigit(static_cast<unsigned char>(compact[end])))
            ++end;
    }
    if (end == digits_start) return 0;
    // The exponent is read ahead on an index of its own and accepted only with a digit in it:
    // "2E3" gives 2000, while "2E+" leaves end before the E and gives 2.
    std::size_t exponent = end;
    if (exponent < compact.size() && (compact[exponent] == 'E' || compact[exponent] == 'e')) {
        ++exponent;
        if (exponent < compact.size() && (compact[exponent] == '+' || compact[exponent] == '-')) {
            ++exponent;
        }
        const std::size_t exponent_digits = exponent;
        while (exponent < compact.size() &&
               std::isdigit(static_cast<unsigned char>(compact[exponent]))) {
            ++exponent;
        }
        if (exponent > exponent_digits) end = exponent;
    }
    double value = 0;
    parse_basic_number(compact.substr(0, end), value);
    return value;
}

}  // namespace

// The number given to add() covers the required arguments; Mid, InStr and Round look at
// argument_count() to see whether an optional one came too.
void add_basic_functions(ScriptEngine& engine) {
    const auto add = [&](const char* name, int parameters, ScriptEngine::Routine routine) {
        engine.add_function("", name, parameters, "", ScriptResult::kAnyValue, std::move(routine));
    };
    add("Left", 2, [](ScriptCall& c) {
        c.result_text(characters_from(c.text(1), 0, static_cast<std::size_t>(non_negative(c, 2))));
    });
    add("Right", 2, [](ScriptCall& c) {
        const std::string s = c.text(1);
        // Clipping n to the length keeps the subtraction below from wrapping: Right("X10", 5)
        // takes n = 3, starts at 0 and gives the whole text.
        const auto n =
            std::min<std::size_t>(static_cast<std::size_t>(non_negative(c, 2)), characters(s));
        c.result_text(characters_from(s, characters(s) - n, n));
    });
    add("Mid", 2, [](ScriptCall& c) {
        const std::string s = c.text(1);
        const long long start = c.integer(2);
        if (start < 1) throw ScriptError("Invalid procedure call or argument");
        // Without a length the byte size serves as the count; a text has no more characters than
        // bytes, so this reaches its end.
        const std::size_t count =
            c.argument_count() >= 3 ? static_cast<std::size_t>(non_negative(c, 3)) : s.size();
        // Scripts count from 1, characters_from() from 0: Mid("G01X5", 4, 2) skips 3 characters
        // and takes 2, giving "X5".
        c.result_text(characters_from(s, static_cast<std::size_t>(start - 1), count));
    });
    add("Len", 1,
        [](ScriptCall& c) { c.result_integer(static_cast<long long>(characters(c.text(1)))); });
    add("InStr", 2, [](ScriptCall& c) {
        long long start = 1;
        int first = 1;
        // The optional start comes first, not last, so its presence moves the two texts from
        // arguments 1 and 2 to 2 and 3.
        if (c.argument_count() >= 3) {
            start = c.integer(1);
            first = 2;
            if (start < 1) throw ScriptError("Invalid procedure call or argument");
        }
        const std::string s = c.text(first);
        const std::string find = c.text(first + 1);
        if (static_cast<std::size_t>(start) > characters(s) + 1) {
            c.result_integer(0);
            return;
        }
        const std::size_t from = utf8_prefix_bytes(s, static_cast<std::size_t>(start - 1));
        const std::size_t at = find_linear(s, find, from);
        // The match is a byte offset; counting the characters before it and adding 1 makes it a
        // position. InStr(3, "X1X2", "X") searches from byte 2, finds offset 2 and returns 3.
        c.result_integer(
            at == std::string::npos ? 0 : static_cast<long long>(utf8_length(std::string_view(s).substr(0, at))) + 1);
    });
    add("UCase", 1, [](ScriptCall& c) { c.result_text(upper(c.text(1))); });
    add("LCase", 1, [](ScriptCall& c) { c.result_text(lower(c.text(1))); });
    add("Trim", 1, [](ScriptCall& c) {
        const std::string s = c.text(1);
        const auto begin = s.find_first_not_of(' ');
        if (begin == std::string::npos) {
            c.result_text("");
            return;
        }
        c.result_text(s.substr(begin, s.find_last_not_of(' ') - begin + 1));
    });
    add("LTrim", 1, [](ScriptCall& c) {
        const std::string s = c.text(1);
        const auto begin = s.find_first_not_of(' ');
        c.result_text(begin == std::string::npos ? "" : s.substr(begin));
    });
    add("RTrim", 1, [](ScriptCall& c) {
        const std::string s = c.text(1);
        const auto end = s.find_last_not_of(' ');
        c.result_text(end == std::string::npos ? "" : s.substr(0, end + 1));
    });
    add("Replace", 3, [](ScriptCall& c) {
        const std::string s = c.text(1);
        const std::string find = c.text(2);
        const std::string with = c.text(3);
        // An empty search text is handled apart, because the loops below step forward by
        // find.size() and would stay in one place.
        if (find.empty()) {
            c.result_text(s);
            return;
        }
        // Left to right without overlaps, in two passes: the first counts, so that a result too
        // large for the memory cap is refused before it is built.
        const LinearSearch search(find);
        std::size_t count = 0;
        for (std::size_t at = search.find(s); at != std::string::npos;
             at = search.find(s, at + find.size())) {
            ++count;
        }
        // Worked out in double because the change per match may be negative, which std::size_t
        // cannot hold. Ten bytes with two 1-byte matches replaced by 3 bytes make 10 + 2 * (3 - 1)
        // = 14.
        const double size = static_cast<double>(s.size()) +
                            static_cast<double>(count) * (static_cast<double>(with.size()) -
                                                          static_cast<double>(find.size()));
        // Converting a double too large for std::size_t is undefined, so a size beyond half its
        // range is passed on as the maximum.
        c.make_room(size > static_cast<double>(std::numeric_limits<std::size_t>::max() / 2)
                        ? std::numeric_limits<std::size_t>::max()
                        : static_cast<std::size_t>(size));
        std::string out;
        out.reserve(static_cast<std::size_t>(size));
        std::size_t copied = 0;
        for (std::size_t at = search.find(s); at != std::string::npos;
             at = search.find(s, at + find.size())) {
            out.append(s, copied, at - copied).append(with);
            copied = at + find.size();
        }
        out.append(s, copied);
        c.result_text(out);
    });
    add("CStr", 1, [](ScriptCall& c) { c.result_text(c.text(1)); });
    add("CInt", 1, [](ScriptCall& c) { c.result_integer(c.integer(1)); });
    add("CDbl", 1, [](ScriptCall& c) { c.result_number(c.number(1)); });
    add("Val", 1, [](ScriptCall& c) { c.result_number(leading_number(c.text(1))); });
    add("Chr", 1, [](ScriptCall& c) {
        const long long code = c.integer(1);
        if (code < 0 || code > 255) throw ScriptError("Invalid procedure call or argument");
        c.result_text(ansi_to_utf8(std::string(1, static_cast<char>(code))));
    });
    add("Asc", 1, [](ScriptCall& c) {
        const std::string s = c.text(1);
        if (s.empty()) throw ScriptError("Invalid procedure call or argument");
        const std::string ansi = utf8_to_ansi(characters_from(s, 0, 1));
        // The cast keeps codes above 127 positive where char is signed: é gives 233 and not -23.
        c.result_integer(static_cast<unsigned char>(ansi[0]));
    });
    add("Abs", 1, [](ScriptCall& c) { c.result_number(std::fabs(c.number(1))); });
    add("Int", 1, [](ScriptCall& c) { c.result_number(std::floor(c.number(1))); });
    add("Round", 1, [](ScriptCall& c) {
        const double x = c.number(1);
        const long long decimals = c.argument_count() >= 2 ? non_negative(c, 2) : 0;
        const double scale = std::pow(10.0, static_cast<double>(decimals));
        // Shifts the wanted decimals in front of the point, rounds to a whole number and shifts
        // back: Round(3.14159, 2) goes 314.159, 314, 3.14.
        c.result_number(static_cast<double>(basic_round(x * scale)) / scale);
    });
    add("Sqr", 1, [](ScriptCall& c) {
        const double x = c.number(1);
        if (x < 0) throw ScriptError("Invalid procedure call or argument");
        c.result_number(std::sqrt(x));
    });
}

}  // namespace perfora
