// What the journal keeps of a graded sheet. Every text here is UTF-8: the journal is read by
// kousuan-report, by sqlite3 and by spreadsheets, never by the windows.
#pragma once

#include "engine/sheet_state.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace journal {

enum class Level { Easy, Medium, Hard };

// 简单, 中等 or 困难, as the level window names them and the journal stores them.
std::string_view LevelName(Level level);

// The level of a name: 简单, 中等, 困难, or easy, medium, hard in any case.
std::optional<Level> LevelFromName(std::string_view name);

// The kinds of question a sheet mixes, each with its own share of the mistakes.
enum class QuestionKind { Add, Subtract, Multiply, Divide, FractionAdd, FractionSubtract };
inline constexpr int kQuestionKinds = 6;

// The stored name (add, subtract, multiply, divide, fraction-add, fraction-subtract) and the one a
// parent reads (整数加法 ...).
std::string_view KindName(QuestionKind kind);
std::string_view KindLabel(QuestionKind kind);
std::optional<QuestionKind> KindFromName(std::string_view name);

// The kind of a question from its answer form and its text as shown (UTF-8): the operation sign
// between the numbers (＋, -, ×, ÷), and a fraction row is one of the two fraction kinds.
QuestionKind KindOf(engine::AnswerForm form, std::string_view question);

// Single, QuotientRemainder or Fraction, as kousuan-sheets --json names the forms.
std::string_view FormName(engine::AnswerForm form);
std::optional<engine::AnswerForm> FormFromName(std::string_view name);

// One row of a graded sheet.
struct RowRecord {
    int row = 0;                          // 1..20
    std::string question;                 // as shown
    engine::AnswerForm form = engine::AnswerForm::Single;
    std::array<std::int32_t, 2> answer{}; // the row's two AnswerTable cells
    std::string typedFirst;               // the answer box, as typed
    std::string typedSecond;              // the second box, as typed (empty while it is hidden)
    bool secondShown = false;             // the second box was shown and so was graded
    bool right = false;
};

// One graded sheet. Times are ISO 8601 local times with their offset (clock.h).
struct SheetRecord {
    std::string run;      // when the program started
    std::string account;  // the account name that signed in; empty when none did
    Level level = Level::Easy;
    int sheet = 0;        // the sheet's number since the program started, from 1
    std::string shownAt;  // when the sheet was put on the window
    std::string gradedAt; // when 提交 graded it
    int right = 0;
    int wrong = 0;
    std::array<RowRecord, engine::kRows> rows;
};

} // namespace journal
