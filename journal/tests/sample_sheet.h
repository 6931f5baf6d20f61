// A graded sheet of made-up rows, for the tests that write journals.
#pragma once

#include "journal/records.h"

#include <string>

namespace journal::testing {

// Sheet number `sheet` of the run, graded at gradedAt, with `right` rows right of 20: rows alternate
// between whole-number kinds, and a hard sheet has fractions in its even rows.
SheetRecord SampleSheet(int sheet, engine::Level level, int right, const std::string& gradedAt,
                        const std::string& account = "小明");

} // namespace journal::testing
