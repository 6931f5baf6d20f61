/*
 * Checks how typed GBK texts become numbers, verdicts and a score sentence, from the smallest step
 * upwards. ParseAnswer is tried on single texts, GradeRow then compares two columns of one answer
 * table row with what was typed, and GradeSheet walks the rows through two callbacks, one
 * supplying a row's answer and one receiving its verdict and sentence. The running total
 * correctCount lives in SheetState, so the grading tests start from a fresh state.
 */
#include "engine/grading.h"
#include "gbk_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace engine {
namespace {

using testing::Gbk;
using testing::Utf8;

struct ReadCase {
    // Becomes the end of the test's name, so it must be unique in the table and hold only letters,
    // digits and the like.
    const char* name;
    std::string text; // UTF-8, or raw bytes where the case is about bytes
    double expected;
};

class ParseAnswerTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ParseAnswerTest, ReadsLikeClassicAtofAfterFullWidthMapping)
{
    const auto& c = GetParam();
    const double got = ParseAnswer(c.text);
    // Infinity is compared exactly because EXPECT_DOUBLE_EQ allows a few steps of rounding and
    // would take the largest finite double for it.
    if (std::isinf(c.expected))
        EXPECT_EQ(got, c.expected);
    else
        EXPECT_DOUBLE_EQ(got, c.expected);
}

const double kInf = std::numeric_limits<double>::infinity();

// A text is read up to the first byte that cannot go on the number, and 0 stands for no number:
// "3e+" gives 3, "+-3" gives 0. D works as an exponent letter, so "3D2" is 300. NulInside passes
// its length because a plain literal would end at the NUL. The long texts forbid judging the
// exponent alone: a 1 with 400 zeros and e-50 is 1e350, too large for a double, while a million
// zeros after the point, then 1e1000000, come to exactly 0.1.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseAnswerTest,
    ::testing::Values(
        ReadCase{"Plain", "3", 3}, ReadCase{"PointZero", "3.0", 3},
        ReadCase{"LeadingSpaces", "   3", 3}, ReadCase{"AllWhiteSpaceKinds", " \t\n\v\f\r3", 3},
        ReadCase{"TrailingLetters", "3abc", 3}, ReadCase{"PlusSign", "+3", 3},
        ReadCase{"MinusSign", "-3", -3}, ReadCase{"SignAfterDigitsEnds", "3+2", 3},
        ReadCase{"TwoSigns", "+-3", 0}, ReadCase{"SpaceAfterSign", "- 3", 0},
        ReadCase{"ExponentE", "3e0", 3}, ReadCase{"ExponentD", "3d0", 3},
        ReadCase{"ExponentUpperD", "3D2", 300}, ReadCase{"ExponentNegative", "30E-1", 3},
        ReadCase{"ExponentWithoutDigits", "3e", 3}, ReadCase{"ExponentSignWithoutDigits", "3e+", 3},
        ReadCase{"TinyDifference", "3.00000001", 3.00000001}, ReadCase{"LeadingPoint", ".5", 0.5},
        ReadCase{"TrailingPoint", "5.", 5}, ReadCase{"PointAlone", ".", 0},
        ReadCase{"NoNumber", "abc", 0}, ReadCase{"Empty", "", 0},
        ReadCase{"LeadingZeros", "0003", 3}, ReadCase{"FractionZeros", "0.000125", 0.000125},
        ReadCase{"HexIsNotRead", "0x10", 0}, ReadCase{"InfIsNotRead", "inf", 0},
        ReadCase{"NanIsNotRead", "nan", 0}, ReadCase{"DecimalCommaIsNotRead", "3,5", 3},
        ReadCase{"FullWidthDigit", Gbk("３"), 3}, ReadCase{"FullWidthNumber", Gbk("－１２．５"), -12.5},
        ReadCase{"FullWidthExponent", Gbk("１Ｅ２"), 100},
        ReadCase{"IdeographicSpace", Gbk("　7"), 7}, ReadCase{"TildeIsNoSign", Gbk("～3"), 0},
        ReadCase{"OtherGbkCharacterStops", Gbk("3道"), 3},
        ReadCase{"LeadByteAtTheEnd", "4\xA3", 4}, ReadCase{"LeadByteAlone", "\xA3", 0},
        ReadCase{"NulInside", std::string("5\0" "9", 3), 5},
        ReadCase{"HugeExponent", "1e999999999999999999999", kInf},
        ReadCase{"HugeNegative", "-1e400", -kInf}, ReadCase{"TooLarge", "2e308", kInf},
        ReadCase{"LargestFinite", "1.7976931348623157e308", 1.7976931348623157e308},
        ReadCase{"Underflow", "1e-999999", 0},
        ReadCase{"ManyDigits", std::string(1'000'000, '9'), kInf},
        ReadCase{"ManyZerosThenDigit", "0." + std::string(1'000'000, '0') + "1e1000000", 0.1},
        // Beyond the range either way, against the sign of the exponent: the digits decide.
        ReadCase{"OverflowDespiteNegativeExponent", "1" + std::string(400, '0') + "e-50", kInf},
        ReadCase{"UnderflowDespitePositiveExponent", "0." + std::string(400, '0') + "1e50", 0},
        ReadCase{"OverflowWithDExponent", "1" + std::string(400, '0') + "D-50", kInf}),
    [](const auto& info) { return std::string(info.param.name); });

