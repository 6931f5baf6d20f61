// The levels' names and factors, the form names, and the sheet of a level.
#include "engine/generators.h"
#include "engine/level.h"
#include "gbk_test_util.h"

#include <gtest/gtest.h>

#include <optional>

namespace engine {
namespace {

using testing::Gbk;

struct NameCase {
    const char* name;
    // Holds nullopt where the name must be refused.
    std::optional<Level> level;
};

class LevelNamesRead : public ::testing::TestWithParam<NameCase> {};

TEST_P(LevelNamesRead, InChineseOrEnglishInAnyCase)
{
    EXPECT_EQ(LevelFromName(GetParam().name), GetParam().level);
}

// Letter case is ignored, but the whole name must match: a space at the end, a part of a name
// ("简") and a longer word ("easier") are refused. The cases get numbers as test names, since
// Chinese or empty text cannot be part of one.
INSTANTIATE_TEST_SUITE_P(Names, LevelNamesRead,
                         ::testing::Values(NameCase{"简单", Level::Easy}, NameCase{"中等", Level::Medium},
                                           NameCase{"困难", Level::Hard}, NameCase{"easy", Level::Easy},
                                           NameCase{"EASY", Level::Easy}, NameCase{"Medium", Level::Medium},
                                           NameCase{"hArD", Level::Hard}, NameCase{"easy ", std::nullopt},
                                           NameCase{"", std::nullopt}, NameCase{"简", std::nullopt},
                                           NameCase{"easier", std::nullopt}));

// Follows a level's three spellings back to it: the UTF-8 text, the English word and the GBK text
// that the level window shows, which must be the same name in another encoding.
TEST(LevelNames, EveryNameLeadsBackToItsLevel)
{
    for (const Level level : kLevels) {
        const engine::LevelNames& names = NamesOf(level);
        EXPECT_EQ(LevelFromName(names.text), level);
        EXPECT_EQ(LevelFromName(names.word), level);
        EXPECT_EQ(LevelFromShown(names.shown), level);
        EXPECT_EQ(names.shown, Gbk(names.text)) << names.text;
    }
    // The loop would still pass if two levels had swapped all their names, so some are pinned to
    // fixed texts.
    EXPECT_EQ(NamesOf(Level::Easy).text, "简单");
    EXPECT_EQ(NamesOf(Level::Medium).word, "medium");
}

TEST(LevelNames, TheLevelWindowsTextIsComparedByteForByte)
{
    EXPECT_EQ(LevelFromShown(Gbk("中等")), Level::Medium);
    // Even the right name in UTF-8 is refused here, because its bytes differ from the GBK ones. So
    // are the English word, added spaces, a part of the name and an empty text.
    for (const std::string& text : {std::string("中等"), std::string("medium"), Gbk("中等 "), Gbk(" 中等"), Gbk("中"),
                                   std::string()})
        EXPECT_EQ(LevelFromShown(text), std::nullopt) << text;
}

TEST(LevelFactors, AreThoseOfTheStandardGenerator)
{
    EXPECT_EQ(NamesOf(Level::Easy).factor, 1);
    EXPECT_EQ(NamesOf(Level::Medium).factor, 10);
    EXPECT_EQ(StandardLevelOf(1), Level::Easy);
    EXPECT_EQ(StandardLevelOf(10), Level::Medium);
    // A hard sheet has no standard factor, so 0 gives no level, like other numbers that are
    // neither 1 nor 10.
    for (const std::int32_t factor : {0, 2, 100, -1})
        EXPECT_EQ(StandardLevelOf(factor), std::nullopt) << factor;
}

TEST(FormNames, AreTheNamesOfTheSheetsListing)
{
    EXPECT_EQ(FormName(AnswerForm::Single), "Single");
    EXPECT_EQ(FormName(AnswerForm::QuotientRemainder), "QuotientRemainder");
    EXPECT_EQ(FormName(AnswerForm::Fraction), "Fraction");
}

// A run through the levels in turn, made once by GenerateSheet and once as the quiz windows make
// their sheets: the same rows, answers and random sequence, and a hard sheet leaves LevelFactor
// as the last standard window set it.
TEST(GenerateSheet, MakesTheSheetsTheQuizWindowsMake)
{
    // Both states begin with the same fixed random state, so they stay equal only while both ways
    // draw the same numbers in the same order.
    SheetState byLevel, byWindow;
    // Taken round and round, this order puts a hard sheet after a medium and after an easy one,
    // and has an easy and a medium sheet follow one of their own level.
    const Level order[] = {Level::Medium, Level::Hard, Level::Easy, Level::Easy, Level::Hard, Level::Medium};
    for (int n = 0; n < 30; ++n) {
        const Level level = order[n % 6];
        // Clears the answers and the count but keeps the random state and the factor, so a sheet
        // goes on where the one before stopped.
        ResetSheetState(byLevel);
        const QuizSheet made = GenerateSheet(byLevel, level);

        ResetSheetState(byWindow);
        // A hard sheet leaves the factor alone: the second sheet keeps the 10 of the medium one
        // before it, the fifth keeps the easy 1.
        if (level != Level::Hard)
            byWindow.levelFactor = NamesOf(level).factor;
        const QuizSheet shown = level == Level::Hard ? GenerateHardSheet(byWindow) : GenerateStandardSheet(byWindow);

        SCOPED_TRACE("sheet " + std::to_string(n + 1));
        for (std::size_t r = 0; r < made.size(); ++r) {
            EXPECT_EQ(made[r].question, shown[r].question);
            EXPECT_EQ(made[r].operation, shown[r].operation);
            // Sheet rows are indexed from 0 and table rows from 1, hence the added 1.
            EXPECT_EQ(byLevel.answerTable.at(static_cast<int>(r) + 1, 1), byWindow.answerTable.at(static_cast<int>(r) + 1, 1));
            EXPECT_EQ(byLevel.answerTable.at(static_cast<int>(r) + 1, 2), byWindow.answerTable.at(static_cast<int>(r) + 1, 2));
        }
        // Rows could agree while one side had made an extra draw. Comparing the state finds that
        // at once, before it shifts the next sheet.
        EXPECT_EQ(byLevel.randomState, byWindow.randomState);
        EXPECT_EQ(byLevel.levelFactor, byWindow.levelFactor);
        EXPECT_EQ(byLevel.hardRowKind, byWindow.hardRowKind);
    }
}

} // namespace
} // namespace engine
