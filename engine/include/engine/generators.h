// The two sheet generators. Each fills state.answerTable row by row and returns the 20 rows in
// row order; the caller must have called ResetSheetState just before.
#pragma once

#include "engine/sheet_state.h"

#include <array>
#include <cstdint>
#include <vector>

namespace engine {

// One number a generator drew: the bounds it gave RandomInRange and the value it got.
struct Draw {
    std::int32_t lo = 0;
    std::int32_t hi = 0;
    std::int32_t value = 0;
    bool operator==(const Draw&) const = default;
};

// Every draw of a sheet in the order it was made, those of row r at index r - 1.
using SheetDraws = std::array<std::vector<Draw>, kRows>;

// Whole-number sheet for 简单 (levelFactor 1) or 中等 (levelFactor 10).
QuizSheet GenerateStandardSheet(SheetState& state);

// Sheet for 困难: whole-number rows on 1..100 mixed with sums and differences of fractions.
QuizSheet GenerateHardSheet(SheetState& state);

// The same sheets, with every draw written down in `draws`, for a caller that wants to see what
// the redraw loops did. They draw exactly what the two above draw.
QuizSheet GenerateStandardSheetWithDraws(SheetState& state, SheetDraws& draws);
QuizSheet GenerateHardSheetWithDraws(SheetState& state, SheetDraws& draws);

} // namespace engine
