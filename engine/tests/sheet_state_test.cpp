/*
 * Pins down the arithmetic under the sheets: the random sequence, truncation, remainder,
 * tolerance, common divisor and number text. The random functions advance randomState inside a
 * SheetState, so a test's expected values depend on the draws made before them, and a new state
 * always restarts the same sequence. ResetSheetState clears a sheet's results but leaves that
 * sequence running.
 */
#include "engine/sheet_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace engine {
namespace {

// Advances the caller's state, so a second call goes on with the sequence.
std::vector<std::int32_t> Draws(SheetState& state, std::int32_t lo, std::int32_t hi, int count)
{
    std::vector<std::int32_t> values;
    for (int i = 0; i < count; ++i)
        values.push_back(RandomInRange(state, lo, hi));
    return values;
}

// A step multiplies the state by 214013 and adds 2531011, and the result is taken from bit 16
// upwards: from 1 the state becomes 2745024, and 2745024 / 65536 gives 41.
TEST(NextRandom, StartsFromTheFixedStateOfProgramStart)
{
    SheetState state;
    EXPECT_EQ(NextRandom(state), 41);
    EXPECT_EQ(NextRandom(state), 18467);
    EXPECT_EQ(NextRandom(state), 6334);
    // Three steps written as one formula. The unsigned constants make it wrap at 32 bits as the
    // generator does.
    EXPECT_EQ(state.randomState, 1u * 214013u * 214013u * 214013u +
                                     2531011u * (1u + 214013u + 214013u * 214013u));
}

TEST(NextRandom, StaysWithinFifteenBitsOverALongRun)
{
    SheetState state;
    for (int i = 0; i < 100000; ++i) {
        const auto v = NextRandom(state);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 32767);
    }
}

// The results fit the remainder of the raw draw by the size of the range, plus the lower bound: 41
// and 18467 give 1 + 1 = 2 and 7 + 1 = 8 for 1 to 10, and 41 gives 41 + 10 = 51 for 10 to 100.
TEST(RandomInRange, FirstDrawsAfterStart)
{
    SheetState easy;
    EXPECT_EQ(Draws(easy, 1, 10, 2), (std::vector<std::int32_t>{2, 8}));
    SheetState medium;
    EXPECT_EQ(RandomInRange(medium, 10, 100), 51);
}

TEST(RandomInRange, EqualBoundsDrawNothing)
{
    SheetState state;
    EXPECT_EQ(RandomInRange(state, 5, 5), 5);
    // The state is still the starting 1. A draw used up here would shift the numbers that follow
    // it.
    EXPECT_EQ(state.randomState, 1u);
    EXPECT_EQ(RandomInRange(state, -4, -9), 0); // both read as 0
    EXPECT_EQ(state.randomState, 1u);
}

TEST(RandomInRange, BoundsInEitherOrderAndNegativesReadAsZero)
{
    // Four new states give four copies of one sequence, so the lists can be compared draw by draw.
    SheetState forward, reversed, negative, clipped;
    EXPECT_EQ(Draws(reversed, 10, 1, 50), Draws(forward, 1, 10, 50));
    EXPECT_EQ(Draws(negative, -3, 2, 50), Draws(clipped, 0, 2, 50));
}

TEST(RandomInRange, ResultsCoverTheRangeAndNothingElse)
{
    SheetState state;
    // Eleven places let the value itself be the index, with place 0 unused. The ASSERTs in the
    // loop come before the write and keep it inside the vector.
    std::vector<int> seen(11, 0);
    for (int i = 0; i < 10000; ++i) {
        const auto v = RandomInRange(state, 1, 10);
        ASSERT_GE(v, 1);
        ASSERT_LE(v, 10);
        ++seen[static_cast<std::size_t>(v)];
    }
    for (int v = 1; v <= 10; ++v)
        EXPECT_GT(seen[static_cast<std::size_t>(v)], 0) << v;
}

// This range has 2147483648 values, one more than a 32-bit integer holds. The first raw draw, 41,
// comes through unchanged.
TEST(RandomInRange, WidestSpanIsCappedWithoutOverflow)
{
    SheetState state;
    EXPECT_EQ(RandomInRange(state, 0, std::numeric_limits<std::int32_t>::max()), 41);
}

// -2.5 tells this from rounding down, which would give -3, and 2.9 from rounding to the nearest.
TEST(TruncToInt, RoundsTowardZero)
{
    EXPECT_EQ(TruncToInt(2.9), 2);
    EXPECT_EQ(TruncToInt(-2.9), -2);
    EXPECT_EQ(TruncToInt(-2.5), -2);
    EXPECT_EQ(TruncToInt(7.0 / 2.0), 3);
    EXPECT_EQ(TruncToInt(10000.0), 10000);
}

