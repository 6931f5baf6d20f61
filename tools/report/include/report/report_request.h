// The command line of kousuan-report: which journals, which sheets, and what to make of them.
#pragma once

#include "journal/reader.h"

#include <string>
#include <vector>

namespace report {

enum class Output {
    Summary, // the terminal summary
    Pdf,     // --pdf FILE
    Open,    // --open: the PDF in a temporary file, shown by the desktop's viewer
    Csv,     // --csv: one line per sheet
    CsvRows, // --csv --rows: one line per row
    Forget,  // --forget [--yes]
    Export,  // --export FILE: the whole journal as one file
};

struct Request {
    Output output = Output::Summary;
    std::string pdfPath;               // for Output::Pdf, as given
    std::string exportPath;            // for Output::Export, as given
    std::vector<std::string> journals; // --journal, in the order given; empty: the user's own
    journal::Filter filter;
    bool yes = false;                  // --forget --yes: delete, not only count
    bool help = false;
    bool version = false;
};

struct ParseResult {
    Request request;
    std::string error; // one line in Chinese (UTF-8); empty when the command line is good
};

// Reads the arguments after the program name (UTF-8, as the shell hands them over).
ParseResult ParseArguments(const std::vector<std::string>& arguments);

// The text --help prints, and the one printed after a usage error (UTF-8, several lines).
std::string UsageText();

} // namespace report
