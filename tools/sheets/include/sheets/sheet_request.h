// The command line of kousuan-sheets: which sheets to generate and in which form to write them.
#pragma once

#include "engine/level.h"

#include <string>
#include <string_view>
#include <vector>

namespace sheets {

enum class Output { Text, Json, Pdf };

// More sheets than this in one listing are refused: a school year of daily sheets fits many times
// over, and the PDF of this many sheets stays a few tens of megabytes.
inline constexpr int kMaxSheets = 10000;

struct Request {
    std::vector<engine::Level> levels;   // one entry per sheet, in the order the program generates them
    Output output = Output::Text;
    std::string pdfPath;         // for Output::Pdf, as given on the command line
    bool help = false;           // --help: print the usage and nothing else
    bool version = false;        // --version: print the name and version and nothing else
};

// A parsed command line, or a one-line message naming what is wrong (UTF-8, in Chinese).
struct ParseResult {
    Request request;
    std::string error;           // empty when the command line is good
};

// Reads the arguments after the program name (UTF-8, as the shell hands them over), by the rules of
// tool/command_line.h: --help and --version take effect where they stand, "--" ends the options,
// and a file name that starts with "-" is written --pdf=NAME or --pdf -- NAME.
ParseResult ParseArguments(const std::vector<std::string>& arguments);

// The usage text that --help prints (UTF-8, several lines).
std::string UsageText();

// The accepted forms, appended to every error message (UTF-8, one line).
std::string AcceptedForms();

} // namespace sheets
