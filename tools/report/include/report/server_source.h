// The sheets of a class on its PostgreSQL server, read with a teacher's key (the whole class) or a
// child's join text (that child's alone), for the report to summarize as it does a journal's.
//
// What the server sends is checked as a journal from outside is: a value that is missing, is not of
// its type or out of its range, or a sheet whose rows do not make up a graded sheet, is an error,
// and nothing of the class is reported. The server keeps moments, not the clock they were read on, so
// the times are given on this machine's clock, and the dates of --since and --until are its dates.
#pragma once

#include "report/journals.h"

#include <optional>
#include <string>
#include <vector>

namespace report {

// Connects with text and reads every sheet the key may read, with its rows; the account of a sheet
// is the child's name in the class; *className is the class's. False with *error (Chinese) when the
// text is no key, the server cannot be read, or a value it sends is not one a sheet can hold.
bool ReadClassSheets(const std::string& text, std::vector<LoadedSheet>& sheets, std::string* className,
                     std::string* error);

// The sheets from the rows of the class's query (ClassSheetsQuery's columns, in its order).
bool SheetsFromRows(const std::vector<std::vector<std::optional<std::string>>>& rows,
                    std::vector<LoadedSheet>& sheets, std::string* error);

} // namespace report
