// What a report tells: the totals, the sheets and right answers per day and level, the mistakes by
// question kind and the latest wrong answers; and the short text of it for a terminal.
#pragma once

#include "report/journals.h"

#include <string>
#include <vector>

namespace report {

struct DayTotals {
    std::string day;     // YYYY-MM-DD on the child's clock
    std::string account;
    journal::StoredLevel level;
    int sheets = 0;
    std::int64_t right = 0;
    std::int64_t rows = 0;
    std::int64_t seconds = 0; // the sheets' whole seconds, added up
};

struct Summary {
    bool filtered = false;               // some sheets may have been left out by the filter
    std::vector<Sheet> sheets;           // oldest first
    std::vector<std::string> accounts;   // every account among them, sorted
    std::int64_t right = 0;
    std::int64_t rows = 0;
    std::int64_t seconds = 0;            // each sheet's time rounded to whole seconds once, then added
    std::vector<DayTotals> days;         // by day, then account, then level (简单, 中等, 困难)
    std::vector<journal::KindTally> kinds; // in the order of journal::QuestionKind
    std::vector<journal::WrongRow> latestWrong; // the latest first
};

bool Summarize(Journals& journals, const journal::Filter& filter, int wrongRows, Summary& summary,
               std::string* error);

// What a report says when it has no sheet: that there is none yet, or none that the filter selects.
std::string NoSheets(const Summary& summary);

// The summary for a terminal: with dateFiltered false only the last days are listed one by one.
std::string TerminalSummary(const Summary& summary, bool dateFiltered);

// A typed text as it can be shown: as tool::Printable gives it, and nothing typed as （空）.
std::string Shown(const std::string& typed);

// Each sheet's time in whole seconds, rounded once, so that the parts of a total add up to it.
std::int64_t WholeSeconds(double seconds);

// "1 小时 5 分", "1 小时 5 分 3 秒", "6 分 12 秒", "45 秒": every second of it.
std::string Duration(std::int64_t seconds);

// "84%"; "-" when there are no rows.
std::string Percent(std::int64_t right, std::int64_t rows);

// The typed answer of a row as the child wrote it: "7", or both boxes ("3 …… 1", "1/2").
std::string TypedAnswer(const journal::StoredRow& row);

} // namespace report
