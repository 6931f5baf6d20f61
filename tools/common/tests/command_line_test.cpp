// The one command-line reading of the companion programs: each rule it keeps for all three, on a
// small table of options like theirs.
#include "tool/command_line.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using End = tool::Reading::End;
using Kind = tool::Misuse::Kind;

// The values after the name are takesValue and gathers: a flag, an option whose value may be given
// once, and one that may be repeated.
constexpr std::array<tool::Option, 3> kOptions{{
    {"--csv"},
    {"--pdf", true},
    {"--journal", true, true},
}};

// What a reading saw, in one line: "w:level" for a word, "--pdf=a" for an option, and the
// describe's "!Kind:option:word" for a mistake.
struct Seen {
    tool::Reading reading;
    std::string log;
};

// Runs the reader with handlers that append to seen.log, so the log also shows what was handed
// over before a mistake or a help request ended the reading.
Seen Read(const std::vector<std::string>& arguments)
{
    Seen seen;
    tool::Handlers handlers;
    handlers.word = [&](std::string_view word) {
        seen.log += "w:" + std::string(word) + " ";
        // Only the word "bad" is refused, which lets a row check that a handler's own error ends
        // the reading and arrives unchanged.
        return word == "bad" ? std::string("bad word") : std::string();
    };
    handlers.option = [&](std::string_view option, const std::string& value) {
        // An empty value is logged without an equals sign, so "--pdf=" leaves "--pdf ", just as a
        // flag would.
        seen.log += std::string(option) + (value.empty() ? "" : "=" + value) + " ";
        return std::string();
    };
    // The description goes into reading.error and never into the log, so the two can be checked
    // apart.
    handlers.describe = [](const tool::Misuse& misuse) {
        return "!" + std::to_string(static_cast<int>(misuse.kind)) + ":" + misuse.option + ":" + misuse.word;
    };
    seen.reading = tool::ReadCommandLine(arguments, kOptions, handlers);
    return seen;
}

// Builds the text that describe in Read gives for the same misuse; the two formats must change
// together. With no word the text still ends in a colon, as in "--csv:" after the kind's number.
std::string Misuse(Kind kind, const std::string& option, const std::string& word = {})
{
    return "!" + std::to_string(static_cast<int>(kind)) + ":" + option + ":" + word;
}

struct Line {
    const char* name;
    std::vector<std::string> arguments;
    End end;
    // Each entry ends in a space, the last one too.
    std::string log;   // what the program was handed, in order
    std::string error; // for End::Mistake
};

class CommandLine : public ::testing::TestWithParam<Line> {};

// The log is compared for mistakes as well, so a row fails if a handler is called for the faulty
// argument or for anything after it.
TEST_P(CommandLine, KeepsTheRules)
{
    const Line& line = GetParam();
    const Seen seen = Read(line.arguments);
    EXPECT_EQ(seen.reading.end, line.end);
    EXPECT_EQ(seen.log, line.log);
    EXPECT_EQ(seen.reading.error, line.error);
}

// Each row isolates one rule. In valueAfterTheEndOfOptions, --pdf takes -a.pdf from beyond the --,
// and the --csv that follows is then a plain word. In flagTwice the log holds --csv once, since
// the repeat is refused before the handler sees it. The lambda makes each row's name part of the
// test name, so names must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Rules, CommandLine,
    ::testing::Values(
        Line{"wordsAndOptionsInOrder", {"a", "--csv", "b"}, End::Read, "w:a --csv w:b ", ""},
        Line{"valueAsNextWord", {"--pdf", "a.pdf"}, End::Read, "--pdf=a.pdf ", ""},
        Line{"valueAfterEquals", {"--pdf=-a.pdf"}, End::Read, "--pdf=-a.pdf ", ""},
        Line{"emptyValueIsTheProgramsToJudge", {"--pdf="}, End::Read, "--pdf ", ""},
        Line{"valueAfterTheEndOfOptions", {"--pdf", "--", "-a.pdf", "--csv"}, End::Read, "--pdf=-a.pdf w:--csv ", ""},
        Line{"dashAloneIsAWord", {"-"}, End::Read, "w:- ", ""},
        Line{"endOfOptions", {"--csv", "--", "--help", "-x"}, End::Read, "--csv w:--help w:-x ", ""},
        Line{"gatheringOptionTwice", {"--journal", "a", "--journal=b"}, End::Read, "--journal=a --journal=b ", ""},
        Line{"help", {"--help"}, End::Help, "", ""},
        Line{"shortHelp", {"-h"}, End::Help, "", ""},
        Line{"helpLeavesTheRestUnread", {"a", "--help", "--bogus"}, End::Help, "w:a ", ""},
        Line{"versionLeavesTheRestUnread", {"--version", "bad"}, End::Version, "", ""},
        Line{"mistakeBeforeHelp", {"--bogus", "--help"}, End::Mistake, "", Misuse(Kind::UnknownOption, "--bogus")},
        Line{"wordsMistakeBeforeHelp", {"bad", "--help"}, End::Mistake, "w:bad ", "bad word"},
        Line{"helpWithValue", {"--help=1"}, End::Mistake, "", Misuse(Kind::ValueGiven, "--help")},
        Line{"unknownOptionUpToEquals", {"--bogus=1"}, End::Mistake, "", Misuse(Kind::UnknownOption, "--bogus")},
        Line{"unknownShortOption", {"-c"}, End::Mistake, "", Misuse(Kind::UnknownOption, "-c")},
        Line{"flagWithValue", {"--csv=yes"}, End::Mistake, "", Misuse(Kind::ValueGiven, "--csv")},
        Line{"flagTwice", {"--csv", "--csv"}, End::Mistake, "--csv ", Misuse(Kind::GivenTwice, "--csv")},
        Line{"valueOptionTwice", {"--pdf", "a", "--pdf=b"}, End::Mistake, "--pdf=a ", Misuse(Kind::GivenTwice, "--pdf")},
        Line{"optionRefusedAsValue", {"--pdf", "--csv"}, End::Mistake, "", Misuse(Kind::MissingValue, "--pdf", "--csv")},
        Line{"dashRefusedAsValue", {"--pdf", "-"}, End::Mistake, "", Misuse(Kind::MissingValue, "--pdf", "-")},
        Line{"noValueAtTheEnd", {"--pdf"}, End::Mistake, "", Misuse(Kind::MissingValue, "--pdf")},
        Line{"noValueAfterTheEndOfOptions", {"--pdf", "--"}, End::Mistake, "", Misuse(Kind::MissingValue, "--pdf")}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
