#include "sheets/worksheet_layout.h"

#include "engine/texts.h"

#include <algorithm>

namespace sheets {
namespace {

constexpr int kRowsPerColumn = engine::kRows / 2;

// Within a column, from its left edge.
constexpr double kNumberWidth = 6.5;
constexpr double kQuestionX = 8;
constexpr double kQuestionWidth = 26;
constexpr double kFirstBoxX = kQuestionX + kQuestionWidth + 0.5;
constexpr double kSeparatorWidth = 8;
constexpr double kSecondBoxX = kFirstBoxX + kBoxWidth + kSeparatorWidth;

constexpr double kFractionQuestionLine = 6.5; // a fraction's question, above its boxes
constexpr double kRowGap = 4;                 // at least, under every row

// The height a row needs, from the top of its line, before the gap to the next line.
double Needed(const engine::QuizRow& row, double working)
{
    if (row.form == engine::AnswerForm::Fraction)
        return kFractionQuestionLine + kBoxHeight;
    return kBoxHeight + (NeedsWorking(row) ? working : 0);
}

// The two rows of line i (i and i + 10) need the higher of their two heights.
double LineHeight(const engine::QuizSheet& rows, int line, double working)
{
    const auto& left = rows[static_cast<std::size_t>(line)];
    const auto& right = rows[static_cast<std::size_t>(line + kRowsPerColumn)];
    return std::max(Needed(left, working), Needed(right, working)) + kRowGap;
}

double TotalHeight(const engine::QuizSheet& rows, double working)
{
    double total = 0;
    for (int line = 0; line < kRowsPerColumn; ++line)
        total += LineHeight(rows, line, working);
    return total;
}

RowPlace PlaceRow(const engine::QuizRow& row, double columnX, double top, double nextTop)
{
    const bool fraction = row.form == engine::AnswerForm::Fraction;
    const double boxTop = fraction ? top + kFractionQuestionLine : top;
    const double textHeight = fraction ? kFractionQuestionLine : kBoxHeight;
    RowPlace place;
    place.number = {columnX, top, kNumberWidth, textHeight};
    place.question = {columnX + kQuestionX, top, fraction ? kColumnWidth - kQuestionX : kQuestionWidth, textHeight};
    place.firstBox = {columnX + kFirstBoxX, boxTop, kBoxWidth, kBoxHeight};
    if (row.form != engine::AnswerForm::Single) {
        place.separator = MmRect{place.firstBox.right(), boxTop, kSeparatorWidth, kBoxHeight};
        place.secondBox = MmRect{columnX + kSecondBoxX, boxTop, kBoxWidth, kBoxHeight};
    }
    const double boxBottom = boxTop + kBoxHeight;
    place.working = {columnX, boxBottom, kColumnWidth, nextTop - kRowGap - boxBottom};
    return place;
}

} // namespace

bool NeedsWorking(const engine::QuizRow& row)
{
    if (row.form == engine::AnswerForm::QuotientRemainder)
        return true;
    return row.form == engine::AnswerForm::Single && row.question.find(engine::gbk::kTimes) != std::string::npos;
}

std::array<RowPlace, engine::kRows> LayOutRows(const engine::QuizSheet& rows)
{
    // The most room for working out that still fits; a sheet without a fraction always gets some,
    // since ten lines of boxes leave a third of the area free.
    double working = kMaxWorking;
    while (working > 0 && TotalHeight(rows, working) > kRowArea.height)
        working = std::max(0.0, working - 0.25);
    const double share = (kRowArea.height - TotalHeight(rows, working)) / kRowsPerColumn;

    std::array<RowPlace, engine::kRows> places;
    double top = kRowArea.y;
    for (int line = 0; line < kRowsPerColumn; ++line) {
        const double nextTop = top + LineHeight(rows, line, working) + share;
        for (int column = 0; column < 2; ++column) {
            const auto index = static_cast<std::size_t>(line + column * kRowsPerColumn);
            places[index] = PlaceRow(rows[index], column * kColumnPitch, top, nextTop);
        }
        top = nextTop;
    }
    return places;
}

} // namespace sheets
