/*
 * Hands sign-ins, new sheets and gradings from the windows to the journal, turning their GBK texts
 * into UTF-8. The recorder and sender are reached through two pointers that own nothing; while one
 * is null, its share of the work is skipped. The sheet calls also read the shared sheet state, so
 * they must run while it still belongs to that sheet.
 */
#include "windows/journal_calls.h"

#include "journal/recorder.h"
#include "text/gbk.h"
#include "windows/class_sending.h"
#include "windows/program.h"

namespace kousuan {
namespace {

journal::Recorder* installedRecorder = nullptr;
ClassSending* installedSender = nullptr;

} // namespace

void installJournal(journal::Recorder* recorder)
{
    installedRecorder = recorder;
}

void installSender(ClassSending* sender)
{
    installedSender = sender;
}

void journalAccountAccepted(const std::string& account)
{
    if (installedRecorder)
        installedRecorder->AccountAccepted(gbkToUtf8(account));
    if (installedSender)
        installedSender->wake();
}

void journalSheetShown(std::optional<engine::Level> level, const engine::QuizSheet& sheet)
{
    if (!installedRecorder)
        return;
    const engine::AnswerTable& answers = sheetState().answerTable;
    std::array<journal::RowRecord, engine::kRows> rows;
    for (const engine::QuizRow& shown : sheet) {
        // Placed by row number, not by position in the sheet: row 1 fills slot 0.
        journal::RowRecord& row = rows[static_cast<std::size_t>(shown.row - 1)];
        row.row = shown.row;
        row.question = gbkToUtf8(shown.question);
        row.form = shown.form;
        row.operation = shown.operation;
        row.answer = {answers.at(shown.row, 1), answers.at(shown.row, 2)};
    }
    installedRecorder->SheetShown(level, std::move(rows));
}

void journalSheetGraded(const GradedRows& graded)
{
    if (!installedRecorder)
        return;
    std::array<journal::TypedAnswer, engine::kRows> typed;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const engine::RowAnswer& answer = graded.answers[i];
        // Slot i holds row i + 1, as submitClicked stores each verdict at r - 1.
        typed[i] = {gbkToUtf8(answer.firstText), gbkToUtf8(answer.secondText), answer.secondExpected,
                    graded.verdicts[i] == engine::Verdict::Right};
    }
    // The count comes from the shared state, so this must follow GradeSheet and precede the next
    // sheet's reset.
    installedRecorder->SheetGraded(typed, sheetState().correctCount);
}

} // namespace kousuan
