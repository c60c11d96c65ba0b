#include "config/expression_evaluator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace perfora {
namespace {

constexpr int kSyntaxError = 0;
constexpr int kOk = 1;
constexpr int kMathError = 5;
constexpr int kEmpty = 9;
constexpr double kDegreesPerRadian = 57.2957795131;

struct ValueCase {
    std::string_view text;
    double expected;
};

// Powers and the functions go through exp, ln and the trigonometric library, so compare with a
// relative tolerance rather than exactly. It is tight enough to tell the rounded degree factor
// from 180/pi (they differ by about 3e-13 relative).
void expect_value(std::string_view text, double expected) {
    SCOPED_TRACE(std::string("text: \"") + std::string(text) + "\"");
    const ExpressionResult result = evaluate_expression(text);
    EXPECT_EQ(result.status, kOk);
    EXPECT_NEAR(result.value, expected, 1e-14 * std::max(1.0, std::fabs(expected)));
}

void expect_failure(std::string_view text, int status) {
    SCOPED_TRACE(std::string("text: \"") + std::string(text) + "\"");
    const ExpressionResult result = evaluate_expression(text);
    EXPECT_EQ(result.status, status);
    EXPECT_EQ(result.value, 0.0);
}

std::string nested_brackets(int pairs, std::string_view inner) {
    return std::string(pairs, '(') + std::string(inner) + std::string(pairs, ')');
}

TEST(ExpressionEvaluator, arithmeticFollowsPrecedenceAndAssociativity) {
    const ValueCase cases[] = {
        {"2+3*4", 14},
        {"(1+2)*3", 9},
        {"10.5*2", 21},
        {"10-4-3", 3},
        {"8/4/2", 1},
        {"2^3^2", 512},
        {"2*3^2", 18},
        {"2^-1", 0.5},
        {"3--2", 5},
        {"2*-3", -6},
        {"-(-3)", 3},
        {"4^0.5", 2},
        {"-2*3", -6},
        {"1-2*3+4", -1},
        // Right to left: 2^(2^-1).
        {"2^2^-1", 1.4142135623730951},
    };
    for (const ValueCase& c : cases)
        expect_value(c.text, c.expected);
}

TEST(ExpressionEvaluator, readsNumbersAndIgnoresSpaces) {
    const ValueCase cases[] = {
        {".5", 0.5},
        {"2E3", 2000},
        {"1.5E-2", 0.015},
        {"1E+3", 1000},
        {".5E1", 5},
        {"5.", 5},
        {".", 0},
        {"007", 7},
        {"1E123", 1e123},
        {"1 + 2", 3},
        {"  -  3", -3},
        // Spaces go first, so digits and names join up across them.
        {"1 2+3", 15},
        {"S QRT ( 16 )", 4},
    };
    for (const ValueCase& c : cases)
        expect_value(c.text, c.expected);
}

TEST(ExpressionEvaluator, functionsWorkInDegrees) {
    const ValueCase cases[] = {
        {"SIN(30)", std::sin(30 / kDegreesPerRadian)},
        {"COS(60)", std::cos(60 / kDegreesPerRadian)},
        {"TAN(30)", std::tan(30 / kDegreesPerRadian)},
        {"COTAN(30)", 1 / std::tan(30 / kDegreesPerRadian)},
        {"ATAN(1)", std::atan(1.0) * kDegreesPerRadian},
        {"ABS(-2.5)", 2.5},
        {"EXP(1)", std::exp(1.0)},
        {"LN(10)", std::log(10.0)},
        {"SQRT(16)", 4},  // SQRT must not be read as SQR followed by "T(16)".
        {"SQR(3)", 9},
        {"SQR(-1E18)", 1e36},
        {"TRUNC(-2.7)", -2},
        {"TRUNC(2.7)", 2},
        {"SQRT(SQR(3)+SQR(4))", 5},
        {"-ABS(-2)*2", -4},
    };
    for (const ValueCase& c : cases)
        expect_value(c.text, c.expected);
    EXPECT_NEAR(evaluate_expression("ATAN(1)").value, 45.0, 1e-9);
    EXPECT_NEAR(evaluate_expression("SIN(30)").value, 0.5, 1e-9);
}

TEST(ExpressionEvaluator, roundGoesToTheEvenNeighbourOnTies) {
    const ValueCase cases[] = {
        {"ROUND(2.5)", 2},   {"ROUND(3.5)", 4},    {"ROUND(-2.5)", -2},
        {"ROUND(-3.5)", -4}, {"ROUND(2.4999)", 2}, {"ROUND(-2.6)", -3},
        {"ROUND(0.5)", 0},   {"ROUND(1E9)", 1e9},  {"TRUNC(-1E9)", -1e9},
    };
    for (const ValueCase& c : cases)
        expect_value(c.text, c.expected);
}

TEST(ExpressionEvaluator, mathErrorsGiveStatusFiveAndZero) {
    const std::string_view cases[] = {
        "10/0",
        "SQRT(-1)",
        "LN(0)",
        "LN(-1)",
        "0^2",
        "-3^2",  // The unary minus belongs to the 3, and a negative base cannot be raised.
        "(-3)^2",
        "1.2.3",
        "2E",
        "2E+",
        "EXP(89)",
        "EXP(-89)",
        "2^127",    // ln 2 * 127 is just over 88.
        "0.5^127",  // ... and just under -88.
        "ROUND(1000000001)",
        "TRUNC(-1000000001)",
        "SQR(2E18)",
        "COTAN(0)",  // Infinite.
        "1E300*1E300",
        "1E308/1E-300",
        "1E309",
        "10/0+1",  // The parse goes on after the fault and still reports it.
        "1+SQRT(-1)*0",
    };
    for (std::string_view text : cases)
        expect_failure(text, kMathError);

    // Just inside the limits.
    expect_value("EXP(88)", std::exp(88.0));
    expect_value("2^126", std::exp(std::log(2.0) * 126));
}

TEST(ExpressionEvaluator, syntaxErrorsGiveStatusZeroAndZero) {
    const std::string_view cases[] = {
        "+3",     "--3",   "2*(3", "2(3)",   "(2)3",  "ABC", "SINX",     "sin(30)",
        "SIN30",  "SIN()", "2:3",  "1E1234", "(",     ")",   "2)",       "()",
        "2+",     "*2",    "2^",   "2e3",    "2\t+1", "2#",  "2 * SQRT", "3-+2",
        "1.2.3+",  // The syntax error wins over the malformed number read before it.
        "10/0)",
    };
    for (std::string_view text : cases)
        expect_failure(text, kSyntaxError);
}

TEST(ExpressionEvaluator, emptyTextIsReportedApart) {
    const std::string_view cases[] = {"", "   "};
    for (std::string_view text : cases)
        expect_failure(text, kEmpty);
}

TEST(ExpressionEvaluator, stackHoldsSeventeenBracketPairsButNotEighteen) {
    expect_value(nested_brackets(17, "7.5"), 7.5);
    expect_value(nested_brackets(17, "-7.5"), -7.5);
    expect_failure(nested_brackets(18, "7.5"), kSyntaxError);

    // Depth counts what is pending, not how long the text is: a long left-grouped sum is fine.
    std::string sum = "1";
    for (int i = 1; i < 100; ++i)
        sum += "+1";
    expect_value(sum, 100);
}

TEST(ExpressionEvaluator, noStateCarriesOverBetweenCalls) {
    expect_failure("10/0", kMathError);
    expect_value("1+1", 2);
    expect_failure("2+", kSyntaxError);
    expect_value("3", 3);
}

TEST(ExpressionEvaluator, valueOnlyFormReturnsZeroOnEveryFailure) {
    const ValueCase cases[] = {
        {"2+3*4", 14}, {"-(-3)", 3}, {"10/0", 0}, {"+3", 0}, {"", 0}, {"1.2.3+", 0},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(std::string("text: \"") + std::string(c.text) + "\"");
        EXPECT_NEAR(evaluate_expression_value(c.text), c.expected, 1e-12);
    }
}

}  // namespace
}  // namespace perfora
