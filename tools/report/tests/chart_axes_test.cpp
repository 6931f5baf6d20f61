// The time charts' axes over spans from one sheet to ten years: every tick reads the time or the
// value it stands at, no two ticks read the same, and the unit and the labels' form fit the span.
#include "report/chart_axes.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// The offset inside the text fixes the instant, so the result does not depend on the zone of the
// machine that runs the tests: 09:00 at +08:00 and 01:00 at UTC give the same number.
std::int64_t Ms(const char* isoTime)
{
    return QDateTime::fromString(QString::fromLatin1(isoTime), Qt::ISODateWithMs).toMSecsSinceEpoch();
}

// Relies on set::insert returning false in second for a label already present. EXPECT rather than
// ASSERT lets the loop go on, so one run names each repeated label of the axis.
void ExpectDistinct(const report::Axis& axis, const std::string& what)
{
    std::set<std::string> labels;
    for (const auto& tick : axis.ticks)
        EXPECT_TRUE(labels.insert(tick.label).second) << what << ": " << tick.label << " twice";
}

// first and last are written at the same offset as offsetHours, so a case's expected labels can be
// read straight from its own texts.
struct Span {
    const char* name;
    const char* first;
    const char* last;
    int offsetHours;     // the child's clock
    const char* format;  // what every tick reads, as QDateTime writes it
    const char* title;
};

// Between them the cases cover each form of label. Where a label leaves out the year, a title may
// supply it: "MM-dd" ticks around New Year go with a title naming both years, while "yyyy-MM"
// ticks carry the year and need no title.
const Span kSpans[] = {
    {"OneSheet", "2025-03-01T09:00:00.000+08:00", "2025-03-01T09:00:00.000+08:00", 8, "HH:mm", "2025-03-01"},
    {"OneSheetJustAfterMidnight", "2025-03-01T00:05:00.000+08:00", "2025-03-01T00:05:00.000+08:00", 8, "HH:mm",
     "2025-03-01"},
    {"AMorning", "2025-03-01T08:10:00.000+08:00", "2025-03-01T09:40:00.000+08:00", 8, "HH:mm", "2025-03-01"},
    {"AWholeDay", "2025-03-01T00:30:00.000+08:00", "2025-03-01T23:50:00.000+08:00", 8, "HH:mm", "2025-03-01"},
    {"ADayWestOfUtc", "2025-03-01T07:00:00.000-05:00", "2025-03-01T21:30:00.000-05:00", -5, "HH:mm",
     "2025-03-01"},
    {"AnEveningAndTheMorningAfter", "2025-03-01T20:00:00.000+08:00", "2025-03-02T09:00:00.000+08:00", 8,
     "MM-dd HH:mm", ""},
    {"AWeek", "2025-03-01T09:00:00.000+08:00", "2025-03-07T18:00:00.000+08:00", 8, "MM-dd", "2025"},
    {"AMonth", "2025-03-01T09:00:00.000+08:00", "2025-03-31T18:00:00.000+08:00", 8, "MM-dd", "2025"},
    {"AroundNewYear", "2025-12-20T09:00:00.000+08:00", "2026-01-10T18:00:00.000+08:00", 8, "MM-dd",
     "2025 至 2026"},
    {"AYear", "2025-03-01T09:00:00.000+08:00", "2026-02-28T18:00:00.000+08:00", 8, "yyyy-MM", ""},
    {"TenYears", "2020-03-01T09:00:00.000+08:00", "2030-02-28T18:00:00.000+08:00", 8, "yyyy", ""},
};

class TimeAxis : public ::testing::TestWithParam<Span> {};

