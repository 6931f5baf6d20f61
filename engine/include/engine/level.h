// The three levels a child chooses from, with everything the program calls them and the factor of
// the standard generator, and the sheet of a level as the program makes it.
#pragma once

#include "engine/sheet_state.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace engine {

enum class Level { Easy, Medium, Hard };
inline constexpr std::array<Level, 3> kLevels{Level::Easy, Level::Medium, Level::Hard};

struct LevelNames {
    std::string_view shown; // GBK, as the level window offers it and its combo box holds it
    std::string_view text;  // the same in UTF-8, as the journal stores it and the tools print it
    std::string_view word;  // easy, medium, hard: the ASCII word a command line may use instead
    std::int32_t factor;    // LevelFactor of the standard generator; 0 for 困难, whose generator reads none
};

const LevelNames& NamesOf(Level level);

// The level a text of the level window names, compared byte for byte; nothing for any other text.
std::optional<Level> LevelFromShown(std::string_view gbk);

// The level a command line names: its UTF-8 text, or its ASCII word in any case.
std::optional<Level> LevelFromName(std::string_view name);

// The standard level whose factor LevelFactor holds; nothing for any other value.
std::optional<Level> StandardLevelOf(std::int32_t levelFactor);

// A sheet of the level as a quiz window of that level makes it after ResetSheetState: for 简单 and
// 中等, LevelFactor set to the level's factor and GenerateStandardSheet; for 困难 GenerateHardSheet,
// leaving LevelFactor as it is. The draws are those of the two generators.
QuizSheet GenerateSheet(SheetState& state, Level level);

} // namespace engine
