// The evaluator behind numeric fields and script arithmetic, fed any text: it answers with a
// status and never fails in another way.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "config/expression_evaluator.h"
#include "fuzz_check.h"

namespace {

using perfora::ExpressionResult;
using perfora::fuzz::check;
using perfora::fuzz::escaped;

bool same_value(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

bool same_result(const ExpressionResult& a, const ExpressionResult& b) {
    return a.status == b.status && same_value(a.value, b.value);
}

// Bytes that no token starts with: digits, the point, the operators, brackets and the upper-
// case letters of the function names are the only ones a valid expression can hold.
bool never_valid(char c) {
    if (c >= '0' && c <= '9') return false;
    if (c >= 'A' && c <= 'Z') return false;
    return std::strchr(".+-*/^() ", c) == nullptr || c == '\0';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ExpressionResult result = perfora::evaluate_expression(text);
    const std::string shown = escaped(text);

    check(result.status == perfora::kExpressionOk || result.status == perfora::kExpressionSyntaxError ||
              result.status == perfora::kExpressionMathError ||
              result.status == perfora::kExpressionEmpty,
          "the status is one of 1, 0, 5, 9", shown);
    if (result.status != perfora::kExpressionOk)
        check(result.value == 0.0, "a failed evaluation is 0", shown);

    std::string without_spaces;
    bool has_bad_byte = false;
    for (char c : text) {
        if (c != ' ') without_spaces.push_back(c);
        if (never_valid(c)) has_bad_byte = true;
    }
    check((result.status == perfora::kExpressionEmpty) == without_spaces.empty(),
          "empty means nothing but spaces", shown);
    if (has_bad_byte)
        check(result.status == perfora::kExpressionSyntaxError,
              "a byte no token takes is a syntax error", shown);

    // No state survives a call, spaces count nowhere, and the value-only form agrees.
    check(same_result(perfora::evaluate_expression(text), result), "the same text, the same answer",
          shown);
    check(same_result(perfora::evaluate_expression(without_spaces), result),
          "spaces are ignored anywhere", shown);
    const double value_only = perfora::evaluate_expression_value(text);
    check(same_value(value_only, result.status == perfora::kExpressionOk ? result.value : 0.0),
          "the value-only form gives the value, or 0", shown);
    return 0;
}