TEST_P(TimeAxis, TicksReadTheirOwnTimeOnceEachAroundEverySheet)
{
    const Span& span = GetParam();
    const std::int64_t first = Ms(span.first);
    const std::int64_t last = Ms(span.last);
    const report::Axis axis = report::TimeAxis(first, last, span.offsetHours * 3600);
    EXPECT_EQ(axis.title, span.title);
    // Strict on both sides, so a sheet's point never lies on the edge. It also keeps the range
    // wider than zero when first equals last, as in OneSheet.
    EXPECT_LT(axis.min, static_cast<double>(first));
    EXPECT_GT(axis.max, static_cast<double>(last));
    ASSERT_GE(axis.ticks.size(), 2u);
    EXPECT_LE(axis.ticks.size(), 7u);
    // Built from the same seconds as the axis was given, 28800 for +8 and -18000 for -5, so both
    // sides of the label comparison use the child's clock.
    const QTimeZone zone(span.offsetHours * 3600);
    // Starting from the axis's minimum makes the first tick lie strictly inside the axis, and each
    // later tick strictly after the one before it. The last tick may stand on the maximum.
    double before = axis.min;
    for (const auto& tick : axis.ticks) {
        EXPECT_GT(tick.value, before);
        EXPECT_LE(tick.value, axis.max);
        before = tick.value;
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(static_cast<std::int64_t>(tick.value), zone);
        EXPECT_EQ(tick.label, at.toString(QString::fromLatin1(span.format)).toStdString());
        // The first test keeps index 4 within the text when the title is empty. "2025-03-01" has
        // '-' there, "2025" has its terminating zero and "2025 至 2026" a space, so the day check
        // runs for day titles alone.
        if (*span.title && span.title[4] == '-') { // a day's axis stays within that day
            EXPECT_EQ(at.toString(QStringLiteral("yyyy-MM-dd")).toStdString(), span.title);
        }
    }
    ExpectDistinct(axis, span.name);
}

INSTANTIATE_TEST_SUITE_P(Spans, TimeAxis, ::testing::ValuesIn(kSpans),
                         [](const auto& info) { return std::string(info.param.name); });

// perMinute turns minutes into the axis's unit: 60 when the unit is seconds, 1 when it is minutes.
struct Longest {
    double minutes;
    const char* unit;
    double perMinute;
    std::vector<std::string> labels;
};

// Under two minutes in seconds, else minutes; steps of 1, 2 or 5 times a power of ten, with the
// decimals the step needs.
TEST(SheetTimeAxis, FitsTheLongestSheetWithDistinctLabels)
{
    // A longest sheet of 0 still gets a usable axis up to 1.5. At 0.1 minutes, 6 seconds, the
    // steps are 2 and the axis goes on to 8; 1.5 minutes is 90 seconds, so steps of 20 end at 100.
    const Longest cases[] = {
        {0, "秒", 60, {"0.0", "0.5", "1.0", "1.5"}},
        {0.02, "秒", 60, {"0.0", "0.5", "1.0", "1.5"}},
        {0.1, "秒", 60, {"0", "2", "4", "6", "8"}},
        {0.5, "秒", 60, {"0", "10", "20", "30", "40"}},
        {1.5, "秒", 60, {"0", "20", "40", "60", "80", "100"}},
        {2.9, "分钟", 1, {"0", "1", "2", "3", "4"}},
        {13.5, "分钟", 1, {"0", "5", "10", "15"}},
        {811, "分钟", 1, {"0", "200", "400", "600", "800", "1000"}},
    };
    for (const Longest& c : cases) {
        const report::DurationAxis axis = report::SheetTimeAxis(c.minutes);
        EXPECT_EQ(axis.axis.title, c.unit) << c.minutes;
        EXPECT_EQ(axis.perMinute, c.perMinute) << c.minutes;
        std::vector<std::string> labels;
        for (const auto& tick : axis.axis.ticks)
            labels.push_back(tick.label);
        EXPECT_EQ(labels, c.labels) << c.minutes;
        EXPECT_EQ(axis.axis.min, 0);
        // The axis ends exactly on its last tick, and the next check makes that end reach the
        // longest sheet: 13.5 minutes fits under 15.
        EXPECT_EQ(axis.axis.max, axis.axis.ticks.back().value) << c.minutes;
        EXPECT_GE(axis.axis.max, c.minutes * c.perMinute) << c.minutes;
        ExpectDistinct(axis.axis, std::to_string(c.minutes));
    }
}

} // namespace
