/*
 * Chooses tick positions and labels for a time axis and a duration axis. The time axis widens the
 * range a little, tries steps from fine to coarse until the ticks are few enough, then picks a
 * label format from the step and the days or years covered. Clock steps are computed by arithmetic
 * on local time, month steps through the calendar. The duration axis starts at zero and takes its
 * step from the size of the longest value.
 */
#include "report/chart_axes.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace report {
namespace {

constexpr std::int64_t kMinute = 60 * 1000;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;
constexpr int kMostTicks = 7;

// Months differ in length, so they cannot be given in milliseconds like the Fixed steps.
enum class Unit { Fixed, Month };

struct Step {
    Unit unit;
    std::int64_t size; // milliseconds, or months
};

// From the finest to the coarsest; the first that gives at most kMostTicks ticks is taken.
constexpr std::array<Step, 25> kSteps{{{Unit::Fixed, 5 * kMinute},  {Unit::Fixed, 10 * kMinute},
                                       {Unit::Fixed, 15 * kMinute}, {Unit::Fixed, 30 * kMinute},
                                       {Unit::Fixed, kHour},        {Unit::Fixed, 2 * kHour},
                                       {Unit::Fixed, 3 * kHour},    {Unit::Fixed, 6 * kHour},
                                       {Unit::Fixed, 12 * kHour},   {Unit::Fixed, kDay},
                                       {Unit::Fixed, 2 * kDay},     {Unit::Fixed, 3 * kDay},
                                       {Unit::Fixed, 5 * kDay},     {Unit::Fixed, 7 * kDay},
                                       {Unit::Fixed, 14 * kDay},    {Unit::Month, 1},
                                       {Unit::Month, 2},            {Unit::Month, 3},
                                       {Unit::Month, 6},            {Unit::Month, 12},
                                       {Unit::Month, 24},           {Unit::Month, 60},
                                       {Unit::Month, 120},          {Unit::Month, 240},
                                       {Unit::Month, 600}}};

// Division rounding down, where C++ rounds toward zero: -7 by 5 gives -1 with remainder -2,
// corrected to -2. Times before 1970 need this.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The tick positions of a step over [min, max], as milliseconds since 1970; local clock offsetMs
// ahead of UTC.
std::vector<std::int64_t> Ticks(const Step& step, std::int64_t min, std::int64_t max, std::int64_t offsetMs,
                                const QTimeZone& zone, std::size_t limit)
{
    std::vector<std::int64_t> ticks;
    if (step.unit == Unit::Fixed) {
        // Multiples are counted in local time, so day steps fall on local midnight. The first is
        // strictly after min: from 08:40 with a 5 minute step it is 08:45.
        for (std::int64_t local = (FloorDiv(min + offsetMs, step.size) + 1) * step.size; local - offsetMs <= max;
             local += step.size) {
            if (local - offsetMs >= min)
                ticks.push_back(local - offsetMs);
            // One tick over the limit is enough to tell the caller the step is too fine; a long
            // range would otherwise fill the vector with 5 minute ticks.
            if (ticks.size() > limit)
                break;
        }
        return ticks;
    }
    const QDate from = QDateTime::fromMSecsSinceEpoch(min, zone).date();
    const std::int64_t months = std::int64_t{from.year()} * 12 + (from.month() - 1);
    // Months are numbered from year 0. March 2024 is 24290, so a step of 3 starts at 24291, which
    // is April 2024; steps of 12 land on January.
    for (std::int64_t m = (FloorDiv(months, step.size) + 1) * step.size;; m += step.size) {
        const QDate first(static_cast<int>(FloorDiv(m, 12)), static_cast<int>(m - FloorDiv(m, 12) * 12) + 1, 1);
        const std::int64_t at = QDateTime(first, QTime(0, 0), zone).toMSecsSinceEpoch();
        if (at > max || ticks.size() > limit)
            break;
        ticks.push_back(at);
    }
    return ticks;
}

std::string Format(std::int64_t ms, const QTimeZone& zone, const char* format)
{
    return QDateTime::fromMSecsSinceEpoch(ms, zone).toString(QString::fromLatin1(format)).toStdString();
}

} // namespace

