#include "config/expression_evaluator.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <system_error>

namespace perfora {

namespace {

// Degrees per radian, deliberately this rounded figure rather than 180/pi: established results
// depend on it in their last digits.
constexpr double kDegreesPerRadian = 57.2957795131;

// e^88 is about the largest single-precision float; exp() and '^' stay inside that range.
constexpr double kExpLimit = 88.0;
constexpr double kIntegerLimit = 1e9;
constexpr double kSquareLimit = 1e18;

// The start entry plus one entry per grammar symbol on the stack. Seventeen bracket pairs around
// a number fit; eighteen do not.
constexpr std::size_t kStackCapacity = 20;

// ---------------------------------------------------------------------------------------------
// Tokens

enum class Terminal : std::uint8_t {
    plus,
    minus,
    times,
    divide,
    power,
    colon,  // A token of its own, though no rule takes it.
    open,
    close,
    number,
    function,
    end,
    bad,
};
constexpr std::size_t kTerminalCount = 12;

enum class MathFunction : std::uint8_t {
    none,
    abs,
    atan,
    tan,
    cotan,
    cos,
    exp,
    ln,
    round,
    sin,
    sqrt,
    sqr,
    trunc,
};

struct FunctionName {
    std::string_view name;
    MathFunction function;
};

// Tried in this order and the first prefix wins, so SQRT must come before SQR.
constexpr std::array<FunctionName, 12> kFunctionNames{{
    {"ABS", MathFunction::abs},
    {"ATAN", MathFunction::atan},
    {"TAN", MathFunction::tan},
    {"COTAN", MathFunction::cotan},
    {"COS", MathFunction::cos},
    {"EXP", MathFunction::exp},
    {"LN", MathFunction::ln},
    {"ROUND", MathFunction::round},
    {"SIN", MathFunction::sin},
    {"SQRT", MathFunction::sqrt},
    {"SQR", MathFunction::sqr},
    {"TRUNC", MathFunction::trunc},
}};

struct Token {
    Terminal terminal = Terminal::end;
    double value = 0.0;
    MathFunction function = MathFunction::none;
};

constexpr bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Walks the text as if every space had been removed from it first. Removing them in place would
// need a copy of the text; skipping them on the fly gives the same token stream ("1 2" is 12,
// "S IN(30)" is SIN(30)) without one.
class SpaceFreeCursor {
  public:
    explicit SpaceFreeCursor(std::string_view text) : text_(text) { skip_spaces(); }

    bool at_end() const { return pos_ >= text_.size(); }
    // '\0' past the end, which no caller mistakes for a digit, letter or operator.
    char peek() const { return at_end() ? '\0' : text_[pos_]; }
    void advance() {
        ++pos_;
        skip_spaces();
    }

    bool starts_with(std::string_view word) const {
        SpaceFreeCursor probe = *this;
        for (char c : word) {
            if (probe.peek() != c) return false;
            probe.advance();
        }
        return true;
    }

    void skip(std::size_t characters) {
        for (std::size_t i = 0; i < characters; ++i)
            advance();
    }

