#include "script/nc_words.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>
#include <vector>

#include "nc/nc_characters.h"
#include "nc/nc_comments.h"
#include "nc/nc_syntax.h"
#include "script/linear_search.h"
#include "text/text_buffer.h"
#include "text/text_util.h"
#include "config/expression_evaluator.h"

namespace perfora {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// The rotation's degree factor, a rounded figure used for the polar angle and for the way back
// alike.
constexpr double kDegreesPerRadian = 57.29577951;
// Stands in for a zero leg of the polar angle's triangle, so the arc tangent never divides by 0.
constexpr double kZeroLeg = 0.0000001;
// No machine we drive has 200 m of travel. A coordinate beyond this is a misread word or a
// typing slip, and a rotated line would hide it behind new numbers; the line is left as it was
// so the operator sees the original mistake.
constexpr double kRotationLimit = 200000.0;

// Decimals of the short fixed form and of scale_s's rounding.
constexpr int kShortDecimals = 4;
constexpr int kMaxImpliedDecimals = 4;
// The general form's significant digits.
constexpr int kSignificantDigits = 15;

// What remove_s trims: space and the ASCII controls.
constexpr bool is_space_or_control(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b <= 0x20 || b == 0x7F;
}

// ---------------------------------------------------------------------------------------------
// Comments
//
// A script sees the one comment of CommentRule::kFirstParenthesisedOnly (kScriptSyntax).

CommentSpan find_comment(std::string_view line) {
    static_assert(kScriptSyntax.comments == CommentRule::kFirstParenthesisedOnly);
    return first_parenthesised_comment(line);
}

// The line with its comment taken out, pointing `comment` at the comment within the line. The
// result views the line itself when the comment is missing or at the end, which is most lines;
// only a comment in the middle costs a copy, into `storage`.
std::string_view set_comment_aside(std::string_view line, std::string& storage,
                                   std::string_view& comment) {
    const CommentSpan span = find_comment(line);
    comment = span.in(line);
    if (comment.empty()) return line;
    if (span.end == line.size()) return line.substr(0, span.begin);
    storage.reserve(line.size() - comment.size());
    storage.assign(line.substr(0, span.begin));
    storage.append(line.substr(span.end));
    return storage;
}

std::string join(std::string_view a, std::string_view b) {
    std::string out;
    out.reserve(a.size() + b.size());
    out.append(a).append(b);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Looking values up

// The evaluator's value of a value run. Nearly every run is a plain number such as "-6.789",
// which the evaluator reads as a number under a unary minus; reading those here gives the same
// double for a fraction of the cost. Everything else, failures included, is the evaluator's.
double run_value(std::string_view run) {
    std::string_view number = run;
    const bool negative = !number.empty() && number.front() == '-';
    if (negative) number.remove_prefix(1);
    bool digits = false;
    bool point = false;
    for (char c : number) {
        if (is_nc_digit(c)) {
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return evaluate_expression_value(run);
        }
    }
    double value = 0.0;
    const char* last = number.data() + number.size();
    const auto [stop, error] =
        std::from_chars(number.data(), last, value, std::chars_format::fixed);
    if (!digits || error != std::errc{} || stop != last || !std::isfinite(value)) {
        return evaluate_expression_value(run);
    }
    return negative ? -value : value;
}

// value_ignoring_spaces for a long address, which the search below would compare again at
// every place its first letter stands: the spaces are taken out for a linear search, and the
// places of what is left lead back into the text.
double long_value_ignoring_spaces(std::string_view address, std::string_view text) {
    std::string compact;
    std::vector<std::size_t> places;
    compact.reserve(text.size());
    places.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') continue;
        compact.push_back(text[i]);
        places.push_back(i);
    }
    const std::size_t at = find_linear(compact, address);
    if (at == npos) return kValueNotFound;
    const std::string_view run =
        value_run_across_blanks(text, places[at + address.size() - 1] + 1);
    if (run.empty()) return kValueNotFound;
    return run_value(run);
}

// get_value_s on text without a '(', for an address that is not empty: the search and the value
// run behave as if every space had been taken out, without taking them out. The evaluator skips
// spaces itself, so the value run can be handed over with its spaces.
double value_ignoring_spaces(std::string_view address, std::string_view text) {
    if (address.find(' ') != npos) return kValueNotFound;  // Never in text without spaces.
    if (address.size() > LinearSearch::kShortNeedle) return long_value_ignoring_spaces(address, text);
    for (std::size_t i = text.find(address.front()); i != npos;
         i = text.find(address.front(), i + 1)) {
        std::size_t j = i + 1;
        std::size_t matched = 1;
        while (matched < address.size()) {
            while (j < text.size() && text[j] == ' ')
                ++j;
            if (j == text.size() || text[j] != address[matched]) break;
            ++j;
            ++matched;
        }
        if (matched < address.size()) continue;
        static_assert(kScriptSyntax.blanks == BlankRule::kBlanksInsideWords);
        const std::string_view run = value_run_across_blanks(text, j);
        if (run.empty()) return kValueNotFound;
        return run_value(run);
    }
    return kValueNotFound;
}

// A value run read as a plain decimal number: an optional sign, digits, an optional point and
// digits ("10", "-.5", "10."). Expressions and everything else are refused, because offset_s and
// scale_s must not silently turn "10*2" into a different word.
double parse_plain_number(std::string_view run) {
    std::string_view body = run;
    const bool negative = !body.empty() && body.front() == '-';
    if (!body.empty() && (body.front() == '-' || body.front() == '+')) body.remove_prefix(1);
    const auto digits = std::count_if(body.begin(), body.end(), is_nc_digit);
    const auto points = std::count(body.begin(), body.end(), '.');
    double value = 0.0;
    bool valid =
        digits > 0 && digits + points == static_cast<std::ptrdiff_t>(body.size()) && points <= 1;
    if (valid) {
        const char* last = body.data() + body.size();
        const auto [stop, error] =
            std::from_chars(body.data(), last, value, std::chars_format::fixed);
        valid = error == std::errc{} && stop == last;
    }
    if (!valid) {
        throw NcConversionError("'" + std::string(run) + "' is not a valid floating point value");
    }
    return negative ? -value : value;
}

// ---------------------------------------------------------------------------------------------
// Number forms
//
// Every form starts from the 15 significant digits a number reads as, and the fixed forms round
// those digits half away from zero. So 2.675 (stored as 2.67499999...) with 2 decimals is 2.68,
// as the machinist who typed it expects, and agrees with its general form "2.675".

struct Decimal {
    bool negative = false;
    std::array<char, kSignificantDigits> digits{};  // No trailing zeros; none at all for zero.
    int count = 0;
    int exponent = 0;  // The power of ten of the first digit.
};

Decimal to_decimal(double value) {
    // "-d.ddddddddddddddde-ddd" at most.
    std::array<char, 32> text{};
    const auto written = std::to_chars(text.data(), text.data() + text.size(), value,
                                       std::chars_format::scientific, kSignificantDigits - 1);
    const char* p = text.data();
    Decimal d;
    if (*p == '-') {
        d.negative = true;
        ++p;
    }
    d.digits[0] = *p++;
    ++p;  // The point.
    for (int i = 1; i < kSignificantDigits; ++i)
        d.digits[static_cast<std::size_t>(i)] = *p++;
    ++p;                 // The 'e'.
    if (*p == '+') ++p;  // from_chars takes a '-' but no '+'.
    std::from_chars(p, written.ptr, d.exponent);
    d.count = kSignificantDigits;
    while (d.count > 0 && d.digits[static_cast<std::size_t>(d.count - 1)] == '0')
        --d.count;
    if (d.count == 0) d = {};
    return d;
}

char digit_at(const Decimal& d, int index) {
    return index >= 0 && index < d.count ? d.digits[static_cast<std::size_t>(index)] : '0';
}

void round_to_decimals(Decimal& d, int decimals) {
    const int keep = d.exponent + decimals + 1;  // The digits down to 10^-decimals.
    if (keep >= d.count) return;
    if (keep < 0) {
        d = {};  // Below half of the last decimal: the first dropped digit is a leading zero.
        return;
    }
    const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
    d.count = keep;
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9')
            --i;
        if (i >= 0) {
            ++d.digits[static_cast<std::size_t>(i)];
            d.count = i + 1;
        } else {
            d.digits[0] = '1';  // 9.99 -> 10: one more power of ten.
            d.count = 1;
            ++d.exponent;
        }
    }
    while (d.count > 0 && d.digits[static_cast<std::size_t>(d.count - 1)] == '0')
        --d.count;
    if (d.count == 0) d = {};  // Never "-0.0".
}

