/*
 * Checks how ParseArguments turns command-line words into a list of levels, an output kind and a
 * PDF name, or into an error message. The two tables hold whole command lines, which Split cuts
 * into words before the parameterized tests run them; one table must parse without error, the
 * other must fail with a given text in the message. Letters shortens the parsed levels so that
 * order and count are compared in one string. The remaining tests pass their words directly and
 * cover the sheet limit, help and version.
 */
#include "sheets/sheet_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sheets {
namespace {

using engine::Level;

// Cuts at every single space, with no quoting, so no argument in the tables can hold a space. Two
// spaces in a row would give an empty word, a trailing space gives none, and an empty line gives
// no words at all.
std::vector<std::string> Split(const std::string& line)
{
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < line.size()) {
        const auto end = line.find(' ', start);
        // Without a further space, end is npos and end - start is still huge, so substr takes the
        // rest of the line.
        words.push_back(line.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return words;
}

// E, M and H for the levels of the sheets, in order.
std::string Letters(const std::vector<Level>& levels)
{
    std::string out;
    for (const auto level : levels)
        out += level == Level::Easy ? 'E' : level == Level::Medium ? 'M' : 'H';
    return out;
}

// One accepted command line and what it must parse to. The name becomes part of the test's name,
// where GoogleTest takes only ASCII letters, digits and underscores, and it must be unique within
// the table.
struct GoodLine {
    const char* name;
    const char* arguments;
    std::string levels;
    Output output;
    const char* pdfPath;
};

class GoodCommandLine : public ::testing::TestWithParam<GoodLine> {};

TEST_P(GoodCommandLine, GivesTheSheetsInOrder)
{
    const auto& line = GetParam();
    const ParseResult parsed = ParseArguments(Split(line.arguments));
    // Stops here on an error, so that a rejected line shows its message instead of a row of
    // mismatched fields.
    ASSERT_EQ(parsed.error, "");
    EXPECT_FALSE(parsed.request.help);
    EXPECT_EQ(Letters(parsed.request.levels), line.levels);
    EXPECT_EQ(parsed.request.output, line.output);
    EXPECT_EQ(parsed.request.pdfPath, line.pdfPath);
}

// Counts expand in place: "困难＊３ 简单＊１０" must give three H and then ten E. The word after --pdf is a
// file name even if it reads like a level, so "--pdf 简单 中等" leaves one M. A name that starts with
// a dash needs the equals sign or a "--" before it.
INSTANTIATE_TEST_SUITE_P(
    Arguments, GoodCommandLine,
    ::testing::Values(
        GoodLine{"ChineseNames", "简单 中等 困难", "EMH", Output::Text, ""},
        GoodLine{"EnglishNames", "easy medium hard", "EMH", Output::Text, ""},
        GoodLine{"StarCount", "简单 困难*3", "EHHH", Output::Text, ""},
        GoodLine{"TimesSignCount", "中等×2 easy", "MME", Output::Text, ""},
        GoodLine{"CountOfOne", "hard*1", "H", Output::Text, ""},
        GoodLine{"JsonAfterTheLevels", "easy --json", "E", Output::Json, ""},
        GoodLine{"PdfWithSeparateFileName", "--pdf out.pdf hard", "H", Output::Pdf, "out.pdf"},
        GoodLine{"PdfWithEqualsSign", "hard --pdf=练习.pdf", "H", Output::Pdf, "练习.pdf"},
        GoodLine{"PdfFileNamedLikeALevel", "--pdf 简单 中等", "M", Output::Pdf, "简单"},
        GoodLine{"EnglishNamesInAnyCase", "EASY Easy eAsY MEDIUM Hard", "EEEMH", Output::Text, ""},
        GoodLine{"FullWidthStarAndDigits", "困难＊３ 简单＊１０", "HHHEEEEEEEEEE", Output::Text, ""},
        GoodLine{"TimesSignAndFullWidthDigits", "中等×２", "MM", Output::Text, ""},
        GoodLine{"FullWidthLetters", "ＥＡＳＹ ｈａｒｄ＊２", "EHH", Output::Text, ""},
        GoodLine{"EndOfOptions", "-- easy", "E", Output::Text, ""},
        GoodLine{"OptionsBeforeTheEnd", "--json -- hard", "H", Output::Json, ""},
        GoodLine{"PdfNameLikeAnOptionWithEqualsSign", "easy --pdf=--json", "E", Output::Pdf, "--json"},
        GoodLine{"PdfNameLikeAnOptionAfterTheEnd", "easy --pdf -- --json", "E", Output::Pdf, "--json"},
        GoodLine{"PdfNameAfterTheEndThenLevels", "--pdf -- -x.pdf hard", "H", Output::Pdf, "-x.pdf"}),
    [](const auto& info) { return std::string(info.param.name); });

// The limit holds for the sum over all words: 9999 + 1 is just accepted, 9999 + 2 is one too many.
TEST(CommandLine, TakesTheLargestCountAndNoMore)
{
    EXPECT_EQ(ParseArguments({"hard*10000"}).request.levels.size(), std::size_t{kMaxSheets});
    EXPECT_EQ(ParseArguments({"hard*9999", "easy"}).request.levels.size(), std::size_t{kMaxSheets});
    EXPECT_NE(ParseArguments({"hard*9999", "easy*2"}).error, "");
}

TEST(CommandLine, HelpNeedsNoLevel)
{
    EXPECT_TRUE(ParseArguments({"--help"}).request.help);
    EXPECT_TRUE(ParseArguments({"-h"}).request.help);
    EXPECT_EQ(ParseArguments({"--help"}).error, "");
}

// As with getopt, --help and --version act where they stand: what comes after goes unread, and a
// mistake before them is still a mistake.
TEST(CommandLine, HelpAndVersionActWhereTheyStand)
{
    EXPECT_TRUE(ParseArguments({"--version"}).request.version);
    EXPECT_EQ(ParseArguments({"--version"}).error, "");
    // The unknown option after --version must not matter, nor must the missing file name after
    // --pdf in the next line.
    EXPECT_TRUE(ParseArguments({"easy", "--version", "--bogus"}).request.version);
    EXPECT_TRUE(ParseArguments({"--help", "--pdf"}).request.help);
    EXPECT_NE(ParseArguments({"--bogus", "--help"}).error, "");
    // After "--" the word is no longer an option, so it must not ask for help.
    EXPECT_FALSE(ParseArguments({"--", "--help"}).request.help);
}

struct BadLine {
    const char* name;
    const char* arguments;
    const char* problem; // part of the message that names what is wrong
};

class BadCommandLine : public ::testing::TestWithParam<BadLine> {};

// The message must also carry the whole text of AcceptedForms(), so that text itself may not
// contain a line break.
TEST_P(BadCommandLine, NamesTheProblemAndTheAcceptedFormsOnOneLine)
{
    const auto& line = GetParam();
    const ParseResult parsed = ParseArguments(Split(line.arguments));
    EXPECT_NE(parsed.error.find(line.problem), std::string::npos) << parsed.error;
    EXPECT_NE(parsed.error.find(AcceptedForms()), std::string::npos) << parsed.error;
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << parsed.error;
}

// Both counts in "困难*6000 简单*5000" are allowed alone; only their sum of 11000 is over the limit.
// The 30-digit count must be reported as too large, not wrap round to a small number. In "*3" the
// level before the sign is empty, while ＃ is no count sign, so "困难＃３" is looked up whole as a
// level.
INSTANTIATE_TEST_SUITE_P(
    Arguments, BadCommandLine,
    ::testing::Values(
        BadLine{"UnknownLevel", "简单 普通", "未知的级别“普通”"},
        BadLine{"LevelNamesAreWhole", "Easyy", "未知的级别“Easyy”"},
        BadLine{"ChineseNamesAreExact", "简单单", "未知的级别“简单单”"},
        BadLine{"CountWithoutLevel", "*3", "未知的级别“”"},
        BadLine{"CountWithoutDigits", "困难*", "“困难*”的张数缺少数字"},
        BadLine{"CountNotANumber", "困难*x", "“困难*x”的张数不是整数"},
        BadLine{"NegativeCount", "困难*-2", "“困难*-2”的张数不是整数"},
        BadLine{"CountWithSign", "困难*+2", "“困难*+2”的张数不是整数"},
        BadLine{"FractionalCount", "困难*2.5", "“困难*2.5”的张数不是整数"},
        BadLine{"TwoCounts", "困难*2*3", "“困难*2*3”的张数不是整数"},
        BadLine{"ZeroCount", "困难*0", "“困难*0”的张数至少为 1"},
        BadLine{"CountTooLarge", "困难*10001", "“困难*10001”的张数太大"},
        BadLine{"CountBeyond64Bits", "困难*123456789012345678901234567890", "的张数太大"},
        BadLine{"TooManySheetsInTotal", "困难*6000 简单*5000", "练习卷总数超过 10000 张"},
        BadLine{"UnknownOption", "简单 --csv", "未知的选项“--csv”"},
        BadLine{"PdfWithoutFile", "简单 --pdf", "--pdf 后缺少文件名"},
        BadLine{"PdfWithEmptyFile", "简单 --pdf=", "--pdf 的文件名为空"},
        BadLine{"PdfTwice", "简单 --pdf a.pdf --pdf b.pdf", "--pdf 只能给一次"},
        BadLine{"JsonTwice", "简单 --json --json", "--json 只能给一次"},
        BadLine{"JsonWithValue", "简单 --json=yes", "--json 不带值"},
        BadLine{"JsonAndPdf", "简单 --json --pdf a.pdf", "--json 与 --pdf 只能选一个"},
        BadLine{"NoLevel", "--json", "没有给出级别"},
        BadLine{"OptionTakenForAPdfName", "easy --pdf --json", "--pdf 后缺少文件名（“--json”不当作文件名"},
        BadLine{"DashTakenForAPdfName", "easy --pdf -", "--pdf 后缺少文件名（“-”不当作文件名"},
        BadLine{"PdfNameMissingAfterTheEnd", "easy --pdf --", "--pdf 后缺少文件名"},
        BadLine{"OptionAfterTheEnd", "easy -- --json", "未知的级别“--json”"},
        BadLine{"FullWidthCountNotANumber", "困难＊３ｘ", "“困难＊３ｘ”的张数不是整数"},
        BadLine{"FullWidthOtherSign", "困难＃３", "未知的级别“困难＃３”"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace sheets
