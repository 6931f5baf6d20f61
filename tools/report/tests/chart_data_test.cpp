// The series the report's charts are drawn from, on journals of two machines: each level's series
// holds that level's sheets only, the time chart is in minutes, and the kind bars give the share
// answered right.
#include "report/chart_data.h"
#include "journal/writer.h"
#include "sample_sheet.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::Level;
using journal::testing::SampleSheet;

std::int64_t Ms(const char* isoTime)
{
    return QDateTime::fromString(QString::fromLatin1(isoTime), Qt::ISODateWithMs).toMSecsSinceEpoch();
}

// The writer is destroyed on return, before SetUp opens the journals for reading. The assignment
// inside ASSERT_FALSE keeps the failure, so that its message can be printed when it converts to
// true.
void Write(const std::string& file, std::initializer_list<journal::SheetRecord> sheets)
{
    journal::JournalWriter writer(file);
    for (const auto& sheet : sheets) {
        journal::Failure failure;
        ASSERT_FALSE(failure = writer.Write(sheet)) << failure.message;
    }
}

// The time is compared as an instant and not as text, so an expected point may be written at
// whichever offset its sheet was graded in.
struct Expected {
    const char* gradedAt;
    double value;
};

// The size is asserted before the loop because the loop indexes series.points by the expected
// list; a shorter series would be read past its end. The tolerance allows for rounding when
// milliseconds become minutes.
void ExpectSeries(const report::LevelSeries& series, const char* level, const std::vector<Expected>& expected)
{
    EXPECT_EQ(series.level, level);
    ASSERT_EQ(series.points.size(), expected.size()) << level;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(series.points[i].gradedMs, Ms(expected[i].gradedAt)) << level << " point " << i;
        EXPECT_NEAR(series.points[i].value, expected[i].value, 1e-9) << level << " point " << i;
    }
}

// folder is declared before journals, so it is destroyed after it: whatever journals holds is let
// go before the files are removed.
class ChartData : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        const std::string first = QDir(folder.path()).filePath(QStringLiteral("pc-1.sqlite3")).toStdString();
        const std::string second = QDir(folder.path()).filePath(QStringLiteral("pc-2.sqlite3")).toStdString();
        // Each sample sheet is shown at 07:59 of its day: 61 minutes to 09:00, 811 to 21:30.
        Write(first, {SampleSheet(1, Level::Easy, 20, "2025-03-01T09:00:00.000+08:00"),
                      SampleSheet(2, Level::Medium, 11, "2025-03-02T09:00:00.000+08:00"),
                      SampleSheet(1, Level::Hard, 6, "2025-03-04T09:00:00.000+08:00")});
        // 21:30 at -05:00 is 10:30 on March 2 at +08:00, an hour and a half after the other medium
        // sheet. Sorting by the written date would put it first; sorting by the instant puts it
        // second.
        Write(second, {SampleSheet(1, Level::Medium, 15, "2025-03-01T21:30:00.000-05:00", "小红"),
                       SampleSheet(2, Level::Easy, 19, "2025-03-03T09:00:00.000+08:00", "小红")});
        std::string error;
        ASSERT_TRUE(journals.Open({first, second}, false, &error)) << error;
        ASSERT_TRUE(report::Summarize(journals, {}, 10, summary, &error)) << error;
    }

    QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/charts-XXXXXX")};
    report::Journals journals;
    report::Summary summary;
};

TEST_F(ChartData, EachLevelsSeriesHoldsItsOwnSheetsByTheTimeOfGrading)
{
    // The fixture's five sheets divide into two easy, two medium and one hard. The series come in
    // that fixed order of levels, and a series mixes the sheets of both journals.
    const report::ChartData data = report::BuildChartData(summary);
    ASSERT_EQ(data.rightPerSheet.size(), 3u);
    ExpectSeries(data.rightPerSheet[0], "简单",
                 {{"2025-03-01T09:00:00.000+08:00", 20}, {"2025-03-03T09:00:00.000+08:00", 19}});
    ExpectSeries(data.rightPerSheet[1], "中等",
                 {{"2025-03-02T09:00:00.000+08:00", 11}, {"2025-03-01T21:30:00.000-05:00", 15}});
    ExpectSeries(data.rightPerSheet[2], "困难", {{"2025-03-04T09:00:00.000+08:00", 6}});
}

TEST_F(ChartData, TheTimeChartIsInMinutes)
{
    const report::ChartData data = report::BuildChartData(summary);
    ASSERT_EQ(data.minutesPerSheet.size(), 3u);
    ExpectSeries(data.minutesPerSheet[0], "简单",
                 {{"2025-03-01T09:00:00.000+08:00", 61}, {"2025-03-03T09:00:00.000+08:00", 61}});
    // The 811 comes from a sheet shown and graded at -05:00: 07:59 to 21:30 is 13 hours 31
    // minutes. Mixing the offsets of the two times would change it.
    ExpectSeries(data.minutesPerSheet[1], "中等",
                 {{"2025-03-02T09:00:00.000+08:00", 61}, {"2025-03-01T21:30:00.000-05:00", 811}});
    ExpectSeries(data.minutesPerSheet[2], "困难", {{"2025-03-04T09:00:00.000+08:00", 61}});
}

// Whole-number rows are divisions (rows 1, 5, 9, ...) or products; a hard sheet's even rows are
// fraction subtractions. Right: divisions 19 of 25, products 49 of 65, fraction subtractions 3 of 10.
TEST_F(ChartData, KindBarsGiveTheShareAnsweredRight)
{
    const report::ChartData data = report::BuildChartData(summary);
    // Kinds that no row belongs to are listed too, with 0 rather than the result of a division by
    // zero. The others follow from the counts: 49 of 65 is about 75.4, 19 of 25 is 76 and 3 of 10
    // is 30.
    const std::vector<std::pair<const char*, double>> expected{{"整数加法", 0},          {"整数减法", 0},
                                                               {"整数乘法", 4900.0 / 65}, {"整数除法", 76},
                                                               {"分数加法", 0},          {"分数减法", 30}};
    ASSERT_EQ(data.kinds.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(data.kinds[k].label, expected[k].first) << k;
        EXPECT_NEAR(data.kinds[k].percentRight, expected[k].second, 1e-9) << expected[k].first;
    }
}

} // namespace