// The integer part and, with point, the point and `decimals` digits.
void append_fixed(std::string& out, const Decimal& d, int decimals, bool point) {
    if (d.negative) out.push_back('-');
    if (d.exponent < 0) out.push_back('0');
    for (int i = 0; i <= d.exponent; ++i)
        out.push_back(digit_at(d, i));
    if (point) out.push_back('.');
    for (int j = 1; j <= decimals; ++j)
        out.push_back(digit_at(d, d.exponent + j));
}

bool append_non_finite(std::string& out, double value) {
    if (std::isfinite(value)) return false;
    // Nothing a control could read; written as "inf" or "nan" so the mistake shows in the line.
    out.append(std::isnan(value) ? "nan" : value < 0 ? "-inf" : "inf");
    return true;
}

void append_short_fixed(std::string& out, double value) {
    if (append_non_finite(out, value)) return;
    Decimal d = to_decimal(value);
    round_to_decimals(d, kShortDecimals);
    append_fixed(out, d, std::max(1, d.count - 1 - d.exponent), true);
}

void append_general(std::string& out, double value) {
    if (append_non_finite(out, value)) return;
    Decimal d = to_decimal(value);
    if (d.count == 0) {
        out.append("0.");
        return;
    }
    // Rounded to 15 digits, the numbers just under the largest double would read back as an
    // overflow; cutting them to that double's first 15 digits keeps them readable.
    constexpr std::string_view kLargest = "179769313486231";
    if (d.exponent == 308) {
        std::array<char, kSignificantDigits> padded{};
        padded.fill('0');
        std::copy_n(d.digits.begin(), d.count, padded.begin());
        if (std::string_view(padded.data(), padded.size()) > kLargest) {
            std::copy(kLargest.begin(), kLargest.end(), d.digits.begin());
            d.count = static_cast<int>(kLargest.size());
        }
    }
    if (d.exponent >= -5 && d.exponent < 15) {
        append_fixed(out, d, std::max(0, d.count - 1 - d.exponent), true);
        return;
    }
    // The evaluator's exponent: an upper-case E and at most three digits, which every double's
    // exponent fits. The mantissa keeps its point like every other number of this form.
    if (d.negative) out.push_back('-');
    out.push_back(d.digits[0]);
    out.push_back('.');
    out.append(d.digits.data() + 1, static_cast<std::size_t>(d.count - 1));
    out.push_back('E');
    std::array<char, 8> exponent{};
    const auto written =
        std::to_chars(exponent.data(), exponent.data() + exponent.size(), d.exponent);
    out.append(exponent.data(), written.ptr);
}

