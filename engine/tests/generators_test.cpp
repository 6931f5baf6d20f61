#include "engine/generators.h"
#include "engine/grading.h"
#include "gbk_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <numeric>
#include <regex>
#include <vector>

namespace engine {
namespace {

using testing::Gbk;
using testing::Utf8;

struct ExpectedRow {
    int row;
    const char* question; // UTF-8
    AnswerForm form;
    std::int32_t first;
    std::int32_t second;
};

void ExpectRows(const SheetState& state, const QuizSheet& sheet, const std::vector<ExpectedRow>& rows)
{
    for (const auto& e : rows) {
        const QuizRow& got = sheet[static_cast<std::size_t>(e.row - 1)];
        SCOPED_TRACE("row " + std::to_string(e.row) + " " + e.question);
        EXPECT_EQ(got.row, e.row);
        EXPECT_EQ(got.question, Gbk(e.question)) << Utf8(got.question);
        EXPECT_EQ(got.form, e.form);
        EXPECT_EQ(state.answerTable.at(e.row, 1), e.first);
        EXPECT_EQ(state.answerTable.at(e.row, 2), e.second);
    }
}

QuizSheet FirstSheet(SheetState& state, std::int32_t levelFactor)
{
    state.levelFactor = levelFactor;
    ResetSheetState(state);
    return GenerateStandardSheet(state);
}

constexpr auto S = AnswerForm::Single;
constexpr auto QR = AnswerForm::QuotientRemainder;
constexpr auto F = AnswerForm::Fraction;

TEST(StandardSheet, FirstEasySheetOfARun)
{
    SheetState state;
    const auto sheet = FirstSheet(state, 1);
    ExpectRows(state, sheet,
               {{1, "2×8=", S, 16, 0},
                {2, "1＋10＝", S, 11, 0},
                {3, "9×9=", S, 81, 0},
                {4, "2-2=", S, 0, 0},
                {5, "6÷3=", QR, 2, 0},
                {9, "9÷6=", QR, 1, 3},
                {11, "10÷3=", QR, 3, 1}});
}

TEST(StandardSheet, RedrawLoopDrawsBothOperandsOnEveryPass)
{
    // Row 4 of the first easy sheet: 5 and 6 with a subtraction, then 2 and 8, then 2 and 2.
    SheetState draws;
    for (int i = 0; i < 9; ++i) // rows 1 to 3 take three draws each
        RandomInRange(draws, 1, 10);
    std::vector<std::int32_t> row4;
    row4.push_back(RandomInRange(draws, 1, 10));
    row4.push_back(RandomInRange(draws, 1, 10));
    row4.push_back(RandomInRange(draws, 1, 4));
    for (int i = 0; i < 4; ++i)
        row4.push_back(RandomInRange(draws, 1, 10));
    EXPECT_EQ(row4, (std::vector<std::int32_t>{5, 6, 2, 2, 8, 2, 2}));

    SheetState state;
    FirstSheet(state, 1);
    SheetState afterRow4 = draws;
    // Row 5 (6÷3=) follows directly on those draws.
    EXPECT_EQ(RandomInRange(afterRow4, 1, 10), 6);
    EXPECT_EQ(RandomInRange(afterRow4, 1, 10), 3);
    EXPECT_EQ(RandomInRange(afterRow4, 1, 4), 4);
}

TEST(StandardSheet, FirstMediumSheetOfARun)
{
    SheetState state;
    const auto sheet = FirstSheet(state, 10);
    ExpectRows(state, sheet,
               {{1, "51×95=", S, 4845, 0},
                {2, "29＋69＝", S, 98, 0},
                {3, "22×66=", S, 1452, 0},
                {4, "86-73=", S, 13, 0},
                {5, "31-14=", S, 17, 0}});
}

TEST(StandardSheet, SecondSheetContinuesTheSequence)
{
    SheetState run;
    FirstSheet(run, 1);
    run.correctCount = 12; // grading the first sheet in between changes nothing
    ResetSheetState(run);
    const auto second = GenerateStandardSheet(run);
    ExpectRows(run, second,
               {{1, "1＋3＝", S, 4, 0}, {2, "9-7=", S, 2, 0}, {3, "1×10=", S, 10, 0}, {4, "10-4=", S, 6, 0}});
}

TEST(HardSheet, FirstHardSheetOfARun)
{
    SheetState state;
    ResetSheetState(state);
    const auto sheet = GenerateHardSheet(state);
    // 1/70 + 25/79 = 1829/5530
    ExpectRows(state, sheet,
               {{1, "1/70＋25/79＝", F, 1829, 5530},
                {2, "65-6=", S, 59, 0},
                {3, "14/31＋23/24＝", F, 1049, 744},
                {5, "17/19＋3/8＝", F, 193, 152},
                {6, "18/23-19/30＝", F, 103, 690},
                {9, "71-51=", S, 20, 0},
                {13, "40÷27=", QR, 1, 13},
                {18, "69/85-27/50＝", F, 231, 850}});
    EXPECT_EQ(state.hardRowKind, sheet[19].form == F ? 2 : 1);
}

TEST(HardSheet, EqualFractionsSubtractToZeroOverOne)
{
    // In a run of hard sheets only, row 15 of sheet 113 is the first with two equal fractions.
    SheetState state;
    QuizSheet sheet;
    for (int n = 1; n <= 113; ++n) {
        ResetSheetState(state);
        sheet = GenerateHardSheet(state);
        for (int r = 1; r <= kRows && n < 113; ++r) {
            const bool zero = sheet[static_cast<std::size_t>(r - 1)].form == F && state.answerTable.at(r, 1) == 0;
            ASSERT_FALSE(zero) << "sheet " << n << " row " << r;
        }
    }
    // The rows after it are those of a run that drew nothing extra for it.
    ExpectRows(state, sheet,
               {{14, "28/41＋9/11＝", F, 677, 451},
                {15, "1/10-1/10＝", F, 0, 1},
                {16, "13/16-9/35＝", F, 311, 560},
                {17, "22＋69＝", S, 91, 0}});

    SheetState graded = state;
    RowAnswer zeroOverOne{"0", true, "1"};
    EXPECT_EQ(GradeRow(graded, 15, zeroOverOne), Verdict::Right);
}

// Reads a generated question back (as UTF-8) and checks the stored answer against exact
// integer arithmetic; fractions must be shown and stored in lowest terms.
void CheckRowAgainstItsText(const SheetState& state, const QuizRow& row, int lo, int hi)
{
    const std::string text = Utf8(row.question);
    SCOPED_TRACE(text);
    const std::int32_t c1 = state.answerTable.at(row.row, 1);
    const std::int32_t c2 = state.answerTable.at(row.row, 2);
    static const std::regex whole(R"(^(\d+)(＋|-|×|÷)(\d+)(＝|=)$)");
    static const std::regex fraction(R"(^(\d+)/(\d+)(＋|-)(\d+)/(\d+)＝$)");
    std::smatch m;
    if (std::regex_match(text, m, whole)) {
        const int a = std::stoi(m[1]), b = std::stoi(m[3]);
        const std::string op = m[2];
        ASSERT_TRUE(a >= lo && a <= hi && b >= lo && b <= hi);
        EXPECT_EQ(m[4] == "＝", op == "＋");
        EXPECT_EQ(row.form, op == "÷" ? QR : S);
        const int expected1 = op == "＋" ? a + b : op == "-" ? a - b : op == "×" ? a * b : a / b;
        const int expected2 = op == "÷" ? a % b : 0;
        if (op == "-" || op == "÷") {
            EXPECT_GE(a, b);
        }
        EXPECT_EQ(c1, expected1);
        EXPECT_EQ(c2, expected2);
        return;
    }
    ASSERT_TRUE(std::regex_match(text, m, fraction)) << "unexpected question form";
    const long a = std::stol(m[1]), b = std::stol(m[2]), c = std::stol(m[4]), d = std::stol(m[5]);
    EXPECT_EQ(row.form, F);
    EXPECT_TRUE(a >= 1 && a <= b && b <= 100 && c >= 1 && c <= d && d <= 100);
    EXPECT_EQ(std::gcd(a, b), 1);
    EXPECT_EQ(std::gcd(c, d), 1);
    const long n = m[3] == "＋" ? a * d + c * b : a * d - c * b;
    const long den = b * d;
    ASSERT_GE(n, 0);
    ASSERT_GE(c2, 1);
    EXPECT_EQ(std::gcd(static_cast<long>(c1), static_cast<long>(c2)), 1);
    EXPECT_EQ(n * c2, c1 * den) << c1 << "/" << c2;
}

TEST(Sheets, EveryAnswerAgreesWithItsQuestionOverManySheets)
{
    SheetState state;
    for (int n = 0; n < 300; ++n) {
        const int kind = n % 3;
        ResetSheetState(state);
        QuizSheet sheet;
        if (kind == 2) {
            sheet = GenerateHardSheet(state);
        } else {
            state.levelFactor = kind == 0 ? 1 : 10;
            sheet = GenerateStandardSheet(state);
        }
        const int lo = kind == 2 ? 1 : state.levelFactor;
        const int hi = kind == 2 ? 100 : state.levelFactor * 10;
        for (int r = 1; r <= kRows; ++r) {
            const QuizRow& row = sheet[static_cast<std::size_t>(r - 1)];
            ASSERT_EQ(row.row, r);
            ASSERT_EQ(row.question.find(' '), std::string::npos);
            CheckRowAgainstItsText(state, row, lo, hi);
            if (::testing::Test::HasFailure())
                FAIL() << "sheet " << n + 1 << " row " << r;
        }
    }
}

} // namespace
} // namespace engine
