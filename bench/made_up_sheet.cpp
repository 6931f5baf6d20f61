/*
 * Copies a sheet row by row into a journal record, draws each row's verdict from the caller's
 * random engine, and types answers and counts totals to agree with it.
 */
#include "made_up_sheet.h"

#include "journal/clock.h"
#include "sheets/listing.h"

#include <string>

namespace kousuan::bench {

journal::SheetRecord MadeUpRecord(const sheets::Sheet& sheet, engine::Level level, std::mt19937& random,
                                  std::chrono::system_clock::time_point shown,
                                  std::chrono::system_clock::time_point graded)
{
    journal::SheetRecord record;
    record.level = level;
    record.sheet = sheet.number;
    record.shownAt = journal::IsoLocalTime(shown);
    record.gradedAt = journal::IsoLocalTime(graded);
    for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
        journal::RowRecord& row = record.rows[r];
        const auto& cells = sheet.answers[r];
        row.row = sheet.rows[r].row;
        row.question = sheets::QuestionText(sheet.rows[r]);
        row.form = sheet.rows[r].form;
        row.operation = sheet.rows[r].operation;
        row.answer = {cells[0], cells[1]};
        // A draw divisible by 5 makes the row wrong.
        row.right = random() % 5 != 0;
        row.secondShown = row.form != engine::AnswerForm::Single;
        // A wrong row takes one more draw and adds 1 to 3, so 16 is typed as 17, 18 or 19; the
        // second number is typed right either way.
        row.typedFirst = std::to_string(cells[0] + (row.right ? 0 : 1 + static_cast<int>(random() % 3)));
        row.typedSecond = row.secondShown ? std::to_string(cells[1]) : "";
        (row.right ? record.right : record.wrong) += 1;
    }
    return record;
}

} // namespace kousuan::bench
