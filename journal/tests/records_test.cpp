// Level names, question kinds and the journal's times.
#include "journal/clock.h"
#include "journal/records.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

using journal::Level;
using journal::QuestionKind;

struct LevelCase {
    const char* name;
    std::optional<Level> level;
};

class LevelNames : public ::testing::TestWithParam<LevelCase> {};

TEST_P(LevelNames, ReadInChineseOrEnglishInAnyCase)
{
    EXPECT_EQ(journal::LevelFromName(GetParam().name), GetParam().level);
}

INSTANTIATE_TEST_SUITE_P(Names, LevelNames,
                         ::testing::Values(LevelCase{"简单", Level::Easy}, LevelCase{"中等", Level::Medium},
                                           LevelCase{"困难", Level::Hard}, LevelCase{"easy", Level::Easy},
                                           LevelCase{"EASY", Level::Easy}, LevelCase{"Medium", Level::Medium},
                                           LevelCase{"hArD", Level::Hard}, LevelCase{"easy ", std::nullopt},
                                           LevelCase{"", std::nullopt}, LevelCase{"简", std::nullopt},
                                           LevelCase{"easier", std::nullopt}));

TEST(LevelNames, RoundTrip)
{
    for (const Level level : {Level::Easy, Level::Medium, Level::Hard})
        EXPECT_EQ(journal::LevelFromName(journal::LevelName(level)), level);
}

struct KindCase {
    engine::AnswerForm form;
    const char* question;
    QuestionKind kind;
};

class QuestionKinds : public ::testing::TestWithParam<KindCase> {};

// The questions as the generators write them (the first sheets of each level).
TEST_P(QuestionKinds, FollowTheSignAndTheForm)
{
    const QuestionKind kind = journal::KindOf(GetParam().form, GetParam().question);
    EXPECT_EQ(kind, GetParam().kind) << GetParam().question;
    EXPECT_EQ(journal::KindFromName(journal::KindName(kind)), kind);
}

INSTANTIATE_TEST_SUITE_P(
    Questions, QuestionKinds,
    ::testing::Values(KindCase{engine::AnswerForm::Single, "1＋10＝", QuestionKind::Add},
                      KindCase{engine::AnswerForm::Single, "2-2=", QuestionKind::Subtract},
                      KindCase{engine::AnswerForm::Single, "2×8=", QuestionKind::Multiply},
                      KindCase{engine::AnswerForm::QuotientRemainder, "9÷6=", QuestionKind::Divide},
                      KindCase{engine::AnswerForm::Fraction, "1/2＋1/3＝", QuestionKind::FractionAdd},
                      KindCase{engine::AnswerForm::Fraction, "34/61-6/43＝", QuestionKind::FractionSubtract}));

TEST(FormNames, AreTheNamesOfTheSheetsListing)
{
    for (const auto form : {engine::AnswerForm::Single, engine::AnswerForm::QuotientRemainder,
                            engine::AnswerForm::Fraction})
        EXPECT_EQ(journal::FormFromName(journal::FormName(form)), form);
    EXPECT_EQ(journal::FormName(engine::AnswerForm::QuotientRemainder), "QuotientRemainder");
    EXPECT_EQ(journal::FormFromName("fraction"), std::nullopt);
}

struct TimeCase {
    const char* text;
    std::optional<std::int64_t> ms;
};

class IsoTimes : public ::testing::TestWithParam<TimeCase> {};

TEST_P(IsoTimes, ReadAsTheMomentTheyName)
{
    EXPECT_EQ(journal::ParseIsoTime(GetParam().text), GetParam().ms) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, IsoTimes,
    ::testing::Values(TimeCase{"1970-01-01T00:00:00.000+00:00", 0},
                      TimeCase{"1970-01-01T08:00:00.001+08:00", 1},
                      TimeCase{"2025-03-01T09:15:02.123+08:00", 1740791702123},
                      TimeCase{"2025-03-01T01:15:02.123Z", 1740791702123},
                      TimeCase{"2025-02-28T20:15:02.1234-05:00", 1740791702123},
                      TimeCase{"2025-03-01T01:15:02-00:00", 1740791702000},
                      TimeCase{"2024-02-29T12:00:00.000+00:00", 1709208000000},
                      TimeCase{"2023-02-29T12:00:00.000+00:00", std::nullopt},
                      TimeCase{"2025-03-01 09:15:02.123+08:00", std::nullopt},
                      TimeCase{"2025-03-01T09:15:02.123", std::nullopt},
                      TimeCase{"2025-03-01T09:15:02.+08:00", std::nullopt},
                      TimeCase{"2025-03-01T24:00:00.000+08:00", std::nullopt},
                      TimeCase{"2025-03-01T09:15:02.123+0800", std::nullopt},
                      TimeCase{"", std::nullopt}));

TEST(IsoTimes, LocalTimeCarriesItsOffsetInEveryZone)
{
    const char* kept = std::getenv("TZ");
    const std::string before = kept ? kept : "";
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    for (const char* zone : {"Asia/Shanghai", "America/St_Johns", "UTC", "Pacific/Kiritimati"}) {
        setenv("TZ", zone, 1);
        tzset();
        const std::string text = journal::IsoLocalTime(now);
        EXPECT_EQ(text.size(), 29u) << text;
        EXPECT_EQ(journal::ParseIsoTime(text), ms) << zone << ": " << text;
    }
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    EXPECT_EQ(journal::IsoLocalTime(std::chrono::system_clock::time_point(std::chrono::milliseconds(1740791702123))),
              "2025-03-01T09:15:02.123+08:00");
    if (kept)
        setenv("TZ", before.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(IsoDates, OnlyDaysOfTheCalendar)
{
    EXPECT_TRUE(journal::IsIsoDate("2024-02-29"));
    EXPECT_TRUE(journal::IsIsoDate("2025-12-31"));
    EXPECT_FALSE(journal::IsIsoDate("2025-02-29"));
    EXPECT_FALSE(journal::IsIsoDate("2025-13-01"));
    EXPECT_FALSE(journal::IsIsoDate("2025-1-01"));
    EXPECT_FALSE(journal::IsIsoDate("2025-01-01T"));
}

} // namespace
