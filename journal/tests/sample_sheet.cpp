/*
 * Builds graded sheets whose contents follow entirely from the arguments, and writes series of
 * them to a journal from a forked child. The child makes its own JournalWriter after the fork and
 * leaves with _exit, so the writer's destructor does not run. The parent learns the result from
 * the exit status alone.
 */
#include "sample_sheet.h"

#include "journal/writer.h"

#include <sys/wait.h>
#include <unistd.h>

namespace journal::testing {

SheetRecord SampleSheet(int sheet, engine::Level level, int right, const std::string& gradedAt, const std::string& account)
{
    SheetRecord record;
    record.run = "2025-03-01T08:00:00.000+08:00";
    record.account = account;
    record.level = level;
    record.sheet = sheet;
    // Keeps the date with its T and, from position 23, the offset, so gradedAt needs exactly three
    // decimals: 2025-03-02T10:00:00.000+08:00 gives 2025-03-02T07:59:00.000+08:00.
    record.shownAt = gradedAt.substr(0, 11) + "07:59:00.000" + gradedAt.substr(23);
    record.gradedAt = gradedAt;
    record.right = right;
    record.wrong = engine::kRows - right;
    for (int r = 1; r <= engine::kRows; ++r) {
        RowRecord& row = record.rows[static_cast<std::size_t>(r - 1)];
        row.row = r;
        row.right = r <= right;
        if (level == engine::Level::Hard && r % 2 == 0) {
            row.question = "1/2-1/" + std::to_string(r) + "＝";
            row.form = engine::AnswerForm::Fraction;
            row.operation = engine::Operation::FractionSubtract;
            // 1/2-1/r is (r-2)/2r, left unreduced: row 6 holds 4 and 12.
            row.answer = {r - 2, 2 * r};
            row.secondShown = true;
        } else if (r % 4 == 1) {
            row.question = std::to_string(r + 5) + "÷3=";
            row.form = engine::AnswerForm::QuotientRemainder;
            row.operation = engine::Operation::Divide;
            // Row 5 asks 10÷3, so it holds 3 and remainder 1.
            row.answer = {(r + 5) / 3, (r + 5) % 3};
            row.secondShown = true;
        } else {
            row.question = std::to_string(r) + "×2=";
            row.operation = engine::Operation::Multiply;
            row.answer = {2 * r, 0};
        }
        // A wrong row's first entry is not a plain number, so it cannot equal the answer; its
        // second entry, if shown, stays correct.
        row.typedFirst = row.right ? std::to_string(row.answer[0]) : "７？";
        row.typedSecond = row.secondShown ? std::to_string(row.answer[1]) : "";
    }
    return record;
}

bool WriteSheetsAndEndAtOnce(const std::filesystem::path& file, engine::Level level, int from, int to, int right,
                             const std::string& gradedAt)
{
    const pid_t child = ::fork();
    if (child == 0) {
        JournalWriter writer(file);
        for (int sheet = from; sheet <= to; ++sheet) {
            if (writer.Write(SampleSheet(sheet, level, right, gradedAt)))
                ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    // child is checked first because after a failed fork waitpid(-1) would wait for any child.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace journal::testing