Axis TimeAxis(std::int64_t firstMs, std::int64_t lastMs, int utcOffsetSeconds)
{
    const std::int64_t span = std::max<std::int64_t>(0, lastMs - firstMs);
    // A twentieth of the span on both sides, at least 20 minutes, so a single sheet still gets an
    // axis 40 minutes wide.
    const std::int64_t pad = std::max<std::int64_t>(span / 20, 20 * kMinute);
    std::int64_t min = firstMs - pad;
    std::int64_t max = lastMs + pad;
    const QTimeZone zone = QTimeZone(utcOffsetSeconds);
    const std::int64_t offsetMs = std::int64_t{utcOffsetSeconds} * 1000;
    // The sheets of one day stay within that day, which the axis then names.
    const std::int64_t dayStart = FloorDiv(firstMs + offsetMs, kDay) * kDay - offsetMs;
    if (lastMs < dayStart + kDay) {
        min = std::max(min, dayStart);
        // Stops a minute short of midnight, because max must format as the same date for the day
        // to become the title below.
        max = std::min(max, dayStart + kDay - kMinute);
    }

    const Step* chosen = &kSteps.back();
    std::vector<std::int64_t> ticks;
    // A single sheet at 09:00 spans 08:40 to 09:20: the 5 minute step gives 8 ticks, too many, and
    // the 10 minute step gives 4 and is taken. If no step fits, the coarsest stays chosen with its
    // own ticks.
    for (const Step& step : kSteps) {
        ticks = Ticks(step, min, max, offsetMs, zone, kMostTicks);
        if (ticks.size() <= static_cast<std::size_t>(kMostTicks)) {
            chosen = &step;
            break;
        }
    }

    Axis axis;
    axis.min = static_cast<double>(min);
    axis.max = static_cast<double>(max);
    const char* format = "yyyy";
    if (chosen->unit == Unit::Month) {
        format = chosen->size % 12 == 0 ? "yyyy" : "yyyy-MM";
    } else if (chosen->size >= kDay) {
        // These labels carry no year, so the title does.
        format = "MM-dd";
        const std::string firstYear = Format(min, zone, "yyyy");
        const std::string lastYear = Format(max, zone, "yyyy");
        axis.title = firstYear == lastYear ? firstYear : firstYear + " 至 " + lastYear;
    } else {
        const std::string firstDay = Format(min, zone, "yyyy-MM-dd");
        if (firstDay == Format(max, zone, "yyyy-MM-dd")) {
            format = "HH:mm";
            axis.title = firstDay;
        } else {
            format = "MM-dd HH:mm";
        }
    }
    for (const std::int64_t tick : ticks)
        axis.ticks.push_back({static_cast<double>(tick), Format(tick, zone, format)});
    return axis;
}

DurationAxis SheetTimeAxis(double longestMinutes)
{
    DurationAxis result;
    const bool seconds = longestMinutes * 60 < 120;
    result.perMinute = seconds ? 60 : 1;
    result.axis.title = seconds ? "秒" : "分钟";
    // At least one second, since the logarithm below needs a positive number.
    const double longest = std::max(longestMinutes * result.perMinute, seconds ? 1.0 : 0.0);
    // The step: 1, 2 or 5 times a power of ten, for at most five intervals up to the longest.
    const double power = std::pow(10.0, std::floor(std::log10(longest / 5)));
    // Used when even factor 5 leaves more than five intervals. For 12 minutes power is 1; with the
    // 5% headroom 12.6 exceeds 5 and 10 but not 25, so the step is 5 and the axis ends at 15.
    double step = power * 10;
    for (const double factor : {1.0, 2.0, 5.0}) {
        if (longest * 1.05 <= power * factor * 5) {
            step = power * factor;
            break;
        }
    }
    // The small subtraction keeps rounding noise just above a whole quotient from adding an
    // interval.
    const int intervals = std::max(1, static_cast<int>(std::ceil(longest * 1.05 / step - 1e-9)));
    // Decimals follow the step: 0.5 needs one, 5 none. The small addition keeps a step of 0.1 from
    // counting as slightly less and getting two.
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
    result.axis.max = intervals * step;
    for (int i = 0; i <= intervals; ++i) {
        char label[32];
        std::snprintf(label, sizeof label, "%.*f", decimals, i * step);
        result.axis.ticks.push_back({i * step, label});
    }
    return result;
}

} // namespace report
