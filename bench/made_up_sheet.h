// A graded sheet of made-up practice for the benchmarks: a real sheet of its level (the generator
// from program start, as a run would show them), answered about four times in five right.
#pragma once

#include "journal/records.h"
#include "sheets/sheet_run.h"

#include <chrono>
#include <random>

namespace kousuan::bench {

// The record of sheet as a child answered it, shown and graded at those moments.
journal::SheetRecord MadeUpRecord(const sheets::Sheet& sheet, engine::Level level, std::mt19937& random,
                                  std::chrono::system_clock::time_point shown,
                                  std::chrono::system_clock::time_point graded);

} // namespace kousuan::bench