  private:
    void skip_spaces() {
        while (pos_ < text_.size() && text_[pos_] == ' ')
            ++pos_;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

class Lexer {
  public:
    Lexer(std::string_view text, bool& math_error) : cursor_(text), math_error_(math_error) {}

    bool empty() const { return cursor_.at_end(); }

    Token next() {
        if (cursor_.at_end()) return {Terminal::end};
        const char c = cursor_.peek();
        if (is_digit(c) || c == '.') return read_number();
        if (is_letter(c)) return read_function();
        cursor_.advance();
        switch (c) {
            case '+':
                return {Terminal::plus};
            case '-':
                return {Terminal::minus};
            case '*':
                return {Terminal::times};
            case '/':
                return {Terminal::divide};
            case '^':
                return {Terminal::power};
            case ':':
                return {Terminal::colon};
            case '(':
                return {Terminal::open};
            case ')':
                return {Terminal::close};
            default:
                return {Terminal::bad};
        }
    }

  private:
    // Collects generously (any number of points, a dangling 'E') and lets the conversion judge:
    // "1.2.3" is one malformed number, a math error, rather than "1.2" followed by ".3".
    Token read_number() {
        text_.clear();
        bool complete = true;
        auto collect = [&](char ch) {
            if (!complete) return;
            try {
                text_.push_back(ch);
            } catch (const std::bad_alloc&) {
                complete = false;  // A number too long to hold is a number that cannot be read.
            }
        };
        if (cursor_.peek() == '.') collect('0');
        while (is_digit(cursor_.peek()) || cursor_.peek() == '.') {
            collect(cursor_.peek());
            cursor_.advance();
        }
        if (cursor_.peek() == 'E') {
            collect('E');
            cursor_.advance();
            if (cursor_.peek() == '+' || cursor_.peek() == '-') {
                collect(cursor_.peek());
                cursor_.advance();
            }
            for (int digits = 0; digits < 3 && is_digit(cursor_.peek()); ++digits) {
                collect(cursor_.peek());
                cursor_.advance();
            }
        }

        // from_chars rather than strtod: the point is '.' whatever the process locale says.
        double value = 0.0;
        const char* first = text_.data();
        const char* last = first + text_.size();
        const auto [stop, error] = std::from_chars(first, last, value);
        if (!complete || error != std::errc{} || stop != last || !std::isfinite(value)) {
            math_error_ = true;
            value = 0.0;
        }
        return {Terminal::number, value};
    }

    Token read_function() {
        for (const FunctionName& entry : kFunctionNames) {
            if (cursor_.starts_with(entry.name)) {
                cursor_.skip(entry.name.size());
                return {Terminal::function, 0.0, entry.function};
            }
        }
        // An unknown word, a lower-case name or a variable: nothing the grammar can take.
        return {Terminal::bad};
    }

    SpaceFreeCursor cursor_;
    bool& math_error_;
    std::string text_;  // The current number's text; short numbers stay in the small buffer.
};

// ---------------------------------------------------------------------------------------------
// Grammar and SLR(1) tables
//
// Rules (0 is the augmented start):
//    0  S        -> expression
//    1  expression -> expression '+' term
//    2  expression -> expression '-' term
//    3  expression -> term
//    4  term     -> term '*' power
//    5  term     -> term '/' power
//    6  term     -> power
//    7  power    -> signed '^' power
//    8  power    -> signed
//    9  signed   -> '-' primary
//   10  signed   -> primary
//   11  primary  -> number
//   12  primary  -> '(' expression ')'
//   13  primary  -> function '(' expression ')'
//
// FOLLOW(expression)     = { + - ) end }
// FOLLOW(term), (power)  = { + - * / ) end }
// FOLLOW(signed), (primary) = { + - * / ^ ) end }
// Power's "signed . '^' power" against "signed ." is resolved by '^' not being in FOLLOW(power),
// which is what makes '^' group to the right; the grammar is SLR(1) without conflicts.
//
// The LR(0) item sets (the kernel items; closures left out):
//    0  S -> . expression
//    1  S -> expression .            expression -> expression . '+' term | expression . '-' term
//    2  expression -> term .         term -> term . '*' power | term . '/' power
//    3  term -> power .
//    4  power -> signed . '^' power  power -> signed .
//    5  signed -> '-' . primary
//    6  signed -> primary .
//    7  primary -> number .
//    8  primary -> '(' . expression ')'
//    9  primary -> function . '(' expression ')'
//   10  expression -> expression '+' . term
//   11  expression -> expression '-' . term
//   12  term -> term '*' . power
//   13  term -> term '/' . power
//   14  power -> signed '^' . power
//   15  signed -> '-' primary .
//   16  primary -> '(' expression . ')'     expression -> expression . '+' term | . '-' term
//   17  primary -> function '(' . expression ')'
//   18  expression -> expression '+' term .  term -> term . '*' power | term . '/' power
//   19  expression -> expression '-' term .  term -> term . '*' power | term . '/' power
//   20  term -> term '*' power .
//   21  term -> term '/' power .
//   22  power -> signed '^' power .
//   23  primary -> '(' expression ')' .
//   24  primary -> function '(' expression . ')'  expression -> expression . '+' term | . '-' term
//   25  primary -> function '(' expression ')' .

enum class NonTerminal : std::uint8_t { expression, term, power, signed_primary, primary };
constexpr std::size_t kNonTerminalCount = 5;
constexpr std::size_t kStateCount = 26;

struct Rule {
    NonTerminal left;
    std::uint8_t length;
};

constexpr std::array<Rule, 14> kRules{{
    {NonTerminal::expression, 1},      // 0 (accepted, never reduced)
    {NonTerminal::expression, 3},      // 1
    {NonTerminal::expression, 3},      // 2
    {NonTerminal::expression, 1},      // 3
    {NonTerminal::term, 3},            // 4
    {NonTerminal::term, 3},            // 5
    {NonTerminal::term, 1},            // 6
    {NonTerminal::power, 3},           // 7
    {NonTerminal::power, 1},           // 8
    {NonTerminal::signed_primary, 2},  // 9
    {NonTerminal::signed_primary, 1},  // 10
    {NonTerminal::primary, 1},         // 11
    {NonTerminal::primary, 3},         // 12
    {NonTerminal::primary, 4},         // 13
}};

enum class ActionKind : std::uint8_t { error, shift, reduce, accept };

struct Action {
    ActionKind kind = ActionKind::error;
    std::uint8_t target = 0;  // The state to shift to, or the rule to reduce by.
};

constexpr Action s(std::uint8_t state) {
    return {ActionKind::shift, state};
}
constexpr Action r(std::uint8_t rule) {
    return {ActionKind::reduce, rule};
}
constexpr Action acc{ActionKind::accept, 0};
constexpr Action err{};

// Columns: + - * / ^ : ( ) number function end bad
using ActionRow = std::array<Action, kTerminalCount>;
constexpr std::array<ActionRow, kStateCount> kActions{{
    /*  0 */ {err, s(5), err, err, err, err, s(8), err, s(7), s(9), err, err},
    /*  1 */ {s(10), s(11), err, err, err, err, err, err, err, err, acc, err},
    /*  2 */ {r(3), r(3), s(12), s(13), err, err, err, r(3), err, err, r(3), err},
    /*  3 */ {r(6), r(6), r(6), r(6), err, err, err, r(6), err, err, r(6), err},
    /*  4 */ {r(8), r(8), r(8), r(8), s(14), err, err, r(8), err, err, r(8), err},
    /*  5 */ {err, err, err, err, err, err, s(8), err, s(7), s(9), err, err},
    /*  6 */ {r(10), r(10), r(10), r(10), r(10), err, err, r(10), err, err, r(10), err},
    /*  7 */ {r(11), r(11), r(11), r(11), r(11), err, err, r(11), err, err, r(11), err},
    /*  8 */ {err, s(5), err, err, err, err, s(8), err, s(7), s(9), err, err},
    /*  9 */ {err, err, err, err, err, err, s(17), err, err, err, err, err},
    /* 10 */ {err, s(5), err, err, err, err, s(8), err, s(7), s(9), err, err},
    /* 11 */ {err, s(5), err, err, err, err, s(8), err, s(7), s(9), err, err},
    /* 12 */ {err, s(5), err, err, err, err, s(8), err, s(7), s(9), err, err},
    /* 13 */ {err, s(5), err, err, err, err, s(8), err, s(7), s(9), err, err},
    /* 14 */ {err, s(5), err, err, err, err, s(8), err, s(7), s(9), err, err},
    /* 15 */ {r(9), r(9), r(9), r(9), r(9), err, err, r(9), err, err, r(9), err},
    /* 16 */ {s(10), s(11), err, err, err, err, err, s(23), err, err, err, err},
    /* 17 */ {err, s(5), err, err, err, err, s(8), err, s(7), s(9), err, err},
    /* 18 */ {r(1), r(1), s(12), s(13), err, err, err, r(1), err, err, r(1), err},
    /* 19 */ {r(2), r(2), s(12), s(13), err, err, err, r(2), err, err, r(2), err},
    /* 20 */ {r(4), r(4), r(4), r(4), err, err, err, r(4), err, err, r(4), err},
    /* 21 */ {r(5), r(5), r(5), r(5), err, err, err, r(5), err, err, r(5), err},
    /* 22 */ {r(7), r(7), r(7), r(7), err, err, err, r(7), err, err, r(7), err},
    /* 23 */ {r(12), r(12), r(12), r(12), r(12), err, err, r(12), err, err, r(12), err},
    /* 24 */ {s(10), s(11), err, err, err, err, err, s(25), err, err, err, err},
    /* 25 */ {r(13), r(13), r(13), r(13), r(13), err, err, r(13), err, err, r(13), err},
}};

// Columns: expression term power signed primary. 0 marks "no transition" (state 0 is never a
// GOTO target); a reduction only ever lands on a filled cell.
using GotoRow = std::array<std::uint8_t, kNonTerminalCount>;
constexpr std::array<GotoRow, kStateCount> kGotos{{
    /*  0 */ {1, 2, 3, 4, 6},
    /*  1 */ {},
    /*  2 */ {},
    /*  3 */ {},
    /*  4 */ {},
    /*  5 */ {0, 0, 0, 0, 15},
    /*  6 */ {},
    /*  7 */ {},
    /*  8 */ {16, 2, 3, 4, 6},
    /*  9 */ {},
    /* 10 */ {0, 18, 3, 4, 6},
    /* 11 */ {0, 19, 3, 4, 6},
    /* 12 */ {0, 0, 20, 4, 6},
    /* 13 */ {0, 0, 21, 4, 6},
    /* 14 */ {0, 0, 22, 4, 6},
    /* 15 */ {},
    /* 16 */ {},
    /* 17 */ {24, 2, 3, 4, 6},
    /* 18 */ {},
    /* 19 */ {},
    /* 20 */ {},
    /* 21 */ {},
    /* 22 */ {},
    /* 23 */ {},
    /* 24 */ {},
    /* 25 */ {},
}};

// ---------------------------------------------------------------------------------------------
// Semantics. Each returns false for a math error; the caller then carries 0 on.

bool apply_function(MathFunction function, double x, double& result) {
    switch (function) {
        case MathFunction::abs:
            result = std::fabs(x);
            return true;
        case MathFunction::atan:
            result = std::atan(x) * kDegreesPerRadian;
            return true;
        case MathFunction::tan:
            result = std::tan(x / kDegreesPerRadian);
            return true;
        case MathFunction::cotan:
            result = 1.0 / std::tan(x / kDegreesPerRadian);
            return true;
        case MathFunction::cos:
            result = std::cos(x / kDegreesPerRadian);
            return true;
        case MathFunction::sin:
            result = std::sin(x / kDegreesPerRadian);
            return true;
        case MathFunction::exp:
            if (x < -kExpLimit || x > kExpLimit) return false;
            result = std::exp(x);
            return true;
        case MathFunction::ln:
            if (x <= 0.0) return false;
            result = std::log(x);
            return true;
        case MathFunction::round: {
            if (x < -kIntegerLimit || x > kIntegerLimit) return false;
            // Ties go to the even neighbour. Done by hand rather than with nearbyint so that a
            // caller who changed the floating-point rounding mode still gets the same answer.
            const double below = std::floor(x);
            const double fraction = x - below;  // Exact for |x| <= 1e9.
            const bool below_is_even = std::fmod(below, 2.0) == 0.0;
            if (fraction > 0.5 || (fraction == 0.5 && !below_is_even)) {
                result = below + 1.0;
            } else {
                result = below;
            }
            return true;
        }
        case MathFunction::sqrt:
            if (x < 0.0) return false;
            result = std::sqrt(x);
            return true;
        case MathFunction::sqr:
            if (x < -kSquareLimit || x > kSquareLimit) return false;
            result = x * x;
            return true;
        case MathFunction::trunc:
            if (x < -kIntegerLimit || x > kIntegerLimit) return false;
            result = std::trunc(x);
            return true;
        case MathFunction::none:
            break;
    }
    return false;
}

// Through exp and ln, as the controls compute it: a positive base only, and the same exp range.
bool raise(double base, double exponent, double& result) {
    if (base <= 0.0) return false;
    const double logarithm = std::log(base) * exponent;
    if (logarithm < -kExpLimit || logarithm > kExpLimit) return false;
    result = std::exp(logarithm);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The parser

struct StackEntry {
    std::uint8_t state = 0;
    double value = 0.0;
    MathFunction function = MathFunction::none;
};

class Parser {
  public:
    explicit Parser(std::string_view text) : lexer_(text, math_error_) {}

    ExpressionResult run() {
        if (lexer_.empty()) return {0.0, kExpressionEmpty};
        push({0});
        Token lookahead = lexer_.next();
        bool accepted = false;
        while (!accepted && !syntax_error_) {
            const Action action =
                kActions[top().state][static_cast<std::size_t>(lookahead.terminal)];
            switch (action.kind) {
                case ActionKind::shift:
                    push({action.target, lookahead.value, lookahead.function});
                    lookahead = lexer_.next();
                    break;
                case ActionKind::reduce:
                    reduce(action.target);
                    break;
                case ActionKind::accept:
                    accepted = true;
                    break;
                case ActionKind::error:
                    syntax_error_ = true;
                    break;
            }
        }
        if (syntax_error_) return {0.0, kExpressionSyntaxError};
        if (math_error_) return {0.0, kExpressionMathError};
        return {top().value, kExpressionOk};
    }

  private:
    const StackEntry& top() const { return stack_[depth_ - 1]; }

    void push(StackEntry entry) {
        if (depth_ == kStackCapacity) {
            syntax_error_ = true;
            return;
        }
        stack_[depth_++] = entry;
    }

    void reduce(std::uint8_t rule_number) {
        const Rule& rule = kRules[rule_number];
        // The rule's symbols, leftmost first.
        const StackEntry* symbols = &stack_[depth_ - rule.length];
        double value = 0.0;
        bool ok = true;
        switch (rule_number) {
            case 1:
                value = symbols[0].value + symbols[2].value;
                break;
            case 2:
                value = symbols[0].value - symbols[2].value;
                break;
            case 4:
                value = symbols[0].value * symbols[2].value;
                break;
            case 5:
                ok = symbols[2].value != 0.0;
                if (ok) value = symbols[0].value / symbols[2].value;
                break;
            case 7:
                ok = raise(symbols[0].value, symbols[2].value, value);
                break;
            case 9:
                value = -symbols[1].value;
                break;
            case 12:
                value = symbols[1].value;
                break;
            case 13:
                ok = apply_function(symbols[0].function, symbols[2].value, value);
                break;
            default:
                value = symbols[0].value;
                break;  // The single-symbol rules pass it up.
        }
        // An infinity or NaN (an overflowing product, COTAN(0)) is as much a fault as the checked
        // cases, and letting it travel on would hand the caller inf or NaN.
        if (!ok || !std::isfinite(value)) {
            math_error_ = true;
            value = 0.0;
        }
        depth_ -= rule.length;
        const std::uint8_t next = kGotos[top().state][static_cast<std::size_t>(rule.left)];
        push({next, value});
    }

    bool syntax_error_ = false;
    bool math_error_ = false;
    Lexer lexer_;
    std::array<StackEntry, kStackCapacity> stack_{};
    std::size_t depth_ = 0;
};

}  // namespace

ExpressionResult evaluate_expression(std::string_view text) noexcept {
    return Parser(text).run();
}

double evaluate_expression_value(std::string_view text) noexcept {
    return evaluate_expression(text).value;
}

}  // namespace perfora