double rounded_to_short_decimals(double value) {
    if (!std::isfinite(value)) return value;
    Decimal d = to_decimal(value);
    round_to_decimals(d, kShortDecimals);
    if (d.count == 0) return 0.0;
    // The digits as an integer with an exponent: "12346e-4".
    std::array<char, 32> text{};
    char* p = text.data();
    if (d.negative) *p++ = '-';
    p = std::copy_n(d.digits.begin(), d.count, p);
    *p++ = 'e';
    p = std::to_chars(p, text.data() + text.size(), d.exponent - d.count + 1).ptr;
    double result = 0.0;
    std::from_chars(text.data(), p, result);
    return result;
}

// ---------------------------------------------------------------------------------------------
// offset_s and scale_s

enum class Adjustment { offset, scale };

std::string adjust_plain_value(std::string_view address, double amount, std::string_view line,
                               Adjustment adjustment) {
    if (address.empty() || amount == 0) return std::string(line);
    std::string storage;
    std::string_view comment;
    const std::string_view words = set_comment_aside(line, storage, comment);
    if (words.find('(') != npos) return std::string(line);
    const std::size_t at = find_linear(words, address);
    if (at == npos) return std::string(line);
    // Like replace_value_s these take the value after the address's first character.
    const std::size_t run_begin = at + 1;
    const std::string_view run = value_run(words, run_begin);
    const double current = parse_plain_number(run);
    if (adjustment == Adjustment::scale && current == 0) return std::string(line);
    const double updated = adjustment == Adjustment::offset
                               ? current + amount
                               : rounded_to_short_decimals(current * amount);
    std::string out;
    out.reserve(line.size() + 16);
    out.append(words.substr(0, run_begin));
    append_general(out, updated);
    out.append(words.substr(run_begin + run.size()));
    out.append(comment);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Rotation

struct Point {
    double x = 0.0;
    double y = 0.0;
};

// Through the polar form with the rounded degree factor. Against the exact rotation matrix the
// factor's error grows with radius and angle, about 3e-10 of the radius per full turn, so it
// reaches the fourth decimal only near the 200000 limit.
Point rotate_point(Point p, double angle) {
    if (p.x == 0 && p.y == 0) return {};  // The origin stays, whatever its angle.
    const double r = std::sqrt(p.x * p.x + p.y * p.y);
    const double dx = p.x == 0 ? kZeroLeg : std::fabs(p.x);
    const double dy = p.y == 0 ? kZeroLeg : std::fabs(p.y);
    const double a = std::atan(dy / dx) * kDegreesPerRadian;
    // The polar angle, 0 <= theta < 360 from +X towards +Y.
    double theta = a;
    if (p.x < 0) {
        theta = p.y >= 0 ? 180.0 - a : 180.0 + a;
    } else if (p.y < 0) {
        theta = 360.0 - a;
    }
    const double radians = (theta + angle) / kDegreesPerRadian;
    return {r * std::cos(radians), r * std::sin(radians)};
}

bool beyond_rotation_limit(Point p) {
    return std::fabs(p.x) > kRotationLimit || std::fabs(p.y) > kRotationLimit;
}

struct AxisWord {
    char letter;
    std::size_t at = npos;  // Its first occurrence in the words.
    double value = 0.0;     // 0 when the word is missing.
};

}  // namespace

