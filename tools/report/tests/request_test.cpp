// The command line of kousuan-report: what each good one asks for, and the message of each bad one.
#include "report/report_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using report::Output;

// One command line that must parse. arguments leaves out the program's own name, so an empty
// vector means the program was started bare. GoogleTest builds the test's name from name, so it
// must be unique in the list and made of ASCII letters and digits.
struct Good {
    const char* name;
    std::vector<std::string> arguments;
    Output output;
};

class GoodCommandLine : public ::testing::TestWithParam<Good> {};

TEST_P(GoodCommandLine, AsksForItsOutput)
{
    const auto parsed = report::ParseArguments(GetParam().arguments);
    // An empty error is the mark of success, and the request is looked at only after it.
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.request.output, GetParam().output);
}

// Order does not matter: --rows may stand before --csv and --yes before --forget. The form
// --pdf=-a.pdf takes a file name that begins with a dash, and a last -- with nothing after it is
// accepted. In filters both dates are the same day, which is a valid range of one day.
INSTANTIATE_TEST_SUITE_P(
    Lines, GoodCommandLine,
    ::testing::Values(Good{"nothing", {}, Output::Summary}, Good{"csv", {"--csv"}, Output::Csv},
                      Good{"rows", {"--rows", "--csv"}, Output::CsvRows},
                      Good{"pdf", {"--pdf", "成绩.pdf"}, Output::Pdf}, Good{"pdfEquals", {"--pdf=-a.pdf"}, Output::Pdf},
                      Good{"open", {"--open"}, Output::Open}, Good{"forget", {"--forget"}, Output::Forget},
                      Good{"forgetYes", {"--yes", "--forget"}, Output::Forget},
                      Good{"export", {"--journal", "pc-1.sqlite3", "--export", "copy.sqlite3"}, Output::Export},
                      Good{"optionsEnd", {"--csv", "--"}, Output::Csv},
                      Good{"filters",
                           {"--account", "小明", "--level", "EASY", "--since", "2025-03-01", "--until=2025-03-01"},
                           Output::Summary}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, ReadsFiltersAndJournals)
{
    // --journal is the option that may be repeated, and its two spellings, with a space and with
    // an equals sign, are mixed here to show that both add to the same list in the order given.
    const auto parsed = report::ParseArguments(
        {"--journal", "pc-1.sqlite3", "--level", "困难", "--journal=pc-2.sqlite3", "--since", "2024-02-29", "--account",
         "小 明", "--csv"});
    ASSERT_EQ(parsed.error, "");
    const auto& request = parsed.request;
    EXPECT_EQ(request.journals, (std::vector<std::string>{"pc-1.sqlite3", "pc-2.sqlite3"}));
    EXPECT_EQ(request.filter.level, engine::Level::Hard);
    // 2024 is a leap year, so this day exists; noSuchDay below has the same day in 2025, which
    // does not.
    EXPECT_EQ(request.filter.since, "2024-02-29");
    // A date that was not given stays nullopt, so it can be told from a text.
    EXPECT_EQ(request.filter.until, std::nullopt);
    EXPECT_EQ(request.filter.account, "小 明");
    EXPECT_EQ(report::ParseArguments({"--pdf", "a b.pdf"}).request.pdfPath, "a b.pdf");
    // --help acts where it stands: what comes after goes unread, and a mistake before it is still one.
    EXPECT_TRUE(report::ParseArguments({"--help", "--bogus-after-help"}).request.help);
    EXPECT_TRUE(report::ParseArguments({"-h"}).request.help);
    // The unknown option is met first and reported, so the later --help does not hide it.
    EXPECT_NE(report::ParseArguments({"--bogus", "--help"}).error, "");
    EXPECT_TRUE(report::ParseArguments({"--csv", "--help"}).request.help);
    // After --pdf the -- is not the file name itself: it lets the next argument be one although it
    // begins with a dash.
    EXPECT_EQ(report::ParseArguments({"--pdf", "--", "-a.pdf"}).request.pdfPath, "-a.pdf");
}

// One command line that must be refused. says is a part of the message, so the wording around it
// may change without breaking the case.
struct Bad {
    const char* name;
    std::vector<std::string> arguments;
    const char* says;
};

class BadCommandLine : public ::testing::TestWithParam<Bad> {};

TEST_P(BadCommandLine, IsRefusedWithItsReason)
{
    const auto parsed = report::ParseArguments(GetParam().arguments);
    // A line accepted by mistake fails here too: its error is empty, and no part can be found in
    // it.
    EXPECT_NE(parsed.error.find(GetParam().says), std::string::npos) << parsed.error;
}

// The cases with a quoted option check that the message names the argument at fault. In
// badUtf8Account the byte C4 opens a two-byte character, but DA is no continuation byte, so the
// account is not valid UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Lines, BadCommandLine,
    ::testing::Values(Bad{"optionAsFileName", {"--pdf", "--csv"}, "“--pdf”后面缺少文件名（“--csv”是选项）"},
                      Bad{"dashAsFileName", {"--pdf", "-"}, "后面缺少文件名"},
                      Bad{"noFileName", {"--pdf"}, "“--pdf”后面缺少文件名"},
                      Bad{"emptyFileName", {"--pdf="}, "文件名是空的"},
                      Bad{"twoOutputs", {"--csv", "--pdf", "a.pdf"}, "只能选一个"},
                      Bad{"openAndForget", {"--open", "--forget"}, "只能选一个"},
                      Bad{"exportAndCsv", {"--export", "a.sqlite3", "--csv"}, "只能选一个"},
                      Bad{"exportSomeSheets", {"--export", "a.sqlite3", "--level", "easy"}, "--export 复制整个练习记录"},
                      Bad{"exportTwoJournals", {"--journal", "a", "--journal", "b", "--export", "c"}, "一次只复制一个"},
                      Bad{"rowsAlone", {"--rows"}, "--rows 只能和 --csv 一起用"},
                      Bad{"yesAlone", {"--yes"}, "--yes 只能和 --forget 一起用"},
                      Bad{"unknownLevel", {"--level", "hardest"}, "未知的级别“hardest”"},
                      Bad{"noSuchDay", {"--since", "2025-02-29"}, "“2025-02-29”不是日期"},
                      Bad{"dateInOtherForm", {"--until", "2025/03/01"}, "不是日期"},
                      Bad{"datesReversed", {"--since", "2025-03-02", "--until", "2025-03-01"}, "晚于结束日期"},
                      Bad{"fileName", {"成绩.pdf"}, "多余的参数“成绩.pdf”"},
                      Bad{"afterOptionsEnd", {"--", "--csv"}, "多余的参数“--csv”"},
                      Bad{"accountTwice", {"--account", "a", "--account", "b"}, "“--account”只能给一次"},
                      Bad{"csvTwice", {"--csv", "--csv"}, "“--csv”只能给一次"},
                      Bad{"flagWithValue", {"--csv=yes"}, "“--csv”不带值"},
                      Bad{"pdfTwice", {"--pdf", "a.pdf", "--pdf=b.pdf"}, "“--pdf”只能给一次"},
                      Bad{"optionAsJournal", {"--journal", "-x"}, "“--journal”后面缺少文件名（“-x”是选项）"},
                      Bad{"optionAsAccount", {"--account", "--csv"}, "“--account”后面缺少账户名（“--csv”是选项）"},
                      Bad{"noJournalAfterOptionsEnd", {"--journal", "--"}, "“--journal”后面缺少文件名"},
                      Bad{"unknownOption", {"--bogus"}, "未知的选项“--bogus”"},
                      Bad{"shortOption", {"-c"}, "未知的选项“-c”"},
                      Bad{"badUtf8Account", {"--account", "\xC4\xDA"}, "UTF-8"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, UsageNamesEveryOptionAndTheExitStatuses)
{
    const std::string usage = report::UsageText();
    // The loop has one assertion for the whole list, so the option is printed to tell which one
    // the usage text lacks.
    for (const char* option : {"--pdf", "--open", "--csv", "--rows", "--forget", "--yes", "--account", "--level",
                               "--since", "--until", "--journal", "--help", "--version"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    EXPECT_NE(usage.find("退出状态"), std::string::npos);
}

} // namespace
