/*
 * Ties each level to its names and number factor and picks the generator for it. The lookups share
 * one scan over kLevels that returns the first match, or no value when nothing fits.
 */
#include "engine/level.h"

#include "engine/generators.h"
#include "engine/texts.h"

#include <algorithm>

namespace engine {
namespace {

// Indexed by the numeric value of Level, so the rows must keep the order of that enum.
constexpr std::array<LevelNames, kLevels.size()> kNames{{
    {gbk::kEasy, "简单", "easy", 1},
    {gbk::kMedium, "中等", "medium", 10},
    {gbk::kHard, "困难", "hard", 0},
}};

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameWord(std::string_view typed, std::string_view word)
{
    // Only the typed side is lowered, so word must be lower case already; differing lengths never
    // match.
    return std::equal(typed.begin(), typed.end(), word.begin(), word.end(),
                      [](char a, char b) { return AsciiLower(a) == b; });
}

template <typename Matches>
std::optional<Level> FindLevel(Matches matches)
{
    for (const Level level : kLevels) {
        if (matches(NamesOf(level)))
            return level;
    }
    return std::nullopt;
}

} // namespace

const LevelNames& NamesOf(Level level)
{
    return kNames[static_cast<std::size_t>(level)];
}

std::optional<Level> LevelFromShown(std::string_view gbk)
{
    return FindLevel([gbk](const LevelNames& names) { return gbk == names.shown; });
}

std::optional<Level> LevelFromName(std::string_view name)
{
    return FindLevel([name](const LevelNames& names) { return name == names.text || SameWord(name, names.word); });
}

std::optional<Level> StandardLevelOf(std::int32_t levelFactor)
{
    // Hard carries factor 0, which the first test excludes, so a levelFactor of 0 finds no level.
    return FindLevel([levelFactor](const LevelNames& names) { return names.factor != 0 && names.factor == levelFactor; });
}

QuizSheet GenerateSheet(SheetState& state, Level level)
{
    if (level == Level::Hard)
        return GenerateHardSheet(state);
    state.levelFactor = NamesOf(level).factor;
    return GenerateStandardSheet(state);
}

} // namespace engine
