/*
 * Joins an answer's two integer cells into UTF-8 text as its form requires, a fraction of 3 and 4
 * becoming 3/4.
 */
#include "tool/answer_text.h"

#include "engine/texts.h"
#include "text/gbk.h"

namespace tool {

std::string AnswerText(engine::AnswerForm form, const std::array<std::int32_t, 2>& cells)
{
    const std::string first = engine::IntegerText(cells[0]);
    const std::string second = engine::IntegerText(cells[1]);
    switch (form) {
    case engine::AnswerForm::Single:
        break;
    case engine::AnswerForm::QuotientRemainder:
        // The separator is stored as GBK and must be converted before it joins UTF-8 text.
        return first + kousuan::gbkToUtf8(engine::gbk::kRemainderSeparator) + " " + second;
    case engine::AnswerForm::Fraction:
        return first + "/" + second;
    }
    return first;
}

} // namespace tool
