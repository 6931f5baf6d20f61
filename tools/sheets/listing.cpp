#include "listing.h"

#include "engine/texts.h"
#include "text/gbk.h"

#include <QString>

#include <algorithm>
#include <cstdio>

namespace sheets {
namespace {

// Columns a terminal gives a text: the full-width forms and CJK characters take two.
int DisplayWidth(const QString& text)
{
    int width = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool wide = (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) ||
                          (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF) ||
                          (u >= 0xFF00 && u <= 0xFF60) || (u >= 0xFFE0 && u <= 0xFFE6);
        width += wide ? 2 : 1;
    }
    return width;
}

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
            out += c;
        }
    }
    out += '"';
}

} // namespace

std::string QuestionText(const engine::QuizRow& row)
{
    return kousuan::fromGbk(row.question).toStdString();
}

std::string AnswerText(engine::AnswerForm form, const std::array<std::int32_t, 2>& cells)
{
    const std::string first = engine::IntegerText(cells[0]);
    const std::string second = engine::IntegerText(cells[1]);
    switch (form) {
    case engine::AnswerForm::Single:
        break;
    case engine::AnswerForm::QuotientRemainder:
        return first + kousuan::fromGbk(engine::gbk::kRemainderSeparator).toStdString() + " " + second;
    case engine::AnswerForm::Fraction:
        return first + "/" + second;
    }
    return first;
}

std::string TextListing(const Sheet& sheet)
{
    constexpr int kQuestionColumns = 18;
    std::string out = "第 " + std::to_string(sheet.number) + " 张  " + std::string(engine::NamesOf(sheet.level).text) + "\n";
    for (const auto& row : sheet.rows) {
        const QString question = kousuan::fromGbk(row.question);
        char number[8];
        std::snprintf(number, sizeof number, "%2d. ", row.row);
        out += number;
        out += question.toStdString();
        out.append(static_cast<std::size_t>(std::max(1, kQuestionColumns - DisplayWidth(question))), ' ');
        out += AnswerText(row.form, sheet.answers[static_cast<std::size_t>(row.row - 1)]);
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
        if (row.row > 1)
            out += ", ";
        out += "{\"row\": " + std::to_string(row.row) + ", \"question\": ";
        AppendJsonString(out, QuestionText(row));
        out += ", \"form\": ";
        AppendJsonString(out, engine::FormName(row.form));
        out += ", \"answer\": [" + engine::IntegerText(cells[0]) + ", " + engine::IntegerText(cells[1]) + "]}";
    }
    out += "]}\n";
    return out;
}

} // namespace sheets
