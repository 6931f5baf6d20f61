// Question kinds, values read from a journal, and the journal's times.
#include "journal/clock.h"
#include "journal/records.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

using journal::QuestionKind;

// One row of the table below. The same stored text is expected from KindName and given to
// StoredKind::Read, so a name changed on one side only fails.
struct KindCase {
    QuestionKind kind;
    const char* stored;
    const char* label;
};

class QuestionKinds : public ::testing::TestWithParam<KindCase> {};

// Each operation a generator writes on its rows has its stored name and its label for a parent.
TEST_P(QuestionKinds, HaveTheirStoredNamesAndLabels)
{
    EXPECT_EQ(journal::KindName(GetParam().kind), GetParam().stored);
    EXPECT_EQ(journal::KindLabel(GetParam().kind), GetParam().label);
    EXPECT_EQ(journal::StoredKind::Read(GetParam().stored), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(Kinds, QuestionKinds,
                         ::testing::Values(KindCase{QuestionKind::Add, "add", "整数加法"},
                                           KindCase{QuestionKind::Subtract, "subtract", "整数减法"},
                                           KindCase{QuestionKind::Multiply, "multiply", "整数乘法"},
                                           KindCase{QuestionKind::Divide, "divide", "整数除法（带余数）"},
                                           KindCase{QuestionKind::FractionAdd, "fraction-add", "分数加法"},
                                           KindCase{QuestionKind::FractionSubtract, "fraction-subtract", "分数减法"}));

// What a journal holds is read into the engine's values by the names this version stores; any other
// text, as a newer version may store, is kept and shown as it was stored.
TEST(StoredValues, KnownByTheirStoredNamesOthersKeptAsStored)
{
    const auto hard = journal::StoredLevel::Read("困难");
    EXPECT_EQ(hard, engine::Level::Hard);
    EXPECT_EQ(hard.text(), "困难");
    EXPECT_EQ(journal::StoredForm::Read("Fraction"), engine::AnswerForm::Fraction);
    EXPECT_EQ(journal::StoredKind::Read("fraction-add"), QuestionKind::FractionAdd);

    // Matching is exact: an English name, an unlisted level, a trailing space and an empty text
    // all stay unknown, with no trimming and no default level.
    for (const char* text : {"hard", "超难", "困难 ", ""}) {
        const auto level = journal::StoredLevel::Read(text);
        EXPECT_EQ(level.known(), std::nullopt) << text;
        EXPECT_EQ(level.text(), text);
    }
    const auto kind = journal::StoredKind::Read("power");
    EXPECT_EQ(kind.known(), std::nullopt);
    EXPECT_EQ(kind.text(), "power");
    // Both sides are unknown, so comparing known() alone would find two empty optionals equal;
    // their differing texts must keep them apart.
    EXPECT_FALSE(kind == journal::StoredKind::Read("Add"));
    EXPECT_EQ(journal::StoredForm::Read("fraction").known(), std::nullopt);
}

struct TimeCase {
    const char* text;
    // Empty when the text must be refused. No number could mark that, since -1 is itself a moment,
    // one millisecond before 1970.
    std::optional<std::int64_t> ms;
};

class IsoTimes : public ::testing::TestWithParam<TimeCase> {};

TEST_P(IsoTimes, ReadAsTheMomentTheyName)
{
    EXPECT_EQ(journal::ParseIsoTime(GetParam().text), GetParam().ms) << GetParam().text;
}

// The offset is subtracted to reach UTC: 09:15:02.123+08:00 and 01:15:02.123Z are one moment, and
// 20:15:02.1234-05:00 on 28 February reaches it by adding five hours, its fourth decimal dropped.
// The fraction may be left out, but a point needs digits after it and an offset needs its colon.
// 1900 has no 29 February while 2000 has one, by the century rule.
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
                      TimeCase{"2000-02-29T12:00:00.000+00:00", 951825600000},
                      TimeCase{"1900-02-29T12:00:00.000+00:00", std::nullopt},
                      TimeCase{"2100-03-01T00:00:00.000+00:00", 4107542400000},
                      TimeCase{"1969-12-31T23:59:59.999+00:00", -1},
                      TimeCase{"2025-04-31T12:00:00.000+00:00", std::nullopt},
                      TimeCase{"2025-00-10T12:00:00.000+00:00", std::nullopt},
                      TimeCase{"2025-03-01 09:15:02.123+08:00", std::nullopt},
                      TimeCase{"2025-03-01T09:15:02.123", std::nullopt},
                      TimeCase{"2025-03-01T09:15:02.+08:00", std::nullopt},
                      TimeCase{"2025-03-01T24:00:00.000+08:00", std::nullopt},
                      TimeCase{"2025-03-01T09:15:02.123+0800", std::nullopt},
                      TimeCase{"", std::nullopt}));

TEST(IsoTimes, LocalTimeCarriesItsOffsetInEveryZone)
{
    const char* kept = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer from getenv; afterwards kept only tells
    // whether TZ was set.
    const std::string before = kept ? kept : "";
    const auto now = std::chrono::system_clock::now();
    // The text carries three decimals, so the clock's finer digits are cut off before comparing.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    // St. John's has a half hour in its offset and Kiritimati is 14 hours ahead, so whole-hour
    // arithmetic or a limit of 12 would fail here.
    for (const char* zone : {"Asia/Shanghai", "America/St_Johns", "UTC", "Pacific/Kiritimati"}) {
        setenv("TZ", zone, 1);
        // Makes the C library take up the new TZ, which some local time functions need not reread
        // themselves.
        tzset();
        const std::string text = journal::IsoLocalTime(now);
        // 10 for the date, 1 for the T, 12 for the time and 6 for the offset; UTC is written
        // +00:00 too, as Z would give 24.
        EXPECT_EQ(text.size(), 29u) << text;
        EXPECT_EQ(journal::ParseIsoTime(text), ms) << zone << ": " << text;
    }
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    EXPECT_EQ(journal::IsoLocalTime(std::chrono::system_clock::time_point(std::chrono::milliseconds(1740791702123))),
              "2025-03-01T09:15:02.123+08:00");
    setenv("TZ", "UTC", 1);
    tzset();
    // This needs rounding down to second -1 with 999 milliseconds left over; rounding towards zero
    // would give second 0 and a fraction of -1.
    EXPECT_EQ(journal::IsoLocalTime(std::chrono::system_clock::time_point(std::chrono::milliseconds(-1))),
              "1969-12-31T23:59:59.999+00:00");
    // before is empty for an unset TZ and for an empty one, so kept decides which state later
    // tests get back.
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
    EXPECT_FALSE(journal::IsIsoDate("2025-06-00"));
    EXPECT_FALSE(journal::IsIsoDate("2025-13-01"));
    // Each field needs its full width, and nothing may follow the day.
    EXPECT_FALSE(journal::IsIsoDate("2025-1-01"));
    EXPECT_FALSE(journal::IsIsoDate("2025-01-01T"));
}

} // namespace
