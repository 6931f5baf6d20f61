// The numbers the report's charts are drawn from, taken from a summary: for each level one point per
// sheet (when it was graded, and its right answers or its minutes), and for each question kind the
// share of its rows answered right.
#pragma once

#include "report/summary.h"

#include <cstdint>
#include <string>
#include <vector>

namespace report {

struct ChartPoint {
    std::int64_t gradedMs = 0; // the sheet's graded_at, milliseconds since 1970
    double value = 0;
};

struct LevelSeries {
    std::string level; // 简单, 中等 or 困难, as the legend names the series
    std::vector<ChartPoint> points; // that level's sheets, oldest first
};

struct KindBar {
    std::string label;          // the short name under the bar
    double percentRight = 0;    // 0 to 100; 0 for a kind without rows
};

struct ChartData {
    std::vector<LevelSeries> rightPerSheet;   // right answers, by level 简单, 中等, 困难
    std::vector<LevelSeries> minutesPerSheet; // minutes from shown to graded, by level
    std::vector<KindBar> kinds;               // in the order of journal::QuestionKind
};

ChartData BuildChartData(const Summary& summary);

} // namespace report
