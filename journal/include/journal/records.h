// What the journal keeps of a graded sheet. Every text here is UTF-8: the journal is read by
// kousuan-report, by sqlite3 and by spreadsheets, never by the windows.
#pragma once

#include "engine/level.h"
#include "engine/sheet_state.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace journal {

// The kinds of question a sheet mixes, each with its own share of the mistakes: the operations the
// generators write on their rows.
using QuestionKind = engine::Operation;
inline constexpr int kQuestionKinds = engine::kOperations;

// The stored name (add, subtract, multiply, divide, fraction-add, fraction-subtract) and the one a
// parent reads (整数加法 ...).
std::string_view KindName(QuestionKind kind);
std::string_view KindLabel(QuestionKind kind);

// The level as the journal stores it: 简单, 中等 or 困难 (UTF-8).
inline std::string_view StoredLevelName(engine::Level level) { return engine::NamesOf(level).text; }

// A value read from a journal, parsed once where it is read: one of the Count values this version
// knows, by its stored name, or, from a newer version, the text as it was stored, which is what
// text() then gives.
template <typename Known, std::size_t Count, std::string_view (*Name)(Known)>
class StoredValue {
public:
    StoredValue() = default;
    StoredValue(Known known) : m_known(known) {}

    static StoredValue Read(std::string text)
    {
        StoredValue value;
        for (std::size_t i = 0; i < Count && !value.m_known; ++i) {
            if (text == Name(static_cast<Known>(i)))
                value.m_known = static_cast<Known>(i);
        }
        if (!value.m_known)
            value.m_unknown = std::move(text);
        return value;
    }

    const std::optional<Known>& known() const { return m_known; }
    std::string_view text() const { return m_known ? Name(*m_known) : std::string_view(m_unknown); }

    bool operator==(Known known) const { return m_known == known; }
    bool operator==(const StoredValue&) const = default;

private:
    std::optional<Known> m_known;
    std::string m_unknown;
};

using StoredLevel = StoredValue<engine::Level, engine::kLevels.size(), StoredLevelName>;
using StoredKind = StoredValue<QuestionKind, kQuestionKinds, KindName>;
using StoredForm = StoredValue<engine::AnswerForm, engine::kAnswerForms, engine::FormName>;

// One row of a graded sheet.
struct RowRecord {
    int row = 0;                          // 1..20
    std::string question;                 // as shown
    engine::AnswerForm form = engine::AnswerForm::Single;
    engine::Operation operation = engine::Operation::Add;
    std::array<std::int32_t, 2> answer{}; // the row's two AnswerTable cells
    std::string typedFirst;               // the answer box, as typed
    std::string typedSecond;              // the second box, as typed (empty while it is hidden)
    bool secondShown = false;             // the second box was shown and so was graded
    bool right = false;
};

// One graded sheet. Times are ISO 8601 local times with their offset (clock.h).
struct SheetRecord {
    std::string run;      // when the program started
    std::string runId;    // the run's random id (NewRunId, outbox.h), kept with a sheet for the class
    bool forClass = false; // graded while the account was joined to a class: it waits in the outbox
    std::string account;  // the account name that signed in; empty when none did
    engine::Level level = engine::Level::Easy;
    int sheet = 0;        // the sheet's number since the program started, from 1
    std::string shownAt;  // when the sheet was put on the window
    std::string gradedAt; // when 提交 graded it
    int right = 0;
    int wrong = 0;
    std::array<RowRecord, engine::kRows> rows;
};

} // namespace journal
