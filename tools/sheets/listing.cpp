/*
 * Turns a generated sheet into text for people or into one line of JSON for programs. Both forms
 * walk the rows in order, convert each question to UTF-8 through QuestionText and fetch the answer
 * cells by the row's own number. They only build strings; writing them out is left to the caller.
 */
#include "sheets/listing.h"

#include "engine/texts.h"
#include "text/gbk.h"
#include "tool/answer_text.h"
#include "tool/terminal.h"

#include <cstdio>

namespace sheets {
namespace {

// A JSON string literal of a UTF-8 text: quotes, backslashes and control characters escaped,
// everything else kept as it is.
void AppendJsonString(std::string& out, std::string_view utf8)
{
    out += '"';
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            // Bytes from 0x80 up pass through singly, which keeps multi-byte characters whole.
            out += c;
        }
    }
    out += '"';
}

} // namespace

std::string QuestionText(const engine::QuizRow& row)
{
    // The engine holds its questions in GBK, so both listings have to come through here.
    return kousuan::gbkToUtf8(row.question);
}

std::string TextListing(const Sheet& sheet)
{
    constexpr int kQuestionColumns = 18;
    std::string out = "第 " + std::to_string(sheet.number) + " 张  " + std::string(engine::NamesOf(sheet.level).text) + "\n";
    for (const auto& row : sheet.rows) {
        char number[8];
        // Two places for the number keep rows 1 to 9 in line with 10 to 20.
        std::snprintf(number, sizeof number, "%2d. ", row.row);
        out += number;
        out += tool::Padded(QuestionText(row), kQuestionColumns);
        // Row numbers start at 1 and the answers at index 0, so row 20 reads answers[19].
        out += tool::AnswerText(row.form, sheet.answers[static_cast<std::size_t>(row.row - 1)]);
        out += '\n';
    }
    return out;
}

std::string JsonLine(const Sheet& sheet)
{
    std::string out = "{\"sheet\": " + std::to_string(sheet.number) + ", \"level\": ";
    AppendJsonString(out, engine::NamesOf(sheet.level).text);
    out += ", \"rows\": [";
    for (const auto& row : sheet.rows) {
        const auto& cells = sheet.answers[static_cast<std::size_t>(row.row - 1)];
        // The comma goes before each row but number 1, so none trails after the last.
        if (row.row > 1)
            out += ", ";
        out += "{\"row\": " + std::to_string(row.row) + ", \"question\": ";
        AppendJsonString(out, QuestionText(row));
        out += ", \"form\": ";
        AppendJsonString(out, engine::FormName(row.form));
        // Both cells are written whatever the form, so a reader always finds two numbers and uses
        // "form" to interpret them.
        out += ", \"answer\": [" + engine::IntegerText(cells[0]) + ", " + engine::IntegerText(cells[1]) + "]}";
    }
    out += "]}\n";
    return out;
}

} // namespace sheets
