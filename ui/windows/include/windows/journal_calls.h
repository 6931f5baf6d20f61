// Where the windows tell the journal of graded sheets (journal/recorder.h) what a run does: the
// account that signed in, every sheet put on a quiz window, every grading. Each call comes after
// what its handler does for the child, and none of them shows, waits for or changes anything on
// screen; without an installed recorder they do nothing.
#pragma once

#include "engine/grading.h"
#include "engine/level.h"

#include <array>
#include <optional>
#include <string>

namespace journal {
class Recorder;
}
namespace kousuan {

class ClassSending;

// RunProgram installs the run's recorder; tests and benchmarks install their own or none.
void installJournal(journal::Recorder* recorder);
// The sender of the class the account joined (windows/class_sending.h installs it), or none.
void installSender(ClassSending* sender);

// After the accepted login's message: the account, and a wake of the sender for what waits from
// earlier runs.
void journalAccountAccepted(const std::string& account);

// After StartNewSheet has filled the rows: the sheet and its level (none on a standard window
// opened without one, as only tests do).
void journalSheetShown(std::optional<engine::Level> level, const engine::QuizSheet& sheet);

// What a grading read from each row and the verdict it gave, kept by submitClicked's row source and
// sink; the count of right rows is the engine's CorrectCount.
struct GradedRows {
    std::array<engine::RowAnswer, engine::kRows> answers;
    std::array<engine::Verdict, engine::kRows> verdicts{};

    const engine::RowAnswer& keep(int row, engine::RowAnswer answer)
    {
        return answers[static_cast<std::size_t>(row - 1)] = std::move(answer);
    }
};

void journalSheetGraded(const GradedRows& graded);

} // namespace kousuan
