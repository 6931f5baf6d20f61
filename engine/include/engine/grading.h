// Grading of a submitted sheet: reading typed answers, marking rows and the score line.
#pragma once

#include "engine/sheet_state.h"

#include <functional>
#include <string>
#include <string_view>

namespace engine {

// What the user typed into one row (GBK texts).
struct RowAnswer {
    std::string firstText;          // AnswerBox
    bool secondExpected = false;    // the row's SecondBox is shown
    std::string secondText;         // SecondBox, read only when secondExpected
};

enum class Verdict { Wrong, Right };

// Reads an answer text as a number: full-width forms become ASCII, then the classic "C" locale
// atof rules apply (leading white space, sign, digits, point, exponent with e/E/d/D). No number
// gives 0; a value beyond the range of a double gives an infinity, which matches no answer.
double ParseAnswer(std::string_view text);

// Grades row r (1..20) against state.answerTable; a right row adds 1 to state.correctCount.
Verdict GradeRow(SheetState& state, int row, const RowAnswer& answer);

// "您答对题目数为 <c> 道，答错 <20 - c> 道！" in GBK.
std::string FormatScoreLine(std::int32_t correct);

using RowSource = std::function<RowAnswer(int row)>;
using RowSink = std::function<void(int row, Verdict verdict, const std::string& scoreLine)>;

// For rows 1..20 in order: asks the source, grades the row, then hands the sink the verdict and
// the score line as it stands after that row.
void GradeSheet(SheetState& state, const RowSource& source, const RowSink& sink);

} // namespace engine
