// The two sheet generators. Each fills state.answerTable row by row and returns the 20 rows in
// row order; the caller must have called ResetSheetState just before.
#pragma once

#include "engine/sheet_state.h"

namespace engine {

// Whole-number sheet for 简单 (levelFactor 1) or 中等 (levelFactor 10).
QuizSheet GenerateStandardSheet(SheetState& state);

// Sheet for 困难: whole-number rows on 1..100 mixed with sums and differences of fractions.
QuizSheet GenerateHardSheet(SheetState& state);

} // namespace engine