// A plain cast of such values is undefined in C++. Here NaN gives 0 and the rest stop at the
// nearest limit.
TEST(TruncToInt, IsDefinedOutsideTheIntegerRange)
{
    EXPECT_EQ(TruncToInt(std::nan("")), 0);
    EXPECT_EQ(TruncToInt(1e300), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(TruncToInt(-1e300), std::numeric_limits<std::int32_t>::min());
}

TEST(RealRemainder, HasTheSignOfTheDividend)
{
    EXPECT_EQ(RealRemainder(7, 3), 1);
    EXPECT_EQ(RealRemainder(-7, 3), -1);
    EXPECT_EQ(RealRemainder(7, -3), 1);
    EXPECT_EQ(RealRemainder(6, 3), 0);
}

TEST(RealRemainder, AgreesWithFmodBitForBit)
{
    const double values[] = {0.0, -0.0, 1, -1, 3, -3, 7, -7, 100, 10000, -10000, 2.5, -7.25,
                            2147483647.0, -2147483647.0, -2147483648.0, 2147483648.0, 1e15, 1e300};
    for (const double x : values)
        for (const double y : values) {
            // Also skips -0.0, which equals 0. fmod by zero gives NaN, and NaN never equals
            // itself, so the comparison would fail.
            if (y == 0)
                continue;
            const double got = RealRemainder(x, y);
            const double want = std::fmod(x, y);
            EXPECT_EQ(got, want) << x << " % " << y;
            // 0.0 and -0.0 compare equal, so the sign needs its own check: the remainder of -7 by
            // 7 is -0.0.
            EXPECT_EQ(std::signbit(got), std::signbit(want)) << x << " % " << y;
        }
}

TEST(NearlyEqual, ToleranceIsOneTenMillionth)
{
    EXPECT_TRUE(NearlyEqual(16, 16.00000005));
    EXPECT_FALSE(NearlyEqual(16, 16.0000002));
    // The limit itself still counts as equal and the next double above it does not. Comparing with
    // 0 keeps the difference free of rounding.
    EXPECT_TRUE(NearlyEqual(0, 1e-7));
    EXPECT_FALSE(NearlyEqual(0, std::nextafter(1e-7, 1.0)));
    EXPECT_FALSE(NearlyEqual(3, std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(NearlyEqual(3, std::nan("")));
}

struct GcdCase {
    std::int32_t p, q, expected;
};

class GcdTest : public ::testing::TestWithParam<GcdCase> {};

TEST_P(GcdTest, GivesTheGreatestCommonDivisor)
{
    const auto c = GetParam();
    EXPECT_EQ(Gcd(c.p, c.q), c.expected) << c.p << ", " << c.q;
}

// Pairs come in both orders, since neither number has to be the larger. With 0 the other number is
// the divisor, without its sign, so 0/100 reduces to 0/1.
INSTANTIATE_TEST_SUITE_P(Cases, GcdTest,
                         ::testing::Values(GcdCase{7, 7, 7}, GcdCase{1, 100, 1}, GcdCase{100, 1, 1},
                                           GcdCase{12, 18, 6}, GcdCase{6, 4, 2}, GcdCase{4, 6, 2},
                                           GcdCase{97, 89, 1}, GcdCase{28, 62, 2},
                                           GcdCase{0, 100, 100}, GcdCase{0, 1, 1},
                                           GcdCase{0, -12, 12}));

TEST(IntegerText, WritesLikePercentD)
{
    EXPECT_EQ(IntegerText(0), "0");
    EXPECT_EQ(IntegerText(7), "7");
    EXPECT_EQ(IntegerText(10000), "10000");
    EXPECT_EQ(IntegerText(-5), "-5");
    // The smallest integer has no positive counterpart in 32 bits, so it cannot be written by
    // negating it first.
    EXPECT_EQ(IntegerText(std::numeric_limits<std::int32_t>::min()), "-2147483648");
}

TEST(ResetSheetState, ClearsTheSheetButNotTheGenerator)
{
    SheetState state;
    for (int r = 1; r <= kRows; ++r) {
        state.answerTable.at(r, 1) = r;
        state.answerTable.at(r, 2) = -r;
    }
    state.correctCount = 17;
    state.levelFactor = 10;
    state.hardRowKind = 2;
    // A copy that draws once like the original but is not reset, so it shows how the sequence
    // should go on.
    SheetState twin = state;
    NextRandom(state);
    NextRandom(twin);

    ResetSheetState(state);
    for (int r = 1; r <= kRows; ++r) {
        EXPECT_EQ(state.answerTable.at(r, 1), 0);
        EXPECT_EQ(state.answerTable.at(r, 2), 0);
    }
    EXPECT_EQ(state.correctCount, 0);
    EXPECT_EQ(state.levelFactor, 10);
    EXPECT_EQ(state.hardRowKind, 2);
    // Both must give 18467, the second number of the sequence. A reset that restarted the
    // generator would give 41.
    EXPECT_EQ(NextRandom(state), NextRandom(twin));
}

} // namespace
} // namespace engine
