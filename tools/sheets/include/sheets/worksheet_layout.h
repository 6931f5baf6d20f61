// Where the parts of a worksheet page sit: plain geometry in millimetres from the top-left corner
// of the printable area of an A4 page, so that it can be checked without drawing anything.
#pragma once

#include "engine/sheet_state.h"

#include <array>
#include <optional>

namespace sheets {

struct MmRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double right() const { return x + width; }
    double bottom() const { return y + height; }
};

// A4 portrait. The sides are narrower than top and bottom: two columns of rows with two answer
// boxes each need almost all of the width.
inline constexpr double kPageWidth = 210;
inline constexpr double kPageHeight = 297;
inline constexpr double kSideMargin = 10;
inline constexpr double kTopMargin = 12;
inline constexpr double kContentWidth = kPageWidth - 2 * kSideMargin;
inline constexpr double kContentHeight = kPageHeight - 2 * kTopMargin;

// The text sizes (points) the places below are measured for: the widest question of any level
// fits its place in the PDF's face at these sizes.
inline constexpr double kNumberPoints = 11;
inline constexpr double kQuestionPoints = 13;
inline constexpr double kSeparatorPoints = 10;

// An answer box takes a child's handwriting of five digits with room to spare: 92×42 = 3864, and
// a sum of fractions reaches 19601/9900.
inline constexpr double kBoxWidth = 25;
inline constexpr double kBoxHeight = 12.5;

// Rows 1-10 in the left column and 11-20 in the right one, as on the quiz window.
inline constexpr double kColumnWidth = 93.5;
inline constexpr double kColumnPitch = kContentWidth - kColumnWidth;

// Between the heading (title, name and date) and the score line and page number.
inline constexpr MmRect kRowArea{0, 24, kContentWidth, 231};
inline constexpr MmRect kScoreLine{0, 257, kContentWidth, 9};
// On every page, worksheets and keys alike.
inline constexpr MmRect kPageNumber{0, kContentHeight - 5, kContentWidth, 5};

// One row: its number, question and answer boxes. A fraction's question is too wide to share its
// line with two boxes, so it stands on a line of its own above them; the boxes keep their places.
struct RowPlace {
    MmRect number;
    MmRect question;
    MmRect firstBox;
    std::optional<MmRect> separator;   // " ……" of a division or "/" of a fraction
    std::optional<MmRect> secondBox;
    MmRect working;                    // blank space under the boxes, to the next row
};

// The places of a sheet's rows (index 0 is row 1). Under every whole-number multiplication and
// division the rows leave room for working out, as much as the page allows up to kMaxWorking;
// what is left over is shared out evenly between all rows.
inline constexpr double kMaxWorking = 14;
std::array<RowPlace, engine::kRows> LayOutRows(const engine::QuizSheet& rows);

// Whether a row is a whole-number multiplication or division, which children work out on paper.
bool NeedsWorking(const engine::QuizRow& row);

} // namespace sheets
