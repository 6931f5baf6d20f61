/*
 * Writes graded sheets, or their single rows, as CSV text appended to the caller's string. Both
 * exports first select the sheets, then write a header and the data through AppendLine, which
 * passes each value to AppendField for quoting and formula protection. The row export also fetches
 * each sheet's rows and derives the expected answer and the reason for a mistake.
 */
#include "report/csv.h"

#include "tool/answer_text.h"

#include "engine/wrong_reason.h"
#include "text/gbk.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

namespace report {
namespace {

// The fields are views, used up before returning, so callers may pass temporaries such as
// std::to_string results. Nothing checks that a data line has as many fields as its header.
void AppendLine(std::string& out, std::initializer_list<std::string_view> fields)
{
    bool first = true;
    for (const std::string_view field : fields) {
        if (!first)
            out += ',';
        first = false;
        AppendField(out, field);
    }
    out += "\r\n";
}

std::string Seconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

// A number as a spreadsheet reads it and as this program writes numbers: an optional sign, digits,
// and digits after one point.
bool PlainDecimal(std::string_view field)
{
    // Gives the index just past the run of digits starting at from, or from itself when there is
    // none.
    const auto digits = [&](std::size_t from) {
        std::size_t to = from;
        while (to < field.size() && field[to] >= '0' && field[to] <= '9')
            ++to;
        return to;
    };
    const std::size_t start = !field.empty() && (field[0] == '+' || field[0] == '-') ? 1 : 0;
    std::size_t end = digits(start);
    if (end == start)
        return false;
    if (end < field.size() && field[end] == '.') {
        const std::size_t point = end + 1;
        end = digits(point);
        if (end == point)
            return false;
    }
    // Anything left over disqualifies the field: "-5" passes, but "-1-2" stops at the second
    // minus, and ".5" and "5." fail above for want of digits.
    return end == field.size();
}

// A spreadsheet takes a cell that starts with one of these for a formula.
bool StartsLikeFormula(std::string_view field)
{
    if (field.empty())
        return false;
    const char c = field.front();
    return (c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r') && !PlainDecimal(field);
}

} // namespace

void AppendField(std::string& out, std::string_view field)
{
    // Judged on the raw field, before an opening quote would hide its first character.
    const bool formula = StartsLikeFormula(field);
    // One pass over the bytes: find_first_of would search the four characters for every byte.
    const bool plain = std::none_of(field.begin(), field.end(),
                                    [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; });
    if (plain) {
        if (formula)
            out += '\'';
        out += field;
        return;
    }
    // The apostrophe goes inside the quotes, so that it is part of the cell: =A1,"x" becomes
    // "'=A1,""x""".
    out += '"';
    if (formula)
        out += '\'';
    for (const char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

std::string AnswerOf(const journal::StoredRow& row)
{
    // A form this program does not know is written as a single answer.
    const auto form = row.form.known().value_or(engine::AnswerForm::Single);
    return tool::AnswerText(form, {row.answerFirst, row.answerSecond});
}

std::string ReasonOf(const journal::StoredRow& row)
{
    const auto form = row.form.known();
    if (row.right || !form)
        return {};
    // The engine reads the typed texts as grading does, in GBK.
    const auto first = kousuan::utf8ToGbk(row.typedFirst);
    const auto second = kousuan::utf8ToGbk(row.typedSecond);
    // A typed text that cannot be converted to GBK yields no reason, and the row is still
    // exported.
    if (!first || !second)
        return {};
    // When the second field was not shown, the engine gets an empty text in its place.
    const engine::WrongReason reason =
        engine::WhyWrong(*form, row.answerFirst, row.answerSecond, *first, row.secondShown ? *second : std::string());
    return kousuan::gbkToUtf8(engine::WrongReasonText(reason));
}

bool SheetsCsv(Journals& journals, const journal::Filter& filter, std::string& out, std::string* error)
{
    std::vector<Sheet> sheets;
    if (!journals.Sheets(filter, sheets, error))
        return false;
    // About 120 bytes a line is an estimate that saves reallocations; longer lines still fit, as
    // the string grows.
    out.reserve(out.size() + sheets.size() * 120);
    AppendLine(out, {"run", "graded_at", "account", "level", "sheet", "right", "wrong", "seconds", "shown_at"});
    for (const Sheet& sheet : sheets) {
        const journal::StoredSheet& s = sheet.stored;
        AppendLine(out, {s.run, s.gradedAt, s.account, s.level.text(), std::to_string(s.sheet), std::to_string(s.right),
                         std::to_string(s.wrong), Seconds(s.seconds), s.shownAt});
    }
    return true;
}

bool RowsCsv(Journals& journals, const journal::Filter& filter, std::string& out, std::string* error)
{
    std::vector<Sheet> sheets;
    if (!journals.Sheets(filter, sheets, error))
        return false;
    out.reserve(out.size() + sheets.size() * 20 * 110);
    AppendLine(out, {"run", "sheet", "row", "question", "answer", "typed_first", "typed_second", "verdict", "account",
                     "level", "graded_at", "kind", "reason"});
    std::vector<journal::StoredRow> rows;
    for (const Sheet& sheet : sheets) {
        // A failure here leaves the header and earlier lines in out, so a caller that reads again
        // must start from a cleared string.
        if (!journals.Rows(sheet, rows, error))
            return false;
        const journal::StoredSheet& s = sheet.stored;
        const std::string number = std::to_string(s.sheet);
        for (const auto& row : rows) {
            // The order must match the header above; sheet values repeat on each of its rows, so a
            // line can be read by itself.
            AppendLine(out, {s.run, number, std::to_string(row.row), row.question, AnswerOf(row), row.typedFirst,
                             row.typedSecond, row.right ? "right" : "wrong", s.account, s.level.text(), s.gradedAt,
                             row.kind.text(), ReasonOf(row)});
        }
    }
    return true;
}

} // namespace report
