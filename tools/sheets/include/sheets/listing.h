// The text and JSON listings of generated sheets, in UTF-8.
#pragma once

#include "sheets/sheet_run.h"

#include <string>
#include <string_view>

namespace sheets {

// The row's question as UTF-8.
std::string QuestionText(const engine::QuizRow& row);

// "第 N 张  级别" and then one line per row with its number, question and expected answer
// (tool::AnswerText).
std::string TextListing(const Sheet& sheet);

// One JSON object on one line, ending in a line feed:
// {"sheet": N, "level": "简单", "rows": [{"row": 1, "question": "2×8=", "form": "Single", "answer": [16, 0]}, ...]}
std::string JsonLine(const Sheet& sheet);

} // namespace sheets
