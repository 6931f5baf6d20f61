// The axes of the report's charts over time: where the ticks go and what they read. Every label is
// true at its tick and no two ticks of an axis read the same, whatever the span: a single sheet, a
// day (times of day), weeks (dates), years (months).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace report {

struct AxisTick {
    double value = 0; // in the axis's own unit: milliseconds since 1970, seconds or minutes
    std::string label;
};

struct Axis {
    double min = 0;
    double max = 0;
    std::vector<AxisTick> ticks; // inside [min, max], rising
    std::string title;           // under or beside the axis; may be empty
};

// The axis along which sheets graded from firstMs to lastMs are placed, read on a clock
// utcOffsetSeconds ahead of UTC (the child's). Within one day it shows times of day and names the
// day in its title; over days, dates; over years, months or years.
Axis TimeAxis(std::int64_t firstMs, std::int64_t lastMs, int utcOffsetSeconds);

// The axis of the time a sheet took, the longest taking longestMinutes: seconds under two minutes,
// else minutes, with the decimals its step needs. perMinute turns minutes into the axis's unit.
struct DurationAxis {
    Axis axis;
    double perMinute = 1;
};
DurationAxis SheetTimeAxis(double longestMinutes);

} // namespace report