// In GBK the full-width form of an ASCII character is the byte A3 followed by the character's code
// plus 0x80, so '3' (0x33) becomes A3 B3.
TEST(ParseAnswer, AllPrintableFullWidthFormsMapToAscii)
{
    for (int c = 0x21; c <= 0x7E; ++c) {
        // The braces list the two bytes. Parentheses would ask for a count of copies of one
        // character.
        const std::string full{'\xA3', static_cast<char>(c + 0x80)};
        const std::string ascii{static_cast<char>(c)};
        // The digit after the character makes signs and the point show in the result: "-1" gives
        // -1 and ".1" gives 0.1, where the character alone would give 0.
        EXPECT_EQ(ParseAnswer(full + "1"), ParseAnswer(ascii + "1")) << c;
    }
}

// Fills row 1 alone. Rows and columns of the table count from 1.
SheetState StateWithRow(std::int32_t first, std::int32_t second)
{
    SheetState state;
    state.answerTable.at(1, 1) = first;
    state.answerTable.at(1, 2) = second;
    return state;
}

struct GradeCase {
    const char* name;
    std::int32_t first, second;
    // In order: the first text, whether a second answer is expected, and the second text.
    RowAnswer answer;
    Verdict expected;
};

class GradeRowTest : public ::testing::TestWithParam<GradeCase> {};

TEST_P(GradeRowTest, ComparesEachColumnWithTheTolerance)
{
    const auto& c = GetParam();
    SheetState state = StateWithRow(c.first, c.second);
    EXPECT_EQ(GradeRow(state, 1, c.answer), c.expected);
    // The state is new for each case, so the count after one row can only be 1 or 0.
    EXPECT_EQ(state.correctCount, c.expected == Verdict::Right ? 1 : 0);
}

