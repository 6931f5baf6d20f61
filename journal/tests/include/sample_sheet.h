// A graded sheet of made-up rows, for the tests that write journals.
#pragma once

#include "journal/records.h"

#include <filesystem>
#include <string>

namespace journal::testing {

// Sheet number `sheet` of the run, graded at gradedAt, with `right` rows right of 20: rows alternate
// between whole-number kinds, and a hard sheet has fractions in its even rows.
SheetRecord SampleSheet(int sheet, engine::Level level, int right, const std::string& gradedAt,
                        const std::string& account = "小明");

// Sheets `from` to `to` (SampleSheet) written to the journal `file` by a child process that ends at
// once after them, as a program killed then would: nothing closes the journal, and they are only in
// its -wal file. True if the child wrote them all.
bool WriteSheetsAndEndAtOnce(const std::filesystem::path& file, engine::Level level, int from, int to, int right,
                             const std::string& gradedAt);

} // namespace journal::testing
