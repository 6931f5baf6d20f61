#include "engine/generators.h"
#include "engine/grading.h"
#include "gbk_test_util.h"
#include "known_sheets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <numeric>
#include <ostream>
#include <regex>
#include <vector>

namespace engine {

// How GoogleTest shows a draw (found next to Draw by argument-dependent lookup).
void PrintTo(const Draw& d, std::ostream* os) { *os << "{" << d.lo << ".." << d.hi << ": " << d.value << "}"; }

namespace {

using testing::Gbk;
using testing::Utf8;

using known::KnownRow;
using known::KnownSheet;

void ExpectRows(const SheetState& state, const QuizSheet& sheet, const std::vector<KnownRow>& rows)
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

// Sheet n of a run whose sheets all have one level (levelFactor 1 or 10, 0 for 困难), made as the
// quiz windows make them; the draws of the last one go to `draws` when given.
QuizSheet SheetOfARun(SheetState& state, std::int32_t levelFactor, int n, SheetDraws* draws = nullptr)
{
    QuizSheet sheet;
    for (int i = 1; i <= n; ++i) {
        state.correctCount = 12; // grading a sheet in between changes nothing
        ResetSheetState(state);
        const bool watched = i == n && draws;
        if (levelFactor == 0) {
            sheet = watched ? GenerateHardSheetWithDraws(state, *draws) : GenerateHardSheet(state);
        } else {
            state.levelFactor = levelFactor;
            sheet = watched ? GenerateStandardSheetWithDraws(state, *draws) : GenerateStandardSheet(state);
        }
    }
    return sheet;
}

constexpr auto S = AnswerForm::Single;
constexpr auto QR = AnswerForm::QuotientRemainder;
constexpr auto F = AnswerForm::Fraction;

class KnownSheets : public ::testing::TestWithParam<KnownSheet> {};

TEST_P(KnownSheets, AreWhatTheGeneratorGives)
{
    const KnownSheet& known = GetParam();
    SheetState state;
    const QuizSheet sheet = SheetOfARun(state, known.levelFactor, known.sheet);
    ExpectRows(state, sheet, known.rows);
    if (known.levelFactor == 0) {
        EXPECT_EQ(state.hardRowKind, sheet[19].form == F ? 2 : 1); // the kind of row 20
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, KnownSheets, ::testing::ValuesIn(known::kKnownSheets),
                         [](const auto& info) { return std::string(info.param.name); });

// What the generator drew for one row of the first sheet of a run.
struct RowDrawsCase {
    const char* name;
    std::int32_t levelFactor; // 0 for 困难
    int row;
    std::vector<Draw> draws;
};

class FirstSheetDraws : public ::testing::TestWithParam<RowDrawsCase> {};

TEST_P(FirstSheetDraws, AreTheKnownOnes)
{
    const RowDrawsCase& c = GetParam();
    SheetState state;
    SheetDraws draws;
    SheetOfARun(state, c.levelFactor, 1, &draws);
    EXPECT_EQ(draws[static_cast<std::size_t>(c.row - 1)], c.draws);
}

constexpr std::int32_t kEasy = 1, kMedium = 10, kHard = 0;

INSTANTIATE_TEST_SUITE_P(
    Rows, FirstSheetDraws,
    ::testing::Values(
        // 2×8=, 1＋10＝ and 9×9=: an addition or multiplication keeps its operands as drawn.
        RowDrawsCase{"EasyRow1", kEasy, 1, {{1, 10, 2}, {1, 10, 8}, {1, 4, 3}}},
        RowDrawsCase{"EasyRow2", kEasy, 2, {{1, 10, 1}, {1, 10, 10}, {1, 4, 1}}},
        RowDrawsCase{"EasyRow3", kEasy, 3, {{1, 10, 9}, {1, 10, 9}, {1, 4, 3}}},
        // 2-2=: 5 and 6 with a subtraction, both redrawn as 2 and 8, then as 2 and 2.
        RowDrawsCase{"EasyRow4RedrawsBothOperandsOnEveryPass", kEasy, 4,
                     {{1, 10, 5}, {1, 10, 6}, {1, 4, 2}, {1, 10, 2}, {1, 10, 8}, {1, 10, 2}, {1, 10, 2}}},
        // 6÷3= follows directly on those draws.
        RowDrawsCase{"EasyRow5", kEasy, 5, {{1, 10, 6}, {1, 10, 3}, {1, 4, 4}}},
        // 31-14=: 86 and 93 with a subtraction, then 46 and 93, then 31 and 14.
        RowDrawsCase{"MediumRow5", kMedium, 5,
                     {{10, 100, 86}, {10, 100, 93}, {1, 4, 2}, {10, 100, 46}, {10, 100, 93}, {10, 100, 31}, {10, 100, 14}}},
        // 1/70＋25/79＝: a fraction row whose first fraction, 68/35, is drawn again as 1/70.
        RowDrawsCase{"HardRow1RedrawsAFractionAboveOne", kHard, 1,
                     {{1, 2, 2}, {1, 100, 68}, {1, 100, 35}, {1, 100, 1}, {1, 100, 70}, {1, 100, 25}, {1, 100, 79},
                      {1, 2, 1}}},
        // 14/31＋23/24＝ is drawn as 28/62 and 92/96.
        RowDrawsCase{"HardRow3DrawsWhatItShowsReduced", kHard, 3,
                     {{1, 2, 2}, {1, 100, 28}, {1, 100, 62}, {1, 100, 92}, {1, 100, 96}, {1, 2, 1}}},
        // 18/23-19/30＝: 13/68 and 12/23 (itself drawn as 100/36 and 95/4 first) make a negative
        // difference, so both are drawn again: 54/69 (after 74/65 and 42/12), then 38/60 (after
        // 48/45 and 63/58).
        RowDrawsCase{"HardRow6RedrawsBothFractionsOfANegativeDifference", kHard, 6,
                     {{1, 2, 2},     {1, 100, 13}, {1, 100, 68}, {1, 100, 100}, {1, 100, 36}, {1, 100, 95},
                      {1, 100, 4},   {1, 100, 12}, {1, 100, 23}, {1, 2, 2},     {1, 100, 74}, {1, 100, 65},
                      {1, 100, 42},  {1, 100, 12}, {1, 100, 54}, {1, 100, 69},  {1, 100, 48}, {1, 100, 45},
                      {1, 100, 63},  {1, 100, 58}, {1, 100, 38}, {1, 100, 60}}},
        // 71-51=: 6 and 91 with a subtraction, redrawn as 71 and 51.
        RowDrawsCase{"HardRow9RedrawsTheOperandsOfASubtraction", kHard, 9,
                     {{1, 2, 1}, {1, 100, 6}, {1, 100, 91}, {1, 4, 2}, {1, 100, 71}, {1, 100, 51}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HardSheet, EqualFractionsFirstComeInRow15OfSheet113AndExpectZeroOverOne)
{
    // The rows of sheet 113 are in the known sheets; here: no row before it has two equal fractions.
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
    EXPECT_EQ(sheet[14].form, F);
    EXPECT_EQ(state.answerTable.at(15, 1), 0);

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
        EXPECT_EQ(row.operation, op == "＋"   ? Operation::Add
                                 : op == "-" ? Operation::Subtract
                                 : op == "×" ? Operation::Multiply
                                             : Operation::Divide);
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
    EXPECT_EQ(row.operation, m[3] == "＋" ? Operation::FractionAdd : Operation::FractionSubtract);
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

// Sheet n (from 0) of a run that takes 简单, 中等 and 困难 in turn.
QuizSheet MixedRunSheet(SheetState& state, int n, SheetDraws* draws = nullptr)
{
    ResetSheetState(state);
    if (n % 3 == 2)
        return draws ? GenerateHardSheetWithDraws(state, *draws) : GenerateHardSheet(state);
    state.levelFactor = n % 3 == 0 ? 1 : 10;
    return draws ? GenerateStandardSheetWithDraws(state, *draws) : GenerateStandardSheet(state);
}

TEST(Sheets, EveryAnswerAgreesWithItsQuestionOverManySheets)
{
    SheetState state;
    for (int n = 0; n < 300; ++n) {
        const int kind = n % 3;
        const QuizSheet sheet = MixedRunSheet(state, n);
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

TEST(Sheets, DrawsWrittenDownAreEveryDrawOfTheGeneratorInOrder)
{
    // A twin of the state that draws with the bounds written down must get the values written
    // down and end where the generator ended: nothing was drawn unseen.
    SheetState state;
    for (int n = 0; n < 300; ++n) {
        SheetState twin = state;
        SheetDraws draws;
        MixedRunSheet(state, n, &draws);
        for (int r = 1; r <= kRows; ++r) {
            const std::vector<Draw>& row = draws[static_cast<std::size_t>(r - 1)];
            ASSERT_GE(row.size(), 3u) << "sheet " << n + 1 << " row " << r;
            for (const Draw& d : row) {
                ASSERT_TRUE(d.lo <= d.value && d.value <= d.hi) << "sheet " << n + 1 << " row " << r;
                ASSERT_EQ(RandomInRange(twin, d.lo, d.hi), d.value) << "sheet " << n + 1 << " row " << r;
            }
        }
        ASSERT_EQ(twin.randomState, state.randomState) << "sheet " << n + 1;
    }
}

} // namespace
} // namespace engine