// The tolerance is 1e-7, so 3.00000001 passes for 3 (off by 1e-8) and 3.000001 fails (off by
// 1e-6). An empty text reads as 0, which makes it right wherever 0 is expected, a remainder
// included. Columns are compared one by one and not as a value, so 2/4 is wrong for 1/2. "1e400"
// reads as infinity and is near no integer.
INSTANTIATE_TEST_SUITE_P(
    Rows, GradeRowTest,
    ::testing::Values(
        GradeCase{"EmptyIsZeroRight", 0, 0, {"", false, ""}, Verdict::Right},
        GradeCase{"EmptyIsZeroWrong", 3, 0, {"", false, ""}, Verdict::Wrong},
        GradeCase{"CloseEnough", 3, 0, {"3.00000001", false, ""}, Verdict::Right},
        GradeCase{"TooFar", 3, 0, {"3.000001", false, ""}, Verdict::Wrong},
        GradeCase{"SecondIgnoredWhenNotExpected", 3, 0, {"3", false, "99"}, Verdict::Right},
        GradeCase{"ZeroRemainderMayBeEmpty", 2, 0, {"2", true, ""}, Verdict::Right},
        GradeCase{"QuotientAndRemainder", 3, 1, {"3", true, "1"}, Verdict::Right},
        GradeCase{"WrongRemainder", 3, 1, {"3", true, "2"}, Verdict::Wrong},
        GradeCase{"WrongFirstWhateverSecond", 3, 1, {"4", true, "1"}, Verdict::Wrong},
        GradeCase{"FractionInOtherTerms", 1, 2, {"2", true, "4"}, Verdict::Wrong},
        GradeCase{"HugeNeverMatches", 2147483647, 0, {"1e400", false, ""}, Verdict::Wrong}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormatScoreLine, ReadsAsTheScoreSentence)
{
    EXPECT_EQ(FormatScoreLine(17), Gbk("您答对题目数为 17 道，答错 3 道！"));
    EXPECT_EQ(FormatScoreLine(20), Gbk("您答对题目数为 20 道，答错 0 道！"));
    EXPECT_EQ(FormatScoreLine(0), Gbk("您答对题目数为 0 道，答错 20 道！"));
    // Counts outside 0..20 never occur, but the wrong figure still reads as "%.13g" writes it.
    char printed[64];
    // The smallest 32-bit integer is written as a difference because 2147483648 does not fit an
    // int, and its negation would give the list a second type.
    for (const std::int32_t c : {-5, 21, 2147483647, -2147483647 - 1}) {
        // The subtraction is done in double: for the smallest integer the result is 2147483668,
        // which overflows 32 bits. Thirteen significant digits still print it in full, without an
        // exponent.
        std::snprintf(printed, sizeof printed, "%.13g", 20.0 - c);
        EXPECT_EQ(FormatScoreLine(c), Gbk("您答对题目数为 " + std::to_string(c) + " 道，答错 " + printed + " 道！"));
    }
    for (int c = 0; c <= 20; ++c)
        EXPECT_EQ(FormatScoreLine(c),
                  Gbk("您答对题目数为 " + std::to_string(c) + " 道，答错 " + std::to_string(20 - c) + " 道！"));
}

TEST(GradeSheet, GradesInRowOrderAndReportsTheRunningScore)
{
    SheetState state;
    for (int r = 1; r <= kRows; ++r)
        state.answerTable.at(r, 1) = r;
    // Row 20 is asked for a second answer and gets "6", so it fails on that column although its
    // first answer is right.
    state.answerTable.at(20, 2) = 7;

    std::vector<int> asked;
    std::vector<Verdict> verdicts;
    std::vector<std::string> lines;
    GradeSheet(
        state,
        [&](int r) {
            asked.push_back(r);
            // Rows 1 to 17 right; 18 and 19 wrong; 20 right first answer, wrong second.
            return RowAnswer{r <= 17 || r == 20 ? std::to_string(r) : "0", r == 20, "6"};
        },
        [&](int r, Verdict v, const std::string& line) {
            // The verdict is stored only after this check, so the size is the number of rows
            // reported before and the next row must be one more.
            EXPECT_EQ(r, static_cast<int>(verdicts.size()) + 1);
            verdicts.push_back(v);
            lines.push_back(line);
        });

    // Stops the test here on a wrong count, before front() and back() could read an empty vector.
    ASSERT_EQ(asked.size(), 20u);
    EXPECT_EQ(asked.front(), 1);
    EXPECT_EQ(asked.back(), 20);
    EXPECT_EQ(state.correctCount, 17);
    EXPECT_EQ(verdicts[0], Verdict::Right);
    EXPECT_EQ(verdicts[17], Verdict::Wrong);
    EXPECT_EQ(verdicts[19], Verdict::Wrong);
    // Rows not graded yet count as wrong: after row 1 the sentence already says 1 right and 19
    // wrong.
    EXPECT_EQ(lines[0], Gbk("您答对题目数为 1 道，答错 19 道！")) << Utf8(lines[0]);
    EXPECT_EQ(lines[19], Gbk("您答对题目数为 17 道，答错 3 道！")) << Utf8(lines[19]);
}

// RowAnswer{} has empty texts and expects no second answer, so it reads as 0 and only row 4 can be
// right.
TEST(GradeSheet, EmptySheetIsRightOnlyWhereZeroIsExpected)
{
    SheetState state;
    state.answerTable.at(4, 1) = 0;  // 2-2=
    for (int r = 1; r <= kRows; ++r)
        if (r != 4)
            state.answerTable.at(r, 1) = r;
    int right = 0;
    GradeSheet(state, [](int) { return RowAnswer{}; },
               [&](int r, Verdict v, const std::string&) {
                   right += v == Verdict::Right;
                   EXPECT_EQ(v == Verdict::Right, r == 4);
               });
    // Also catches a report callback that is never called, which would leave the check inside it
    // unrun.
    EXPECT_EQ(right, 1);
    EXPECT_EQ(state.correctCount, 1);
}

} // namespace
} // namespace engine
