// The journals as CSV (RFC 4180): a header line, then one line per graded sheet or per row, oldest
// first, lines ending in CR LF, UTF-8.
#pragma once

#include "report/journals.h"

#include <string>

namespace report {

// run,graded_at,account,level,sheet,right,wrong,seconds,shown_at
bool SheetsCsv(Journals& journals, const journal::Filter& filter, std::string& out, std::string* error);

// run,sheet,row,question,answer,typed_first,typed_second,verdict,account,level,graded_at,kind,reason
bool RowsCsv(Journals& journals, const journal::Filter& filter, std::string& out, std::string* error);

// A field as RFC 4180 writes it: in double quotes, with its quotes doubled, when it holds a comma, a
// quote, a CR or an LF; otherwise as it is. A field that a spreadsheet would take for a formula (one
// that starts with =, +, -, @, a tab or a CR and is no plain decimal number such as -5, +3 or 1.5)
// starts with an apostrophe, which makes it a text there.
void AppendField(std::string& out, std::string_view field);

// The expected answer as kousuan-sheets writes it ("16", "3 …… 1", "193/152").
std::string AnswerOf(const journal::StoredRow& row);

// Why a wrong row was wrong, where its typed texts show it: "未约分", "余数错", or empty (also for a
// right row).
std::string ReasonOf(const journal::StoredRow& row);

} // namespace report