// ---------------------------------------------------------------------------------------------

std::string value_chars(std::string_view line, std::size_t start) {
    return std::string(value_run(line, start));
}

std::string get_comment_s(std::string_view line) {
    return std::string(find_comment(line).in(line));
}

std::string strip_comment_s(std::string_view line) {
    const CommentSpan span = find_comment(line);
    if (span.empty()) return std::string(line);
    return join(line.substr(0, span.begin), line.substr(span.end));
}

std::string strip_spaces_s(std::string_view line) {
    if (line.empty()) return {};
    std::string storage;
    std::string_view comment;
    const std::string_view words = set_comment_aside(line, storage, comment);
    std::string out;
    out.reserve(line.size());
    for (char c : words) {
        if (c != ' ') out.push_back(c);
    }
    out.append(comment);
    return out;
}

std::string add_spaces_s(std::string_view line) {
    if (line.empty()) return {};
    std::string storage;
    std::string_view comment;
    const std::string_view words = set_comment_aside(line, storage, comment);
    std::string out;
    out.reserve(2 * words.size() + comment.size());
    // One pass doing both steps: a space goes in before a letter whose neighbour is not a space,
    // and a space is dropped when the output already ends with one.
    for (std::size_t i = 0; i < words.size(); ++i) {
        const char c = words[i];
        if (i > 0 && is_upper_letter(c) && words[i - 1] != ' ') out.push_back(' ');
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out.push_back(c);
    }
    out.append(comment);
    return out;
}

std::string front_s(std::string_view s, std::string_view line) {
    return join(s, line);
}

std::string rear_s(std::string_view s, std::string_view line) {
    return join(line, s);
}

double get_value_s(std::string_view address, std::string_view line) {
    if (address.empty()) return kValueNotFound;
    const std::string upper = to_upper_ascii(address);
    if (line.find('(') == npos) return value_ignoring_spaces(upper, line);
    const std::string words = strip_comment_s(line);
    if (words.empty()) return kValueNotFound;
    if (words.find('(') == npos) return value_ignoring_spaces(upper, words);
    // Still a '(' (a second comment, or a ')' before the first '('): taking the spaces out sets
    // that comment aside too, so it moves to the end before the search.
    const std::string text = strip_spaces_s(words);
    const std::size_t at = find_linear(text, upper);
    if (at == npos) return kValueNotFound;
    const std::string_view run = value_run(text, at + upper.size());
    return run.empty() ? kValueNotFound : run_value(run);
}

