/*
 * Holds the arithmetic that generating and grading share: the random sequence, truncation to 32
 * bits, comparison with a tolerance and the greatest common divisor. The random sequence lives in
 * the SheetState passed in, so equal starting states and equal calls give equal numbers.
 */
#include "engine/sheet_state.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace engine {
namespace {

constexpr std::array<std::string_view, kAnswerForms> kFormNames{"Single", "QuotientRemainder", "Fraction"};

} // namespace

std::string_view FormName(AnswerForm form)
{
    return kFormNames[static_cast<std::size_t>(form)];
}

void ResetSheetState(SheetState& state)
{
    // randomState is left alone, so the next sheet continues the sequence instead of repeating it.
    state.correctCount = 0;
    state.answerTable.clear();
}

std::int32_t NextRandom(SheetState& state)
{
    state.randomState = state.randomState * 214013u + 2531011u; // modulo 2^32 by unsigned wrap
    return static_cast<std::int32_t>((state.randomState >> 16) & 0x7FFFu);
}

std::int32_t RandomInRange(SheetState& state, std::int32_t lo, std::int32_t hi)
{
    if (lo < 0)
        lo = 0;
    if (hi < 0)
        hi = 0;
    const std::int32_t a = lo < hi ? lo : hi;
    const std::int32_t b = lo < hi ? hi : lo;
    // Equal bounds return without advancing the sequence.
    if (a == b)
        return a;
    std::int64_t span = std::int64_t{b} - a;
    if (span > 2147483646)
        span = 2147483646;
    // A raw number of 41 for 1..10 gives 1 + 41 % 10 = 2.
    return static_cast<std::int32_t>(a + NextRandom(state) % (span + 1));
}

std::int32_t TruncToInt(double x)
{
    if (std::isnan(x))
        return 0;
    constexpr double kMin = std::numeric_limits<std::int32_t>::min();
    constexpr double kMax = std::numeric_limits<std::int32_t>::max();
    // Casting a double outside the target range is undefined, so infinities and large values are
    // clamped first.
    if (x <= kMin)
        return std::numeric_limits<std::int32_t>::min();
    if (x >= kMax)
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(x); // the conversion truncates toward zero
}

double RealRemainder(double x, double y)
{
    return std::fmod(x, y);
}

bool NearlyEqual(double a, double b)
{
    return std::fabs(a - b) <= 1e-7;
}

std::int32_t Gcd(std::int32_t p, std::int32_t q)
{
    // A zero numerator (two equal fractions subtracted) has every divisor of q in common with
    // it; answering |q| keeps the reduction exact and leaves 0/1.
    if (p == 0)
        return q < 0 ? TruncToInt(-static_cast<double>(q)) : q;
    for (;;) {
        // Euclid's steps: 28 and 62 leave 6, then 4, 2 and 0, so 2 is the answer.
        const double r = RealRemainder(q, p);
        if (NearlyEqual(r, 0))
            return p;
        q = p;
        p = TruncToInt(r);
    }
}

std::string IntegerText(std::int32_t n)
{
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, n);
    return std::string(buffer, result.ptr);
}

} // namespace engine
