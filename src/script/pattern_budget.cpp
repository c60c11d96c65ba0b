#include "script/pattern_budget.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace perfora {
namespace {

constexpr char kEscape = '%';

// The characters of one class, as the matcher reads it.
using CharSet = std::array<bool, 256>;

// %a, %d, ... as the matcher reads them (the same <cctype> functions); an upper-case letter is
// the complement; any other character after '%' stands for itself.
bool in_escape_class(unsigned char c, unsigned char cl) {
    bool in = false;
    switch (std::tolower(cl)) {
        case 'a': in = std::isalpha(c); break;
        case 'c': in = std::iscntrl(c); break;
        case 'd': in = std::isdigit(c); break;
        case 'g': in = std::isgraph(c); break;
        case 'l': in = std::islower(c); break;
        case 'p': in = std::ispunct(c); break;
        case 's': in = std::isspace(c); break;
        case 'u': in = std::isupper(c); break;
        case 'w': in = std::isalnum(c); break;
        case 'x': in = std::isxdigit(c); break;
        default: return cl == c;
    }
    return std::isupper(cl) ? !in : in;
}

// One item of a pattern that matches a single character.
struct SingleClass {
    std::size_t end = 0;  // just past the class in the pattern
    CharSet chars{};
    bool malformed = false;
};

SingleClass read_class(std::string_view p, std::size_t at) {
    SingleClass result;
    auto& chars = result.chars;
    const auto add_escape = [&chars](unsigned char cl) {
        for (int c = 0; c < 256; ++c) {
            if (in_escape_class(static_cast<unsigned char>(c), cl)) chars[c] = true;
        }
    };
    const auto byte = [&p](std::size_t i) { return static_cast<unsigned char>(p[i]); };
    if (p[at] == kEscape) {
        if (at + 1 >= p.size()) return {p.size(), {}, true};
        add_escape(byte(at + 1));
        result.end = at + 2;
        return result;
    }
    if (p[at] == '.') {
        chars.fill(true);
        result.end = at + 1;
        return result;
    }
    if (p[at] != '[') {
        chars[byte(at)] = true;
        result.end = at + 1;
        return result;
    }
    std::size_t i = at + 1;
    const bool negated = i < p.size() && p[i] == '^';
    if (negated) ++i;
    const std::size_t first = i;
    for (; i < p.size() && (p[i] != ']' || i == first); ++i) {
        if (p[i] == kEscape) {
            if (++i >= p.size()) break;
            add_escape(byte(i));
        } else if (i + 2 < p.size() && p[i + 1] == '-' && p[i + 2] != ']') {
            for (int c = byte(i); c <= byte(i + 2); ++c)
                chars[c] = true;
            i += 2;
        } else {
            chars[byte(i)] = true;
        }
    }
    if (i >= p.size()) return {p.size(), {}, true};
    if (negated) {
        for (bool& in : chars)
            in = !in;
    }
    result.end = i + 1;
    return result;
}

// The longest run of the subject's characters in the class, and how many it holds.
struct ClassCounts {
    double longest_run = 0;
    double count = 0;
};

ClassCounts count_class(std::string_view subject, const CharSet& chars) {
    ClassCounts counts;
    double run = 0;
    for (const char c : subject) {
        if (chars[static_cast<unsigned char>(c)]) {
            ++counts.count;
            counts.longest_run = std::max(counts.longest_run, ++run);
        } else {
            run = 0;
        }
    }
    return counts;
}

// The bound for one place the matcher starts from. With `exact` false every run and count is
// taken as the whole subject, which costs no look at it.
double steps_from_one_place(std::string_view subject, std::string_view p, bool exact) {
    const double n = static_cast<double>(subject.size());
    double ways = 1;         // ways the items so far can have matched
    double before_run = 1;   // the ways before the latest repetition
    bool after_run = false;  // whether a single class would follow a repetition
    double steps = 0;
    std::size_t i = 0;
    while (i < p.size()) {
        const char c = p[i];
        if (c == '(' || c == ')') {
            steps += ways;
            i += (c == '(' && i + 1 < p.size() && p[i + 1] == ')') ? 2 : 1;
            continue;
        }
        if (c == '$' && i + 1 == p.size()) {
            steps += ways;
            break;
        }
        if (c == kEscape && i + 1 < p.size() && (p[i + 1] == 'b' || std::isdigit(
                                                                  static_cast<unsigned char>(p[i + 1])))) {
            // A balanced run or a back reference: a scan, one way.
            steps += ways * (n + 1);
            i += p[i + 1] == 'b' ? 4 : 2;
            after_run = false;
            continue;
        }
        if (c == kEscape && i + 1 < p.size() && p[i + 1] == 'f') {
            if (i + 2 >= p.size() || p[i + 2] != '[') break;  // malformed: the matcher says so
            const SingleClass set = read_class(p, i + 2);
            if (set.malformed) break;
            steps += ways;
            i = set.end;
            continue;
        }
        const SingleClass item = read_class(p, i);
        if (item.malformed) break;  // the matcher raises its error when it gets there
        i = item.end;
        const char quantifier = i < p.size() ? p[i] : '\0';
        const ClassCounts counts = exact ? count_class(subject, item.chars) : ClassCounts{n, n};
        if (quantifier == '*' || quantifier == '+' || quantifier == '-') {
            ++i;
            // Expanding the repetition looks at the run once, for every way so far.
            steps += ways * (counts.longest_run + 1);
            before_run = ways;
            ways *= counts.longest_run + 1;
            after_run = true;
        } else if (quantifier == '?') {
            ++i;
            steps += ways;
            before_run = ways;
            ways *= 2;
            after_run = true;
        } else {
            steps += ways;
            // Of the ways a repetition left, those that go on end at a character of this class.
            if (after_run) ways = std::min(ways, before_run * counts.count);
            after_run = false;
        }
    }
    return steps + ways;
}

}  // namespace

double pattern_steps(std::string_view subject, std::string_view pattern, bool anchorable,
                     bool plain) {
    const double places = static_cast<double>(subject.size()) + 1;
    if (plain) return places * (static_cast<double>(pattern.size()) + 1);
    const bool anchored = anchorable && !pattern.empty() && pattern.front() == '^';
    if (anchored) pattern.remove_prefix(1);
    const double starts = anchored ? 1 : places;
    const double quick = starts * steps_from_one_place(subject, pattern, false);
    if (quick <= PatternBudget::kSteps) return quick;
    return starts * steps_from_one_place(subject, pattern, true);
}

}  // namespace perfora