bool has_address_s(std::string_view address, std::string_view line) {
    // An empty address names no word, so it is never there.
    if (address.empty()) return false;
    const std::string upper = to_upper_ascii(address);
    const CommentSpan span = find_comment(line);
    if (span.empty()) return find_linear(line, upper) != npos;
    return find_linear(strip_comment_s(line), upper) != npos;
}

std::string remove_s(std::string_view address, std::string_view line) {
    if (address.empty()) return std::string(line);
    std::string storage;
    std::string_view comment;
    const std::string_view words = set_comment_aside(line, storage, comment);
    if (address == "(") return std::string(words);
    const std::size_t at = find_linear(words, address);
    if (at == npos) return std::string(line);
    std::string_view before = words.substr(0, at);
    if (!before.empty() && before.back() == ' ') before.remove_suffix(1);
    const std::string_view after = words.substr(at + 1 + value_run(words, at + 1).size());
    std::string out;
    out.reserve(before.size() + after.size() + comment.size());
    out.append(before).append(after).append(comment);
    const auto first = std::find_if_not(out.begin(), out.end(), is_space_or_control);
    const auto last = std::find_if_not(out.rbegin(), out.rend(), is_space_or_control).base();
    if (first >= last) return {};
    out.erase(last, out.end());
    out.erase(out.begin(), first);
    return out;
}

std::string replace_value_s(std::string_view address, double value, std::string_view line) {
    const std::size_t at = address.empty() ? npos : find_linear(line, address);
    if (at == npos) return std::string(line);
    const std::size_t run_begin = at + 1;
    const std::size_t run_end = run_begin + value_run(line, run_begin).size();
    std::string out;
    out.reserve(line.size() + 16);
    out.append(line.substr(0, run_begin));
    append_short_fixed(out, value);
    out.append(line.substr(run_end));
    return out;
}

std::string change_v_s(std::string_view address, double old_value, double new_value, int num_format,
                       std::string_view line) {
    int decimals = -1;  // The general form with point.
    int mode = num_format;
    if (num_format >= 900) {
        decimals = 0;
        mode = num_format - 900;
    } else if (num_format >= 400) {
        decimals = 4;
        mode = num_format - 400;
    } else if (num_format >= 100) {
        decimals = num_format / 100;
        mode = num_format % 100;
    }
    const bool whole_line = mode == 4;

    std::string storage;
    std::string_view comment;
    const std::string_view words = whole_line ? line : set_comment_aside(line, storage, comment);
    const auto unchanged = [&] { return join(words, comment); };

    // An empty address counts as missing, like a word the line does not have.
    const std::size_t at = address.empty() ? npos : find_linear(words, address);
    if (at == npos || (!whole_line && words.find('(') != npos)) return unchanged();
    const std::size_t run_begin = at + address.size();
    const std::string_view run = value_run(words, run_begin);
    const double current = run_value(run);

    double written = new_value;
    switch (mode) {
        case 0:
            if (current != old_value) return unchanged();
            break;
        case 1:
        case 4:
            break;
        case 2:
            if (!(current < old_value)) return unchanged();
            break;
        case 3:
            if (!(current > old_value)) return unchanged();
            break;
        case 5:
            written = current;
            break;
        default:
            return unchanged();
    }

    std::string out;
    out.reserve(line.size() + 16);
    out.append(words.substr(0, run_begin));
    if (decimals < 0) {
        append_general(out, written);
    } else {
        out.append(implied_decimal_form(written, decimals));
    }
    out.append(words.substr(run_begin + run.size()));
    out.append(comment);
    return out;
}

std::string offset_s(std::string_view address, double value, std::string_view line) {
    return adjust_plain_value(address, value, line, Adjustment::offset);
}

std::string scale_s(std::string_view address, double value, std::string_view line) {
    return adjust_plain_value(address, value, line, Adjustment::scale);
}

