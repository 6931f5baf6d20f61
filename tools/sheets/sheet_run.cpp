#include "sheet_run.h"

#include "engine/generators.h"

namespace sheets {

Sheet SheetRun::Next(Level level)
{
    Sheet sheet;
    sheet.number = ++generated_;
    sheet.level = level;
    if (level == Level::Hard) {
        engine::ResetSheetState(state_);
        sheet.rows = engine::GenerateHardSheet(state_);
    } else {
        state_.levelFactor = level == Level::Easy ? 1 : 10;
        engine::ResetSheetState(state_);
        sheet.rows = engine::GenerateStandardSheet(state_);
    }
    for (int r = 1; r <= engine::kRows; ++r) {
        auto& cells = sheet.answers[static_cast<std::size_t>(r - 1)];
        cells = {state_.answerTable.at(r, 1), state_.answerTable.at(r, 2)};
    }
    return sheet;
}

} // namespace sheets
