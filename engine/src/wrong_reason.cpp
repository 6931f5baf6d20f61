/*
 * Finds a hint for a row by parsing the typed texts with the grader's ParseAnswer and tolerance,
 * so both read an answer alike. Fractions are compared by cross products kept with their rounding
 * error, since typed numbers can be too large for one double to hold the product exactly.
 */
#include "engine/wrong_reason.h"

#include "engine/grading.h"

#include <cmath>

namespace engine {
namespace {

bool IsWhole(double x)
{
    // Infinity equals its own truncation, so it needs the separate test.
    return std::isfinite(x) && std::trunc(x) == x;
}

// a x b exactly, as the rounded product and the rounding error (both exact doubles). Two exact
// products are equal exactly when both halves are; an overflowing product is never equal.
struct ExactProduct {
    double rounded = 0;
    double error = 0;
    bool finite = false;
};

ExactProduct Multiply(double a, double b)
{
    const double rounded = a * b;
    // fma rounds only once, which leaves exactly what the product lost.
    return {rounded, std::fma(a, b, -rounded), std::isfinite(rounded)};
}

bool SameValue(double n1, double d1, double n2, double d2)
{
    const ExactProduct left = Multiply(n1, d2);
    const ExactProduct right = Multiply(n2, d1);
    return left.finite && right.finite && left.rounded == right.rounded && left.error == right.error;
}

} // namespace

WrongReason WhyWrong(AnswerForm form, std::int32_t expectedFirst, std::int32_t expectedSecond,
                     std::string_view typedFirst, std::string_view typedSecond)
{
    const double first = ParseAnswer(typedFirst);
    const double second = ParseAnswer(typedSecond);
    const bool firstRight = NearlyEqual(first, expectedFirst);
    const bool secondRight = NearlyEqual(second, expectedSecond);
    switch (form) {
    case AnswerForm::Single:
        return WrongReason::None;
    case AnswerForm::QuotientRemainder:
        return firstRight && !secondRight ? WrongReason::WrongRemainder : WrongReason::None;
    case AnswerForm::Fraction:
        if (firstRight && secondRight)
            return WrongReason::None;
        // A zero denominator has to go before the cross products: 0/0 would give 0 on both sides
        // and match any expected fraction.
        if (!IsWhole(first) || !IsWhole(second) || second == 0)
            return WrongReason::None;
        // 2/4 against 1/2 compares 2*2 with 1*4 and counts as not reduced.
        return SameValue(first, second, expectedFirst, expectedSecond) ? WrongReason::NotReduced
                                                                       : WrongReason::None;
    }
    return WrongReason::None;
}

std::string_view WrongReasonText(WrongReason reason)
{
    switch (reason) {
    case WrongReason::None:
        return {};
    case WrongReason::NotReduced:
        return "\xCE\xB4\xD4\xBC\xB7\xD6"; // 未约分
    case WrongReason::WrongRemainder:
        return "\xD3\xE0\xCA\xFD\xB4\xED"; // 余数错
    }
    return {};
}

} // namespace engine
