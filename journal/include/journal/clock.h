// The journal's times: local time in ISO 8601 with milliseconds and the offset from UTC, such as
// 2025-03-01T09:15:02.123+08:00. The text keeps the child's own day (its first ten characters) and,
// with the offset, the absolute moment, and sqlite3 and spreadsheets read it as it is.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace journal {

std::string IsoLocalTime(std::chrono::system_clock::time_point time);

// Milliseconds since 1970-01-01T00:00:00Z of such a text (a fraction of any length, an offset
// +HH:MM or -HH:MM, or Z); nothing for any other text.
std::optional<std::int64_t> ParseIsoTime(std::string_view text);

// Whether text is a date YYYY-MM-DD that exists in the calendar.
bool IsIsoDate(std::string_view text);

} // namespace journal
