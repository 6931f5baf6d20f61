/*
 * Writes a point in time as ISO 8601 text with the local offset, and reads such text back as
 * milliseconds since 1970 in UTC. The two functions that read text leave the day to ReadDate, and
 * each number comes from Digits, whose -1 stands for text that is too short as well as for a
 * character that is no digit. Text that does not fit gives an empty optional or false, not an
 * exception.
 */
#include "journal/clock.h"

#include <cstdio>
#include <ctime>

namespace journal {
namespace {

// Reads exactly count digits at text[at...]; -1 when they are not all digits.
int Digits(std::string_view text, std::size_t at, std::size_t count)
{
    if (at + count > text.size())
        return -1;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// The day of the proleptic Gregorian calendar that text begins with (YYYY-MM-DD), if it exists.
std::optional<std::chrono::year_month_day> ReadDate(std::string_view text)
{
    const int year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
    // The size is tested before text[4] and text[7] are looked at; the Digits calls above check
    // their own bounds, so they may run first on a short text.
    if (text.size() < 10 || text[4] != '-' || text[7] != '-' || year < 0 || month < 0 || day < 0)
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    // Digits alone would let 2023-02-29 or month 13 through; ok() knows the lengths of months and
    // the leap years.
    if (!date.ok())
        return std::nullopt;
    return date;
}

} // namespace

std::string IsoLocalTime(std::chrono::system_clock::time_point time)
{
    // Rounded down, not towards zero, so that the milliseconds are not negative before 1970
    // either: -0.25 s becomes second -1 and 750 ms.
    const auto whole = std::chrono::floor<std::chrono::seconds>(time);
    const std::time_t seconds = std::chrono::system_clock::to_time_t(whole);
    const int millis = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(time - whole).count());
    std::tm local{};
    localtime_r(&seconds, &local);
    const int offset = static_cast<int>(local.tm_gmtoff / 60) % (24 * 60); // minutes east of UTC
    // The sign is printed on its own, so hours and minutes come from the absolute value: -210
    // minutes gives -03:30.
    const int absolute = offset < 0 ? -offset : offset;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis,
                  offset < 0 ? '-' : '+', absolute / 60, absolute % 60);
    return text;
}

std::optional<std::int64_t> ParseIsoTime(std::string_view text)
{
    const auto date = ReadDate(text);
    const int hour = Digits(text, 11, 2), minute = Digits(text, 14, 2), second = Digits(text, 17, 2);
    // Nineteen characters reach to the seconds and at least one more must follow for the zone,
    // which also makes text[19] below a valid index. Second 60 is let through for leap seconds and
    // counts as the first second of the next minute.
    if (!date || text.size() < 20 || text[10] != 'T' || text[13] != ':' || text[16] != ':' || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60)
        return std::nullopt;

    std::size_t at = 19;
    std::int64_t millis = 0;
    if (text[at] == '.') {
        std::size_t digits = 0;
        for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) {
            // Digits after the third are skipped, not rounded: .1239 gives 123.
            if (digits < 3)
                millis = millis * 10 + (text[at] - '0');
        }
        if (digits == 0)
            return std::nullopt;
        // A short fraction is filled up to thousandths: .5 is read as 5 and becomes 500.
        for (; digits < 3; ++digits)
            millis *= 10;
    }
    std::int64_t offsetMinutes = 0;
    if (at < text.size() && text[at] == 'Z' && at + 1 == text.size()) {
        // The zone must end the text, here and in the next branch; a time without one is refused,
        // since it would name no single moment.
        offsetMinutes = 0;
    } else if (at + 6 == text.size() && (text[at] == '+' || text[at] == '-') && text[at + 3] == ':') {
        const int hours = Digits(text, at + 1, 2), minutes = Digits(text, at + 4, 2);
        if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59)
            return std::nullopt;
        offsetMinutes = (hours * 60 + minutes) * (text[at] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    using namespace std::chrono;
    const auto local = sys_days(*date) + hours(hour) + minutes(minute) + seconds(second) + milliseconds(millis);
    // Local time is ahead of UTC by the offset, so it is subtracted: 1970-01-01T08:00:00.5+08:00
    // gives 500.
    return (local - minutes(offsetMinutes)).time_since_epoch().count();
}

bool IsIsoDate(std::string_view text)
{
    // ReadDate looks only at the beginning, so the size keeps out a date with something after it.
    return text.size() == 10 && ReadDate(text).has_value();
}

} // namespace journal
