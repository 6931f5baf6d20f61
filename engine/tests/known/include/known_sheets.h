// Known answers: rows of the sheets a run shows from program start when every sheet of the run
// has the same level. The engine's tests check them against the generators, kousuan-sheets'
// tests against what the program prints, so that both read the one table.
#pragma once

#include "engine/sheet_state.h"

#include <cstdint>
#include <vector>

namespace engine::known {

struct KnownRow {
    int row;
    const char* question; // UTF-8
    AnswerForm form;
    std::int32_t first;   // AnswerTable column 1
    std::int32_t second;  // AnswerTable column 2
};

struct KnownSheet {
    const char* name;         // the test's name for it
    const char* level;        // the level as the level window names it (UTF-8)
    std::int32_t levelFactor; // 1 or 10 for a standard sheet, 0 for a hard one
    int sheet;                // its number in the run, counting from 1
    std::vector<KnownRow> rows;
};

inline constexpr auto kSingle = AnswerForm::Single;
inline constexpr auto kQuotientRemainder = AnswerForm::QuotientRemainder;
inline constexpr auto kFraction = AnswerForm::Fraction;

inline const std::vector<KnownSheet> kKnownSheets{
    {"FirstEasy", "简单", 1, 1,
     {{1, "2×8=", kSingle, 16, 0},
      {2, "1＋10＝", kSingle, 11, 0},
      {3, "9×9=", kSingle, 81, 0},
      {4, "2-2=", kSingle, 0, 0},
      {5, "6÷3=", kQuotientRemainder, 2, 0},
      {9, "9÷6=", kQuotientRemainder, 1, 3},
      {11, "10÷3=", kQuotientRemainder, 3, 1}}},
    // The second sheet goes on with the draws that follow the last draw of the first.
    {"SecondEasy", "简单", 1, 2,
     {{1, "1＋3＝", kSingle, 4, 0},
      {2, "9-7=", kSingle, 2, 0},
      {3, "1×10=", kSingle, 10, 0},
      {4, "10-4=", kSingle, 6, 0}}},
    {"FirstMedium", "中等", 10, 1,
     {{1, "51×95=", kSingle, 4845, 0},
      {2, "29＋69＝", kSingle, 98, 0},
      {3, "22×66=", kSingle, 1452, 0},
      {4, "86-73=", kSingle, 13, 0},
      {5, "31-14=", kSingle, 17, 0}}},
    {"FirstHard", "困难", 0, 1,
     {{1, "1/70＋25/79＝", kFraction, 1829, 5530}, // 1/70 + 25/79 = 1829/5530
      {2, "65-6=", kSingle, 59, 0},
      {3, "14/31＋23/24＝", kFraction, 1049, 744},
      {5, "17/19＋3/8＝", kFraction, 193, 152},
      {6, "18/23-19/30＝", kFraction, 103, 690},
      {9, "71-51=", kSingle, 20, 0},
      {13, "40÷27=", kQuotientRemainder, 1, 13},
      {18, "69/85-27/50＝", kFraction, 231, 850}}},
    // Row 15 is the first row of a run of hard sheets whose two fractions are equal; the rows
    // after it are those of a run that drew nothing extra for it.
    {"HardSheet113", "困难", 0, 113,
     {{14, "28/41＋9/11＝", kFraction, 677, 451},
      {15, "1/10-1/10＝", kFraction, 0, 1},
      {16, "13/16-9/35＝", kFraction, 311, 560},
      {17, "22＋69＝", kSingle, 91, 0}}},
};

} // namespace engine::known