std::string rotate_s(double angle, std::string_view line) {
    if (line.empty()) return {};
    std::string storage;
    std::string_view comment;
    const std::string_view words = set_comment_aside(line, storage, comment);
    if (words.find('(') != npos) return std::string(line);

    std::array<AxisWord, 4> axes{{{'X'}, {'Y'}, {'I'}, {'J'}}};
    bool any = false;
    for (AxisWord& axis : axes) {
        axis.at = words.find(axis.letter);
        if (axis.at == npos) continue;
        any = true;
        // What get_value_s reads: the words hold no '(', so that is the spaces-free lookup. A
        // word with an empty value run reads as kValueNotFound and is rotated as that number.
        axis.value = value_ignoring_spaces(std::string_view(&axis.letter, 1), words);
    }
    if (!any) return std::string(line);
    AxisWord& x = axes[0];
    AxisWord& y = axes[1];
    AxisWord& i = axes[2];
    AxisWord& j = axes[3];

    Point position{x.value, y.value};
    Point centre{i.value, j.value};
    if (beyond_rotation_limit(position) || beyond_rotation_limit(centre)) {
        return std::string(line);
    }
    if (angle != 0) {
        position = rotate_point(position, angle);
        centre = rotate_point(centre, angle);
    }
    x.value = position.x;
    y.value = position.y;
    i.value = centre.x;
    j.value = centre.y;

    // The words are rewritten in one pass, in the order they stand. Replacing them one after the
    // other would give the same line: a value run holds no letter, so the words never overlap
    // and a rewritten value never creates or hides a letter.
    std::array<const AxisWord*, 4> present{};
    std::size_t present_count = 0;
    for (const AxisWord& axis : axes) {
        if (axis.at != npos) present[present_count++] = &axis;
    }
    for (std::size_t k = 1; k < present_count; ++k) {
        for (std::size_t m = k; m > 0 && present[m - 1]->at > present[m]->at; --m)
            std::swap(present[m - 1], present[m]);
    }

    std::string out;
    out.reserve(words.size() + 48 + comment.size());
    std::size_t copied = 0;
    for (std::size_t k = 0; k < present_count; ++k) {
        const std::size_t run_begin = present[k]->at + 1;
        out.append(words.substr(copied, run_begin - copied));
        append_short_fixed(out, present[k]->value);
        copied = run_begin + value_run(words, run_begin).size();
    }
    out.append(words.substr(copied));
    // A missing X or Y is added, so the rotated position is complete; I and J never are.
    if (x.at == npos) {
        out.push_back('X');
        append_short_fixed(out, x.value);
    }
    if (y.at == npos) {
        out.push_back('Y');
        append_short_fixed(out, y.value);
    }
    out.append(comment);
    return out;
}

std::string format_number(double value) {
    std::string out;
    append_short_fixed(out, value);
    return out;
}

std::string general_form_with_point(double value) {
    std::string out;
    append_general(out, value);
    return out;
}

std::string implied_decimal_form(double value, int decimals) {
    std::string out;
    if (append_non_finite(out, value)) return out;
    decimals = std::clamp(decimals, 0, kMaxImpliedDecimals);
    Decimal d = to_decimal(value);
    round_to_decimals(d, decimals);
    // The padded, pointed text with its point and padding taken out again is just the digits.
    append_fixed(out, d, decimals, false);
    return out;
}

void apply_to_selected_lines(EditorText& editor,
                             const std::function<std::string(const std::string&)>& transform) {
    const int count = editor.line_count();
    if (count == 0) throw std::out_of_range("line index 1 out of bounds: the editor has no lines");
    int first = editor.caret().line;
    int last = first;
    if (editor.selection_length() > 0) {
        const int start = editor.selection_start();
        first = editor.position_of(start).line;
        last = editor.position_of(start + editor.selection_length()).line;
    }
    // A selection to the very end reports the place after the last line end, "line count + 1".
    first = std::clamp(first, 1, count);
    last = std::clamp(last, first, count);
    for (int n = first; n <= last; ++n)
        editor.replace_line(n, transform(editor.line(n)));
    if (first != last) {
        const int start = editor.offset_of({first, 0});
        const int end = editor.offset_of({last, utf16_length(editor.line(last))});
        editor.select(start, end - start);
    }
}

std::string caret_line_text(const EditorText& editor) {
    if (editor.line_count() == 0) return {};
    return editor.line(editor.caret().line);
}

}  // namespace perfora
