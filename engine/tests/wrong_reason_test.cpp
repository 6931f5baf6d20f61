/*
 * Checks which reason is given for a wrong row and the GBK word shown for it. WhyWrong takes the
 * form of the answer, the two expected numbers and the two texts as typed, and gives None when the
 * row is right or no known reason fits. WrongReasonText then turns the reason into its word.
 */
#include "engine/wrong_reason.h"
#include "gbk_test_util.h"

#include <gtest/gtest.h>

#include <string>

namespace engine {
namespace {

using testing::Gbk;

struct ReasonCase {
    const char* name;
    AnswerForm form;
    // The fraction's numerator or the quotient. The field after it is the denominator or the
    // remainder.
    std::int32_t expectedFirst;
    std::int32_t expectedSecond;
    std::string typedFirst; // GBK
    std::string typedSecond;
    WrongReason reason;
};

class WhyWrongTest : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(WhyWrongTest, NamesTheReasonTheTypedTextsShow)
{
    const ReasonCase& c = GetParam();
    EXPECT_EQ(WhyWrong(c.form, c.expectedFirst, c.expectedSecond, c.typedFirst, c.typedSecond), c.reason);
}

constexpr auto kFraction = AnswerForm::Fraction;
constexpr auto kDivision = AnswerForm::QuotientRemainder;
constexpr auto kNone = WrongReason::None;
constexpr auto kNotReduced = WrongReason::NotReduced;
constexpr auto kRemainder = WrongReason::WrongRemainder;

// A fraction is unreduced when both typed numbers are whole and the cross products agree: 134 x
// 115 and 67 x 230 are both 15410, while 231 breaks the match. 0/0 would pass that comparison with
// 0 on both sides and still gives None, as does 1e308/1e308, whose products both overflow to
// infinity. 1.5/3 has the right value but is not whole. In a division the remainder is blamed only
// when the quotient is right, and an empty remainder reads as 0, wrong for 1 but right for 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, WhyWrongTest,
    ::testing::Values(
        ReasonCase{"UnreducedFraction", kFraction, 67, 115, "134", "230", kNotReduced},
        ReasonCase{"ReducedFractionIsRight", kFraction, 67, 115, "67", "115", kNone},
        ReasonCase{"OtherValue", kFraction, 67, 115, "134", "231", kNone},
        ReasonCase{"BothSignsFlipped", kFraction, 1, 2, "-2", "-4", kNotReduced},
        ReasonCase{"WholeWithPoint", kFraction, 1, 2, "2.0", "4", kNotReduced},
        ReasonCase{"FullWidthDigits", kFraction, 1, 2, Gbk("２"), Gbk("４"), kNotReduced},
        ReasonCase{"NotWhole", kFraction, 1, 2, "1.5", "3", kNone},
        ReasonCase{"ZeroDenominator", kFraction, 1, 2, "0", "0", kNone},
        ReasonCase{"EmptyBoxes", kFraction, 1, 2, "", "", kNone},
        ReasonCase{"ZeroOverSomething", kFraction, 0, 1, "0", "5", kNotReduced},
        ReasonCase{"HugeButExact", kFraction, 67, 115, "67e15", "115e15", kNotReduced},
        ReasonCase{"ProductOverflows", kFraction, 67, 115, "1e308", "1e308", kNone},
        // 3 x 3002399751580331 rounds to the typed denominator as a double, but is one more.
        ReasonCase{"ExactNotRounded", kFraction, 1, 3, "3002399751580331", "9007199254740992", kNone},
        ReasonCase{"RemainderWrong", kDivision, 3, 1, "3", "2", kRemainder},
        ReasonCase{"RemainderEmpty", kDivision, 3, 1, "3", "", kRemainder},
        ReasonCase{"QuotientWrong", kDivision, 3, 1, "4", "1", kNone},
        ReasonCase{"DivisionRight", kDivision, 3, 0, "3", "", kNone},
        ReasonCase{"SingleHasNoReason", AnswerForm::Single, 3, 0, "4", "", kNone}),
    [](const ::testing::TestParamInfo<ReasonCase>& info) { return std::string(info.param.name); });

TEST(WrongReasonText, IsTheGbkWord)
{
    EXPECT_EQ(WrongReasonText(WrongReason::NotReduced), Gbk("未约分"));
    EXPECT_EQ(WrongReasonText(WrongReason::WrongRemainder), Gbk("余数错"));
    // None has no word, so the text is empty and not a placeholder.
    EXPECT_TRUE(WrongReasonText(WrongReason::None).empty());
}

} // namespace
} // namespace engine
