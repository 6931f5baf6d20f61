// Why a row graded wrong was wrong, where the typed texts show it: the report's hint beside a
// mistake. Grading itself never looks at this; a row is right or wrong exactly as GradeRow says.
#pragma once

#include "engine/sheet_state.h"

#include <cstdint>
#include <string_view>

namespace engine {

enum class WrongReason {
    None,            // nothing to say beyond "wrong"
    NotReduced,      // 未约分: the fraction has the expected value, in other terms
    WrongRemainder,  // 余数错: the quotient is right, the remainder is not
};

// The reason for a row of the given form whose expected answer is (expectedFirst, expectedSecond),
// judged on the typed texts as ParseAnswer reads them (GBK). A row that GradeRow would mark right
// has no reason.
//  - Fraction: NotReduced when both typed parts read as whole numbers, the typed denominator is not
//    0, and typed n x expected d = expected n x typed d, exactly.
//  - QuotientRemainder: WrongRemainder when the quotient is right and the remainder wrong.
WrongReason WhyWrong(AnswerForm form, std::int32_t expectedFirst, std::int32_t expectedSecond,
                     std::string_view typedFirst, std::string_view typedSecond);

// "未约分" and "余数错" in GBK; empty for None.
std::string_view WrongReasonText(WrongReason reason);

} // namespace engine
