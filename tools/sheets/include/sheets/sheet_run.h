// Generates sheets exactly as a run of the program does, from program start.
#pragma once

#include "sheets/sheet_request.h"

#include "engine/sheet_state.h"

#include <array>
#include <cstdint>

namespace sheets {

// One generated sheet: its place in the run, its level, its 20 rows and the two AnswerTable
// cells of every row as the generator left them.
struct Sheet {
    int number = 0;
    engine::Level level = engine::Level::Easy;
    engine::QuizSheet rows;
    std::array<std::array<std::int32_t, 2>, engine::kRows> answers{};
};

// The sheet state of one program run. The program sets LevelFactor when a standard quiz window
// opens and a hard sheet leaves it alone, so setting it before every standard sheet draws the
// same numbers; ResetSheetState comes before every sheet and the random sequence runs on.
class SheetRun {
public:
    Sheet Next(engine::Level level);

private:
    engine::SheetState state_;
    int generated_ = 0;
};

} // namespace sheets
