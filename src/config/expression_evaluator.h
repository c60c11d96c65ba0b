#pragma once

#include <string_view>

namespace perfora {

// The calculator behind numeric fields and script arithmetic: an NC value such as "10.5*2", a
// settings field such as "2+1", or a small formula with the trigonometric functions a machinist
// needs. Angles are in degrees.
//
// What is accepted: numbers ("12", "0.5", ".5", "2E3", "1.5E-2"; the exponent letter is an upper
// case 'E' with at most three digits), + - * / ^ and brackets, a unary minus in front of a number
// or a bracket, and the functions ABS ATAN TAN COTAN COS EXP LN ROUND SIN SQRT SQR TRUNC (upper
// case only) applied to a bracketed argument. Spaces are ignored anywhere, even inside a number.
// '^' binds tighter than '*' and groups to the right; the unary minus binds tighter still, so
// "-3^2" raises -3, which is an error because powers need a positive base.

// Status codes returned beside the value; callers depend on the numbers.
inline constexpr int kExpressionSyntaxError = 0;
inline constexpr int kExpressionOk = 1;
inline constexpr int kExpressionMathError = 5;
inline constexpr int kExpressionEmpty = 9;

struct ExpressionResult {
    double value = 0.0;
    int status = kExpressionEmpty;
};

// Evaluates the text. The value is 0 unless the status is kExpressionOk. A syntax error wins over
// a math error found earlier in the same text. Never throws, keeps no state between calls and
// may be called from several threads at once.
ExpressionResult evaluate_expression(std::string_view text) noexcept;

// The same evaluation for callers that only want a number: 0 on every failure.
double evaluate_expression_value(std::string_view text) noexcept;

}  // namespace perfora
