/*
 * Makes numbered sheets one after another from a single engine state, resetting it before each one
 * and copying the answers out before the next reset.
 */
#include "sheets/sheet_run.h"

#include "engine/level.h"

namespace sheets {

Sheet SheetRun::Next(engine::Level level)
{
    Sheet sheet;
    sheet.number = ++generated_;
    sheet.level = level;
    engine::ResetSheetState(state_);
    sheet.rows = engine::GenerateSheet(state_, level);
    for (int r = 1; r <= engine::kRows; ++r) {
        auto& cells = sheet.answers[static_cast<std::size_t>(r - 1)];
        cells = {state_.answerTable.at(r, 1), state_.answerTable.at(r, 2)};
    }
    return sheet;
}

} // namespace sheets
