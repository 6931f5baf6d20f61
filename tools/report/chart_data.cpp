/*
 * Turns a summary into chart numbers: one walk over the sheets per level for each of the two line
 * charts, and a percentage per question kind for the bars.
 */
#include "report/chart_data.h"

#include <array>

namespace report {
namespace {

// Short names under the bars.
const std::array<const char*, journal::kQuestionKinds> kKindBars{"整数加法", "整数减法", "整数乘法",
                                                                  "整数除法", "分数加法", "分数减法"};

// A level without sheets still gets its series, with no points, so both charts have the same
// levels in the same order. Points keep the order of summary.sheets.
std::vector<LevelSeries> PerSheet(const Summary& summary, double (*value)(const journal::StoredSheet&))
{
    std::vector<LevelSeries> series;
    for (const engine::Level level : engine::kLevels) {
        LevelSeries& one = series.emplace_back();
        one.level = engine::NamesOf(level).text;
        for (const Sheet& sheet : summary.sheets) {
            if (sheet.stored.level == level)
                one.points.push_back({sheet.stored.gradedMs, value(sheet.stored)});
        }
    }
    return series;
}

double RightOf(const journal::StoredSheet& sheet) { return sheet.right; }
double MinutesOf(const journal::StoredSheet& sheet) { return sheet.seconds / 60.0; }

} // namespace

ChartData BuildChartData(const Summary& summary)
{
    ChartData data;
    data.rightPerSheet = PerSheet(summary, RightOf);
    data.minutesPerSheet = PerSheet(summary, MinutesOf);
    // Names and tallies are paired by index, so both must follow the same order of kinds; the
    // shorter list ends the loop.
    for (std::size_t k = 0; k < summary.kinds.size() && k < kKindBars.size(); ++k) {
        const auto& kind = summary.kinds[k];
        // With 20 rows and 3 wrong this gives 85; a kind without rows gives 0 instead of dividing
        // by zero.
        const double percent =
            kind.rows ? 100.0 * static_cast<double>(kind.rows - kind.wrong) / static_cast<double>(kind.rows) : 0.0;
        data.kinds.push_back({kKindBars[k], percent});
    }
    return data;
}

} // namespace report
