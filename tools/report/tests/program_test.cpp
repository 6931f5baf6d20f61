// kousuan-report run as a user runs it, on journals written for each test: the CSV's columns and
// order, filters, merged journals, the summary, the PDF read back with pdftotext, --forget, and the
// errors, after which nothing is written.
#include "journal/outbox.h"
#include "journal/writer.h"
#include "sample_sheet.h"
#include "testing/sandbox.h"

#include <QByteArray>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using engine::Level;
using journal::testing::SampleSheet;
using journal::testing::WriteSheetsAndEndAtOnce;

// exitCode stays -1 unless the program ends by itself, so a crash or a kill can never pass for one
// of its own statuses 0, 1 and 2.
struct Result {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The default environment is taken anew at each call, so it includes what the test process has set
// by then. Tests that need other folders or another PATH pass a changed copy and leave the
// process's own environment as it is.
Result RunReport(const QStringList& arguments, const QString& shellPrefix = {},
                 const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    if (shellPrefix.isEmpty()) {
        process.start(QStringLiteral(KOUSUAN_REPORT_PROGRAM), arguments);
    } else { // through sh, for its ulimit and trap
        // exec puts the program in the shell's place, so its exit status arrives directly and the
        // limits and ignored signals set by the prefix carry over. Each argument stands in single
        // quotes, so an argument given together with a prefix must contain no single quote.
        QString line = shellPrefix + QStringLiteral(" exec '") + QStringLiteral(KOUSUAN_REPORT_PROGRAM) + u'\'';
        for (const QString& argument : arguments)
            line += QStringLiteral(" '") + argument + u'\'';
        process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), line});
    }
    Result result;
    // After two minutes the process is killed and waited for again, so that none is left running.
    // ADD_FAILURE marks the test as failed without returning, which the ASSERT macros could not do
    // in a function that returns a value.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "kousuan-report did not finish";
    }
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    // exitCode() has no meaning after a signal, so a process that did not exit normally is given
    // -1.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

// One entry per line of the file, so a CSV of five sheets gives six with its header. Quotes are
// not looked at: a field that holds a line break would be split, and the test that writes such a
// field searches the raw output instead.
QList<QByteArray> Lines(const QByteArray& csv)
{
    QList<QByteArray> lines = csv.split('\n');
    // The last line ends in a line feed too, so split leaves an empty piece after it, which would
    // otherwise count as a line.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.pop_back();
    for (QByteArray& line : lines)
        line.chop(line.endsWith('\r') ? 1 : 0);
    return lines;
}

// A file that cannot be opened reads as empty, so a check for "%PDF-" or for a known text fails
// when the file is missing.
QByteArray Contents(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test gets its own folder with two freshly written journals, removed when the test ends. A
// test may therefore edit, damage or lock a journal without touching another test's.
class Report : public ::testing::Test {
protected:
    // The two file names below are built from folder in their initializers, so folder must stay
    // declared before them.
    QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/report-XXXXXX")};
    QString first = folder.filePath(QStringLiteral("pc-1.sqlite3"));
    QString second = folder.filePath(QStringLiteral("pc-2.sqlite3"));

    // Adds to the file if it already exists, which lets a test build a journal over several calls.
    // The writer is closed on return, before any report is run. A failed ASSERT leaves this
    // function only and not the test that called it.
    static void Write(const QString& file, std::initializer_list<journal::SheetRecord> sheets)
    {
        journal::JournalWriter writer(file.toStdString());
        for (const auto& sheet : sheets) {
            journal::Failure failure;
            ASSERT_FALSE(failure = writer.Write(sheet)) << failure.message;
        }
    }

    // Two classroom machines: 小明 on the first, 小红 on the second, their sheets interleaved in time
    // (and in different offsets from UTC).
    void SetUp() override
    {
        // The right answers add up to 20 + 11 + 6 on this machine and 15 + 19 on the other, 71 of
        // 100. The totals, percentages and lists of wrong answers expected further down follow
        // from these numbers.
        Write(first, {SampleSheet(1, Level::Easy, 20, "2025-03-01T09:00:00.000+08:00"),
                      SampleSheet(2, Level::Medium, 11, "2025-03-02T09:00:00.000+08:00"),
                      SampleSheet(1, Level::Hard, 6, "2025-03-04T09:00:00.000+08:00")});
        Write(second, {SampleSheet(1, Level::Medium, 15, "2025-03-01T21:30:00.000-05:00", "小红"),
                       SampleSheet(2, Level::Easy, 19, "2025-03-03T09:00:00.000+08:00", "小红")});
    }

    QStringList Both() const { return {QStringLiteral("--journal"), first, QStringLiteral("--journal"), second}; }
};

TEST_F(Report, CsvHasItsColumnsAndOneLinePerSheetOldestFirstAcrossJournals)
{
    const Result result = RunReport(Both() + QStringList{QStringLiteral("--csv")});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_TRUE(result.err.isEmpty());
    EXPECT_TRUE(result.out.endsWith("\r\n"));
    const auto lines = Lines(result.out);
    // The header and five sheets.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_TRUE(lines[0].startsWith("run,graded_at,account,level,sheet,right,wrong,seconds")) << lines[0].toStdString();
    // 2025-03-01T21:30-05:00 is 2025-03-02T10:30+08:00: after 小明's second sheet.
    const QList<QByteArray> expected{
        "2025-03-01T08:00:00.000+08:00,2025-03-01T09:00:00.000+08:00,小明,简单,1,20,0,3660.000",
        "2025-03-01T08:00:00.000+08:00,2025-03-02T09:00:00.000+08:00,小明,中等,2,11,9,3660.000",
        "2025-03-01T08:00:00.000+08:00,2025-03-01T21:30:00.000-05:00,小红,中等,1,15,5,48660.000",
        "2025-03-01T08:00:00.000+08:00,2025-03-03T09:00:00.000+08:00,小红,简单,2,19,1,3660.000",
        "2025-03-01T08:00:00.000+08:00,2025-03-04T09:00:00.000+08:00,小明,困难,1,6,14,3660.000"};
    // The comma added to each expected text makes the last field match in full, so 3660.000 cannot
    // pass as the start of a longer number. The seconds are 07:59 to 09:00, 61 minutes or 3660 s,
    // and 07:59 to 21:30, 811 minutes or 48660 s.
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(lines[i + 1].startsWith(expected[i] + ',')) << lines[i + 1].toStdString();
}

TEST_F(Report, CsvQuotesFieldsAsRfc4180Says)
{
    const QString odd = folder.filePath(QStringLiteral("odd.sqlite3"));
    // The name holds both a quote and a comma, so the field is put in quotes and each quote inside
    // is doubled: 小"明",2 becomes "小""明"",2".
    auto sheet = SampleSheet(1, Level::Easy, 19, "2025-03-05T09:00:00.000+08:00", "小\"明\",2");
    // With 19 right, the twentieth row is the wrong one, so a new typed text agrees with the
    // verdict already stored. The line break in it has to come out unchanged inside the quotes.
    sheet.rows[19].typedFirst = "7\r\n8";
    Write(odd, {sheet});
    const auto lines = RunReport({QStringLiteral("--journal"), odd, QStringLiteral("--csv")}).out;
    EXPECT_TRUE(lines.contains(",\"小\"\"明\"\",2\",简单,")) << lines.toStdString();
    const auto rows = RunReport({QStringLiteral("--journal"), odd, QStringLiteral("--csv"), QStringLiteral("--rows")}).out;
    EXPECT_TRUE(rows.contains(",\"7\r\n8\",,wrong,")) << rows.toStdString();
}

TEST_F(Report, CsvRowsGiveEveryRowWithTheAnswerAsKousuanSheetsWritesIt)
{
    // The level filter leaves the third sheet alone, so the output is a header and its twenty
    // rows, and the index of a line equals the row's number.
    const Result result = RunReport({QStringLiteral("--journal"), first, QStringLiteral("--csv"), QStringLiteral("--rows"),
                               QStringLiteral("--level"), QStringLiteral("hard")});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const auto lines = Lines(result.out);
    ASSERT_EQ(lines.size(), 21);
    EXPECT_TRUE(lines[0].startsWith("run,sheet,row,question,answer,typed_first,typed_second,verdict"));
    EXPECT_TRUE(lines[1].startsWith("2025-03-01T08:00:00.000+08:00,1,1,6÷3=,2 …… 0,2,0,right,")) << lines[1].toStdString();
    // A fraction answer stands over the product of the two denominators and is not reduced:
    // 1/2-1/2 is 0/4. A division shows quotient and remainder even when the remainder is 0, as on
    // the line before.
    EXPECT_TRUE(lines[2].startsWith("2025-03-01T08:00:00.000+08:00,1,2,1/2-1/2＝,0/4,0,4,right,"))
        << lines[2].toStdString();
    // Six answers are right on this sheet, so row 7 is its first wrong one. A product has a single
    // answer box, which leaves typed_second empty.
    EXPECT_TRUE(lines[7].startsWith("2025-03-01T08:00:00.000+08:00,1,7,7×2=,14,７？,,wrong,")) << lines[7].toStdString();
}

// What a child typed and an account's name reach a spreadsheet as texts, never as formulas; the
// numbers typed stay numbers.
TEST_F(Report, CsvNeverHandsASpreadsheetAFormula)
{
    const QString odd = folder.filePath(QStringLiteral("formula.sqlite3"));
    auto sheet = SampleSheet(1, Level::Easy, 17, "2025-03-05T09:00:00.000+08:00", "=HYPERLINK(\"http://x\",\"小明\")");
    // With 17 right, rows 18 to 20 are the wrong ones, at indexes 17 to 19. Each gets a different
    // start: a sum with a leading sign, an @ and a plain negative number.
    sheet.rows[17].typedFirst = "+1+1";
    sheet.rows[18].typedFirst = "@SUM(A1)";
    sheet.rows[19].typedFirst = "-5";
    Write(odd, {sheet});
    const auto sheets = Lines(RunReport({QStringLiteral("--journal"), odd, QStringLiteral("--csv")}).out);
    ASSERT_EQ(sheets.size(), 2);
    // Two rules meet in this field: the apostrophe goes before the equals sign, and the quotes and
    // commas of the text force quoting with each inner quote doubled.
    EXPECT_TRUE(sheets[1].contains(",\"'=HYPERLINK(\"\"http://x\"\",\"\"小明\"\")\",简单,")) << sheets[1].toStdString();
    const auto rows =
        Lines(RunReport({QStringLiteral("--journal"), odd, QStringLiteral("--csv"), QStringLiteral("--rows")}).out);
    ASSERT_EQ(rows.size(), 21);
    EXPECT_TRUE(rows[18].contains(",36,'+1+1,,wrong,")) << rows[18].toStdString();
    EXPECT_TRUE(rows[19].contains(",'@SUM(A1),,wrong,")) << rows[19].toStdString();
    // -5 is a complete number, so it gets no apostrophe, unlike +1+1 two lines earlier.
    EXPECT_TRUE(rows[20].contains(",40,-5,,wrong,")) << rows[20].toStdString();
}

// Every column, in the order the manual lists them, on lines of both journals.
TEST_F(Report, CsvLinesHoldEveryColumn)
{
    const auto sheets = Lines(RunReport(Both() + QStringList{QStringLiteral("--csv")}).out);
    ASSERT_EQ(sheets.size(), 6);
    EXPECT_EQ(sheets[0], "run,graded_at,account,level,sheet,right,wrong,seconds,shown_at");
    // The third sheet in time, from the second journal. shown_at keeps the offset it was stored
    // with, -05:00, and is not turned into another zone.
    EXPECT_EQ(sheets[3], "2025-03-01T08:00:00.000+08:00,2025-03-01T21:30:00.000-05:00,小红,中等,1,15,5,48660.000,"
                         "2025-03-01T07:59:00.000-05:00");
    EXPECT_EQ(sheets[5], "2025-03-01T08:00:00.000+08:00,2025-03-04T09:00:00.000+08:00,小明,困难,1,6,14,3660.000,"
                         "2025-03-04T07:59:00.000+08:00");

    const auto rows = Lines(RunReport(Both() + QStringList{QStringLiteral("--csv"), QStringLiteral("--rows")}).out);
    // Five sheets of twenty rows and a header. The sheets follow one another in the order of the
    // sheet CSV, so row r of the nth sheet is at index 20(n - 1) + r: index 60 is the third
    // sheet's last row and index 82 the fifth sheet's second.
    ASSERT_EQ(rows.size(), 101);
    EXPECT_EQ(rows[0], "run,sheet,row,question,answer,typed_first,typed_second,verdict,account,level,graded_at,kind,reason");
    EXPECT_EQ(rows[1], "2025-03-01T08:00:00.000+08:00,1,1,6÷3=,2 …… 0,2,0,right,小明,简单,"
                       "2025-03-01T09:00:00.000+08:00,divide,");
    // The line ends in a comma because the last column, reason, is empty here although the answer
    // is wrong: no reason is given for "７？".
    EXPECT_EQ(rows[60], "2025-03-01T08:00:00.000+08:00,1,20,20×2=,40,７？,,wrong,小红,中等,"
                        "2025-03-01T21:30:00.000-05:00,multiply,");
    EXPECT_EQ(rows[82], "2025-03-01T08:00:00.000+08:00,1,2,1/2-1/2＝,0/4,0,4,right,小明,困难,"
                        "2025-03-04T09:00:00.000+08:00,fraction-subtract,");
}

// A comma alone, without a quote, is enough to quote a field.
TEST_F(Report, CsvQuotesAFieldWithACommaAndNoQuote)
{
    const QString odd = folder.filePath(QStringLiteral("comma.sqlite3"));
    // Unlike the earlier test of quoting, neither text holds a quote or a line break, so the comma
    // alone has to bring the quotes, in the sheet's line and in the row's.
    auto sheet = SampleSheet(1, Level::Easy, 19, "2025-03-05T09:00:00.000+08:00", "小明,2");
    sheet.rows[19].typedFirst = "1,5";
    Write(odd, {sheet});
    const auto sheets = Lines(RunReport({QStringLiteral("--journal"), odd, QStringLiteral("--csv")}).out);
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_TRUE(sheets[1].contains(",2025-03-05T09:00:00.000+08:00,\"小明,2\",简单,1,19,1,")) << sheets[1].toStdString();
    const auto rows =
        Lines(RunReport({QStringLiteral("--journal"), odd, QStringLiteral("--csv"), QStringLiteral("--rows")}).out);
    ASSERT_EQ(rows.size(), 21);
    EXPECT_TRUE(rows[20].endsWith(",20,20×2=,40,\"1,5\",,wrong,\"小明,2\",简单,2025-03-05T09:00:00.000+08:00,multiply,"))
        << rows[20].toStdString();
}

// sheets is how many of the fixture's five sheets the arguments should leave.
struct FilterCase {
    const char* name;
    QStringList arguments;
    int sheets;
};

class ReportFilters : public Report, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(ReportFilters, SelectTheirSheets)
{
    // A filter that matches nothing is no error: the status is still 0 and the header is still
    // printed, which is why one line is taken off the count below.
    const Result result = RunReport(Both() + GetParam().arguments + QStringList{QStringLiteral("--csv")});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(Lines(result.out).size() - 1, GetParam().sheets);
}

// Days are counted on the clock each sheet was graded by. The sheet of 21:30 at -05:00 belongs to
// March 1, although it is March 2 at +08:00: --since 2025-03-02 leaves it out and gives 3, and
// --until 2025-03-01 takes it in and gives 2. The day named by --until is included, and --since
// also takes its value after an equals sign.
INSTANTIATE_TEST_SUITE_P(
    Filters, ReportFilters,
    ::testing::Values(FilterCase{"none", {}, 5}, FilterCase{"account", {QStringLiteral("--account"), QStringLiteral("小红")}, 2},
                      FilterCase{"levelInChinese", {QStringLiteral("--level"), QStringLiteral("简单")}, 2},
                      FilterCase{"levelInCapitals", {QStringLiteral("--level"), QStringLiteral("MEDIUM")}, 2},
                      FilterCase{"sinceOnTheChildsClock", {QStringLiteral("--since"), QStringLiteral("2025-03-02")}, 3},
                      FilterCase{"until", {QStringLiteral("--until"), QStringLiteral("2025-03-01")}, 2},
                      FilterCase{"oneDay",
                                 {QStringLiteral("--since=2025-03-03"), QStringLiteral("--until"), QStringLiteral("2025-03-03")},
                                 1},
                      FilterCase{"nothingMatches", {QStringLiteral("--account"), QStringLiteral("小刚")}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The default form, without --csv or --pdf, is text for a reader. The day lines are matched with
// their spaces, which checks that columns stay aligned although Chinese characters are wider than
// digits on a terminal.
TEST_F(Report, SummaryTellsTotalsDaysKindsAndTheLatestWrongAnswers)
{
    const Result result = RunReport(Both());
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QString text = QString::fromUtf8(result.out);
    EXPECT_TRUE(text.contains(QStringLiteral("共 5 张练习，100 道题，答对 71 道（71%）"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("2 个账户")));
    EXPECT_TRUE(text.contains(QStringLiteral("2025-03-04  小明        困难     1        6/20     30%")))
        << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("最常答错的题型")));
    // The hard sheet has six right answers, so row 7, 7×2=, is wrong. Its question, the typed text
    // and the correct answer 14 are looked for separately.
    EXPECT_TRUE(text.contains(QStringLiteral("第 1 张第 7 题")));
    EXPECT_TRUE(text.contains(QStringLiteral("写 ７？")));
    EXPECT_TRUE(text.contains(QStringLiteral("应为 14")));
}

// The text between a heading line and the next empty line.
std::string Block(const QByteArray& text, const char* heading)
{
    // The heading is matched together with its line feed, so it must be the end of a line. The
    // result keeps the line feed of the last line and drops the empty line; a heading that is not
    // there gives an empty text, which no expected block equals.
    const std::string all = text.toStdString();
    const std::string line = std::string(heading) + '\n';
    const std::size_t start = all.find(line);
    if (start == std::string::npos)
        return {};
    const std::size_t end = all.find("\n\n", start + line.size());
    // end points at the first of two line feeds, so end + 1 takes in that one and leaves the
    // second. Without an empty line after the block, the text runs to its end.
    return all.substr(start + line.size(), end == std::string::npos ? std::string::npos : end + 1 - start - line.size());
}

// One sheet with rows of every kind, a different share of each wrong.
journal::SheetRecord EveryKind()
{
    struct Kind {
        const char* question;
        engine::AnswerForm form;
        engine::Operation operation;
        std::array<std::int32_t, 2> answer;
        int rows, wrong;
    };
    using engine::AnswerForm;
    using engine::Operation;
    // The rows add up to 20 and the wrong ones to 10, which must stay so: the sheet is made with
    // 10 right answers and has twenty rows to fill.
    const Kind kinds[] = {{"3＋4＝", AnswerForm::Single, Operation::Add, {7, 0}, 4, 1},
                          {"9-4＝", AnswerForm::Single, Operation::Subtract, {5, 0}, 3, 3},
                          {"3×4＝", AnswerForm::Single, Operation::Multiply, {12, 0}, 3, 2},
                          {"7÷2＝", AnswerForm::QuotientRemainder, Operation::Divide, {3, 1}, 3, 1},
                          {"1/2＋1/3＝", AnswerForm::Fraction, Operation::FractionAdd, {5, 6}, 3, 2},
                          {"1/2-1/3＝", AnswerForm::Fraction, Operation::FractionSubtract, {1, 6}, 4, 1}};
    auto sheet = SampleSheet(1, Level::Hard, 10, "2025-03-05T09:00:00.000+08:00");
    // Runs on through all the kinds and is not reset for each, so every kind takes the next free
    // rows of the sheet.
    std::size_t r = 0;
    for (const Kind& kind : kinds) {
        for (int n = 0; n < kind.rows; ++n, ++r) {
            auto& row = sheet.rows[r];
            row.question = kind.question;
            row.form = kind.form;
            row.operation = kind.operation;
            row.answer = kind.answer;
            row.secondShown = kind.form != engine::AnswerForm::Single;
            // The first rows of each kind are the wrong ones: for the additions, with 4 rows and 1
            // wrong, n = 0 is wrong and n = 1 to 3 are right.
            row.right = n >= kind.wrong;
            // No kind here has an answer that starts with 0, so typing "0" is truly wrong in each
            // case. The second box keeps the correct number even on a wrong row.
            row.typedFirst = row.right ? std::to_string(kind.answer[0]) : "0";
            row.typedSecond = row.secondShown ? std::to_string(kind.answer[1]) : "";
        }
    }
    return sheet;
}

TEST_F(Report, SummaryListsEveryKindWithWrongAnswersMostWrongFirst)
{
    const QString kinds = folder.filePath(QStringLiteral("kinds.sqlite3"));
    Write(kinds, {EveryKind()});
    const Result result = RunReport({QStringLiteral("--journal"), kinds});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    // The order goes by the number of wrong answers and not by the share. Kinds with equally many
    // keep a fixed order: the three with one wrong come as 75%, 67% and 75%. One of three right is
    // 33%, two of three 67%.
    EXPECT_EQ(Block(result.out, "最常答错的题型："),
              std::string("  整数减法            错 3 道，共 3 道，正确率 0%\n"
                             "  整数乘法            错 2 道，共 3 道，正确率 33%\n"
                             "  分数加法            错 2 道，共 3 道，正确率 33%\n"
                             "  整数加法            错 1 道，共 4 道，正确率 75%\n"
                             "  整数除法（带余数）  错 1 道，共 3 道，正确率 67%\n"
                             "  分数减法            错 1 道，共 4 道，正确率 75%\n"));
}

// The same journal under two names is read once; 37 of 60 is 62%, 10 of 15 is 67%, 24 of 35 is 69%.
TEST_F(Report, SummaryCountsAJournalNamedTwiceOnceAndRoundsItsPercentages)
{
    // The second name has "/./" in its path, so the two texts differ although the file is the
    // same. Comparing the names as given would count each sheet twice.
    const Result result = RunReport({QStringLiteral("--journal"), first, QStringLiteral("--journal"),
                                     folder.path() + QStringLiteral("/./pc-1.sqlite3")});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QString text = QString::fromUtf8(result.out);
    // Three sheets of 61 minutes each make 183 minutes, which is 3 hours 3 minutes.
    EXPECT_TRUE(text.contains(QStringLiteral("共 3 张练习，60 道题，答对 37 道（62%），用时 3 小时 3 分\n"))) << qPrintable(text);
    // The medium sheet is wrong from row 12: divisions 13 and 17 and seven products. The hard one
    // is wrong from row 7: divisions 9, 13 and 17, the products 7, 11, 15 and 19, and the seven
    // even rows, which are fractions. That gives 11, 5 and 7, together the 23 missing from 37 of
    // 60.
    EXPECT_EQ(Block(result.out, "最常答错的题型："),
              std::string("  整数乘法            错 11 道，共 35 道，正确率 69%\n"
                             "  分数减法            错 7 道，共 10 道，正确率 30%\n"
                             "  整数除法（带余数）  错 5 道，共 15 道，正确率 67%\n"));
    // The list of latest wrong answers is a separate place where a journal read twice would show,
    // as the same question listed twice.
    EXPECT_EQ(text.count(QStringLiteral("第 1 张第 7 题")), 1) << qPrintable(text);
}

// With --account, the latest wrong answers are that account's, the latest first, though the other
// account's are later.
TEST_F(Report, SummaryForAnAccountListsItsOwnLatestWrongAnswers)
{
    const Result result = RunReport(Both() + QStringList{QStringLiteral("--account"), QStringLiteral("小红")});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    // The newest sheet comes first, but within a sheet the rows go upward from 16 to 20. The time
    // is shown on the sheet's own clock, 21:30. A division shows both boxes, so ７？ is followed by
    // the remainder typed.
    EXPECT_EQ(Block(result.out, "最近答错的题目（写的答案，正确答案）："),
              std::string("  2025-03-03 09:00  简单 第 2 张第 20 题   20×2=             写 ７？          应为 40\n"
                          "  2025-03-01 21:30  中等 第 1 张第 16 题   16×2=             写 ７？          应为 32\n"
                          "  2025-03-01 21:30  中等 第 1 张第 17 题   22÷3=             写 ７？ …… 1     应为 7 …… 1\n"
                          "  2025-03-01 21:30  中等 第 1 张第 18 题   18×2=             写 ７？          应为 36\n"
                          "  2025-03-01 21:30  中等 第 1 张第 19 题   19×2=             写 ７？          应为 38\n"
                          "  2025-03-01 21:30  中等 第 1 张第 20 题   20×2=             写 ７？          应为 40\n"));
}

// Sets column of every line of table to value, as an editor of the file would.
void SetColumn(const QString& file, const char* table, const char* column, const std::string& value)
{
    // The value is bound as a parameter, so control characters and bytes that are no UTF-8 reach
    // the column unchanged. Table and column names cannot be bound in SQL, so they are joined into
    // the text. Without a WHERE clause the change reaches each line of the table.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_stmt* update = nullptr;
    const std::string sql = std::string("UPDATE ") + table + " SET " + column + " = ?1";
    ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &update, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    // SQLITE_STATIC makes SQLite use the bytes in place without a copy, so value must outlive the
    // step below; as the caller's object it does.
    sqlite3_bind_text(update, 1, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    EXPECT_EQ(sqlite3_step(update), SQLITE_DONE) << sqlite3_errmsg(db);
    // The statement has to go first: sqlite3_close refuses to close a connection that still has an
    // unfinished statement.
    sqlite3_finalize(update);
    sqlite3_close(db);
}

// What in text a terminal could take for a control: a byte that is no UTF-8, or a control
// character other than the line feeds that end its lines.
std::string ControlIn(const QByteArray& text)
{
    // Decoding replaces a byte that is no UTF-8 with U+FFFD, so encoding the result again gives
    // other bytes than the input, and the comparison below finds it.
    const QString decoded = QString::fromUtf8(text);
    if (decoded.toUtf8() != text)
        return "no UTF-8: " + text.toStdString();
    for (const QChar c : decoded) {
        // Covers the controls below U+0020 except the line feed, and U+007F to U+009F. The upper
        // range matters because U+009B alone starts a control sequence on some terminals, without
        // an escape character before it.
        if ((c.unicode() < 0x20 && c != u'\n') || (c.unicode() >= 0x7F && c.unicode() <= 0x9F))
            return "U+" + std::to_string(c.unicode()) + " in " + text.toStdString();
    }
    return {};
}

// Names the column that the escapes are planted in; each of these columns holds text that a report
// may print or complain about.
struct Planted {
    const char* table;
    const char* column;
};

class ReportOfAnEditedJournal : public Report, public ::testing::WithParamInterface<Planted> {};

// A journal edited to set the window's title and clear the screen: whatever reaches the terminal,
// the summary or a complaint, carries no escape of it, and the report ends as a program should.
TEST_P(ReportOfAnEditedJournal, SendsNoEscapeToTheTerminal)
{
    // The pieces are an escape that sets the title, one that clears the screen, U+009B as valid
    // UTF-8, and the bare byte 9B, which is not. The literal is split after each \x9B because a
    // hex escape takes in all hex digits that follow: "\x9B31m" would be read as one number.
    const std::string escapes = "\x1B]0;pwned\x07\x1B[2J\xC2\x9B" "31m\x9B" "1m";
    // In graded_at the escapes stand between a proper date and a proper time, so the value looks
    // right at its start. In the other columns they follow ordinary text.
    const std::string value = std::string(GetParam().column) == "graded_at"
                                  ? "2025-03-04T" + escapes + "09:00:00.000+08:00"
                                  : std::string("简单") + escapes;
    SetColumn(first, GetParam().table, GetParam().column, value);
    // Once alone and once beside a good journal, since the two take different paths: a journal
    // that cannot be read ends the report in the first case and is merely named in the second.
    for (const QStringList& more : {QStringList{}, QStringList{QStringLiteral("--journal"), second}}) {
        const Result result = RunReport(QStringList{QStringLiteral("--journal"), first} + more);
        // Either status is accepted, because a column may be shown with its controls removed or
        // may make the journal unreadable. A crash gives -1 and fails.
        EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 1) << result.exitCode;
        EXPECT_EQ(ControlIn(result.out), "");
        EXPECT_EQ(ControlIn(result.err), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Columns, ReportOfAnEditedJournal,
    ::testing::Values(Planted{"graded_sheets", "account"}, Planted{"graded_sheets", "level"},
                      Planted{"graded_sheets", "graded_at"}, Planted{"graded_rows", "question"},
                      Planted{"graded_rows", "typed_first"}, Planted{"graded_rows", "typed_second"}),
    [](const auto& info) { return std::string(info.param.table) + "_" + info.param.column; });


// Three sheets of 42.6 s each on one day: each is 43 s on its line, and the total is their sum as
// printed, 2 分 9 秒 (not the 2 分 8 秒 of 127.8 s). The last sheet's two wrong rows say why, and
// the PDF's pages are numbered as the worksheets' are.
journal::SheetRecord FortyTwoSeconds(Level level, int right)
{
    // 08:59:17.4 to 09:00:00 is 42.6 s. The counts and rows come from the sample; shownAt alone is
    // replaced.
    auto sheet = SampleSheet(1, level, right, "2025-03-05T09:00:00.000+08:00");
    sheet.shownAt = "2025-03-05T08:59:17.400+08:00";
    return sheet;
}

TEST_F(Report, TimesAddUpAsPrintedAndWrongAnswersSayWhy)
{
    auto hard = FortyTwoSeconds(Level::Hard, 18);
    // Row 19 of a hard sheet is a product in the sample, so its question, operation, form and
    // answer all have to be changed together to make it a division. The quotient typed is right
    // and the remainder 2 is not 1, which gives the reason 余数错.
    auto& division = hard.rows[18]; // row 19
    division.question = "22÷3=";
    division.operation = engine::Operation::Divide;
    division.form = engine::AnswerForm::QuotientRemainder;
    division.answer = {7, 1};
    division.secondShown = true;
    division.typedFirst = "7";
    division.typedSecond = "2";
    auto& fraction = hard.rows[19]; // row 20, 1/2-1/20 = 18/40 as the sample stores it
    // 36/80 has the same value as the stored 18/40 but other numbers, which is what the reason 未约分
    // stands for.
    fraction.typedFirst = "36";
    fraction.typedSecond = "80";
    const QString file = folder.filePath(QStringLiteral("why.sqlite3"));
    Write(file, {FortyTwoSeconds(Level::Easy, 20), FortyTwoSeconds(Level::Medium, 20), hard});

    const Result summary = RunReport({QStringLiteral("--journal"), file});
    ASSERT_EQ(summary.exitCode, 0) << summary.err.toStdString();
    const QString text = QString::fromUtf8(summary.out);
    // Rounding each sheet first gives 3 × 43 = 129 s, 2 minutes 9 seconds, so a reader who adds up
    // the printed lines gets the printed total. 58 of 60 is 96.7%, shown as 97%.
    EXPECT_TRUE(text.contains(QStringLiteral("答对 58 道（97%），用时 2 分 9 秒\n"))) << qPrintable(text);
    EXPECT_EQ(text.count(QStringLiteral("  43 秒\n")), 3) << qPrintable(text);
    // The reason stands in a column of its own after the correct answer. Both wrong answers are of
    // one sheet, so row 19 comes before row 20.
    EXPECT_EQ(Block(summary.out, "最近答错的题目（写的答案，正确答案）："),
              std::string("  2025-03-05 09:00  困难 第 1 张第 19 题   22÷3=             写 7 …… 2        应为 7 …… 1      余数错\n"
                          "  2025-03-05 09:00  困难 第 1 张第 20 题   1/2-1/20＝        写 36/80         应为 18/40       未约分\n"));

    const auto rows = Lines(RunReport({QStringLiteral("--journal"), file, QStringLiteral("--csv"), QStringLiteral("--rows"),
                                       QStringLiteral("--level"), QStringLiteral("hard")})
                                .out);
    ASSERT_EQ(rows.size(), 21);
    EXPECT_TRUE(rows[0].endsWith(",kind,reason"));
    // Row 18 is the last right one, and a right answer leaves the reason empty: the line ends in
    // the comma before it.
    EXPECT_TRUE(rows[18].endsWith(",right,小明,困难,2025-03-05T09:00:00.000+08:00,fraction-subtract,")) << rows[18].toStdString();
    EXPECT_TRUE(rows[19].endsWith(",divide,余数错")) << rows[19].toStdString();
    EXPECT_TRUE(rows[20].endsWith(",fraction-subtract,未约分")) << rows[20].toStdString();

    const QString pdf = folder.filePath(QStringLiteral("why.pdf"));
    ASSERT_EQ(RunReport({QStringLiteral("--journal"), file, QStringLiteral("--pdf"), pdf}).exitCode, 0);
    QProcess read;
    read.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(read.waitForFinished(60000));
    const QString words = QString::fromUtf8(read.readAllStandardOutput());
    // The total, the reasons and the page numbers are looked for in the PDF as well, so it has to
    // agree with the text summary made from the same journal.
    for (const char* expected : {"用时 2 分 9 秒", "原因", "余数错", "未约分", "第 1 页，共 2 页", "第 2 页，共 2 页"})
        EXPECT_TRUE(words.contains(QString::fromUtf8(expected))) << expected << "\n" << qPrintable(words);
    // The text summary calls this kind 整数除法（带余数）, but the chart has to use the name without the
    // brackets.
    EXPECT_FALSE(words.contains(QStringLiteral("带余数"))) << "a chart title with a note in brackets";
}

// Fifteen days with practice, five calendar days apart: the last fourteen of them are listed, and
// the note says so.
TEST_F(Report, SummaryListsTheLastFourteenDaysWithPractice)
{
    const QString file = folder.filePath(QStringLiteral("days.sqlite3"));
    // Day 0 is January 1, day 1 is January 6 and day 14, 70 days on, is March 12. Counted in
    // calendar days, the last fourteen would hold just three of these dates, so January 6 in the
    // list shows that days with practice are counted.
    for (int day = 0; day < 15; ++day) {
        const QString date = QDate(2025, 1, 1).addDays(5 * day).toString(Qt::ISODate);
        // Each round opens the same journal again and adds one sheet to it.
        Write(file, {SampleSheet(day + 1, Level::Easy, 20, (date + QStringLiteral("T09:00:00.000+08:00")).toStdString())});
    }
    const Result result = RunReport({QStringLiteral("--journal"), file});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QString text = QString::fromUtf8(result.out);
    EXPECT_FALSE(text.contains(QStringLiteral("  2025-01-01  ")));
    EXPECT_TRUE(text.contains(QStringLiteral("  2025-01-06  ")));
    EXPECT_TRUE(text.contains(QStringLiteral("  2025-03-12  ")));
    EXPECT_TRUE(text.contains(QStringLiteral("（只列出有练习的最后 14 天；更早的用 --since 和 --until 来看）"))) << qPrintable(text);
}

TEST_F(Report, OwnJournalThatIsNotThereYetIsAnEmptyReport)
{
    // Without --journal the program looks for the user's own journal under the sandbox's data
    // home, where none has been written. That is no error, unlike a missing file named with
    // --journal.
    const Result summary = RunReport({});
    EXPECT_EQ(summary.exitCode, 0) << summary.err.toStdString();
    EXPECT_EQ(summary.out, QStringLiteral("还没有练习记录。\n").toUtf8());
    const Result csv = RunReport({QStringLiteral("--csv")});
    EXPECT_EQ(csv.exitCode, 0);
    // The header alone, so a program that reads the CSV still finds its columns.
    EXPECT_EQ(Lines(csv.out).size(), 1);
    // Reading must leave no trace: the folder is not made just to find out that no journal is in
    // it.
    EXPECT_FALSE(QFile::exists(kousuan::testing::Sandbox::dataHome() + QStringLiteral("/kousuan")));
}

TEST_F(Report, SummaryAndPdfSayWhenTheFilterSelectsNothing)
{
    // The journals do hold sheets here, so the message has to differ from the one for a user who
    // has none yet. The PDF is written all the same and carries the same words.
    const QStringList nobody = Both() + QStringList{QStringLiteral("--account"), QStringLiteral("小刚")};
    const Result summary = RunReport(nobody);
    EXPECT_EQ(summary.exitCode, 0) << summary.err.toStdString();
    EXPECT_EQ(summary.out, QStringLiteral("没有符合条件的练习记录。\n").toUtf8());

    const QString pdf = folder.filePath(QStringLiteral("nobody.pdf"));
    ASSERT_EQ(RunReport(nobody + QStringList{QStringLiteral("--pdf"), pdf}).exitCode, 0);
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString words = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(words.contains(QStringLiteral("没有符合条件的练习记录"))) << qPrintable(words);
    // Guards the difference between the two messages in the PDF: "none yet" would be untrue for
    // journals with five sheets.
    EXPECT_FALSE(words.contains(QStringLiteral("还没有"))) << qPrintable(words);
}

// A lock says only that the file is locked: this program cannot know what holds it.
TEST_F(Report, ALockedJournalIsSaidToBeLockedWithoutGuessingByWhat)
{
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(first.toUtf8().constData(), &holder), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once and holds it without changing anything, so the
    // deletion cannot get its own. ROLLBACK after the run leaves the file as it was.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const Result forget = RunReport({QStringLiteral("--journal"), first, QStringLiteral("--forget"), QStringLiteral("--yes")});
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_EQ(forget.exitCode, 1);
    const QString err = QString::fromUtf8(forget.err);
    EXPECT_TRUE(err.contains(QStringLiteral("文件正被别的程序锁住"))) << qPrintable(err);
    // The name of the practice program must not appear: the lock here is held by this test, so
    // blaming that program would be wrong.
    EXPECT_FALSE(err.contains(QStringLiteral("口算程序"))) << qPrintable(err);
    // Three sheets and a header: nothing was deleted, and the journal can be read again once the
    // lock is gone.
    EXPECT_EQ(Lines(RunReport({QStringLiteral("--journal"), first, QStringLiteral("--csv")}).out).size(), 4);
}

// Where the user's own journal may be: under the rules the program writes it by. A journal planted
// in a folder others may write, reached through a link, or another user's is refused with the
// writer's words, for reading and for --forget --yes alike, and left as it was. Run as root, another
// user's folder or file is what root meets with a user's HOME.
struct OwnPlace {
    // name also chooses how the place is spoiled in the test body, which compares it as text, so
    // the two have to be kept in step. said is a part of the message that the refusal must
    // contain.
    const char* name;
    bool needsRoot;
    const char* said;
};

class OwnJournalPlace : public Report, public ::testing::WithParamInterface<OwnPlace> {};

TEST_P(OwnJournalPlace, IsRefusedLikeTheWriterRefusesIt)
{
    const OwnPlace place = GetParam();
    // Changing a file's owner needs root, so without it these cases fail with an explanation
    // instead of being passed over unnoticed.
    if (place.needsRoot && ::geteuid() != 0)
        FAIL() << "giving a folder or a file to another user needs root: run the tests as root, as ./test does in CI";
    const QString data = folder.filePath(QStringLiteral("data"));
    const QString own = data + QStringLiteral("/kousuan");
    const QString real = folder.filePath(QStringLiteral("real"));
    // In this case data/kousuan is a symbolic link to the folder "real", and the journal is
    // written through the real path.
    const bool linked = std::string(place.name) == "linked_folder";
    ASSERT_TRUE(QDir().mkpath(data));
    // The folder is then set to 0700 whatever the umask gave it, so that the single change made
    // for the case is the reason for the refusal.
    ASSERT_TRUE(QDir().mkpath(linked ? real : own));
    ::chmod(QFile::encodeName(linked ? real : own).constData(), 0700);
    if (linked) {
        ASSERT_TRUE(QFile::link(real, own));
    }
    const QString file = own + QStringLiteral("/journal.sqlite3");
    Write(linked ? real + QStringLiteral("/journal.sqlite3") : file,
          {SampleSheet(1, Level::Easy, 20, "2025-03-01T09:00:00.000+08:00")}); // the writer follows no link
    const std::string name = place.name;
    if (name == "open_folder") {
        // Group and others may now write here, which is what the advice chmod go-w would undo.
        ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0777), 0);
    } else if (name == "others_folder") {
        // 65534 is the number that the user nobody has on common Linux systems, and the expected
        // message names that user.
        ASSERT_EQ(::chown(QFile::encodeName(own).constData(), 65534, 65534), 0);
    } else if (name == "others_file") {
        ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 65534, 65534), 0);
    }
    // Taken after the owner or mode was changed and through the same path that the program uses.
    // The comparison at the end shows that three refused runs, one of them --forget --yes, left
    // each byte in place.
    const QByteArray before = Contents(file);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Moves the user's own journal to data/kousuan/journal.sqlite3 for these runs alone, so the
    // arguments need no --journal.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
    for (const QStringList& arguments : {QStringList{}, QStringList{QStringLiteral("--csv")},
                                         QStringList{QStringLiteral("--forget"), QStringLiteral("--yes")}}) {
        const Result result = RunReport(arguments, {}, environment);
        EXPECT_EQ(result.exitCode, 1) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
        EXPECT_TRUE(result.err.contains(place.said)) << result.err.toStdString();
    }
    EXPECT_EQ(Contents(file), before);

    // Named with --journal, the same file is read from wherever it is.
    const Result named = RunReport({QStringLiteral("--journal"), file, QStringLiteral("--csv")}, {}, environment);
    // The rules on place hold for the journal the program finds by itself. A user who names a file
    // has chosen it, so it is read even in an open folder or through a link: one sheet and the
    // header.
    EXPECT_EQ(named.exitCode, 0) << named.err.toStdString();
    EXPECT_EQ(Lines(named.out).size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Places, OwnJournalPlace,
                         ::testing::Values(OwnPlace{"open_folder", false, "chmod go-w"},
                                           OwnPlace{"linked_folder", false, "符号链接"},
                                           OwnPlace{"others_folder", true, "属于用户 nobody"},
                                           OwnPlace{"others_file", true, "属于用户 nobody"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --forget with --journal deletes only where the program would write: not in a folder others may
// write, where the file stays as it was.
TEST_F(Report, ForgetOnANamedJournalFollowsTheWritersRules)
{
    // first lies directly in this folder, so opening the folder to others is enough. Reading a
    // named journal there is allowed, but deleting writes to it and so falls under the writer's
    // rules.
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0777), 0);
    const QByteArray before = Contents(first);
    const Result result = RunReport({QStringLiteral("--journal"), first, QStringLiteral("--forget"), QStringLiteral("--yes")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.err.contains("chmod go-w")) << result.err.toStdString();
    EXPECT_EQ(Contents(first), before);
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0700), 0);
}

TEST_F(Report, NewerJournalIsRead)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(second.toUtf8().constData(), &db), SQLITE_OK);
    // Stands for a journal with a higher version number and a column that this program does not
    // know. Reading has to get along with both.
    ASSERT_EQ(sqlite3_exec(db, "ALTER TABLE graded_sheets ADD COLUMN device TEXT; PRAGMA user_version = 3", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    const Result result = RunReport({QStringLiteral("--journal"), second, QStringLiteral("--csv")});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(Lines(result.out).size(), 3);
    const Result forget = RunReport({QStringLiteral("--journal"), second, QStringLiteral("--forget"), QStringLiteral("--yes")});
    // Deleting is refused where reading was not: a newer layout may hold things this program would
    // leave inconsistent, so it does not write to such a file.
    EXPECT_EQ(forget.exitCode, 1);
    EXPECT_TRUE(forget.err.contains("较新版本")) << forget.err.toStdString();
}

// A level, kind or form that a newer version stores is shown as it was stored and counts as none of
// the known ones.
TEST_F(Report, ValuesOfANewerJournalAreShownAsStored)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(second.toUtf8().constData(), &db), SQLITE_OK);
    // Sheet 2 was easy and gets a level the program has no name for. In the medium sheet, written
    // first and so with id 1, the first row gets an unknown kind and form.
    ASSERT_EQ(sqlite3_exec(db,
                           "UPDATE graded_sheets SET level = '超难' WHERE sheet = 2;"
                           "UPDATE graded_rows SET kind = 'power', form = 'Mixed' WHERE sheet_id = 1 AND row = 1",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    const QStringList journal{QStringLiteral("--journal"), second};

    const auto sheets = Lines(RunReport(journal + QStringList{QStringLiteral("--csv")}).out);
    ASSERT_EQ(sheets.size(), 3);
    EXPECT_TRUE(sheets[2].contains(",小红,超难,2,19,1,")) << sheets[2].toStdString();

    const auto rows = Lines(RunReport(journal + QStringList{QStringLiteral("--csv"), QStringLiteral("--rows")}).out);
    ASSERT_EQ(rows.size(), 41);
    // The form decides how an answer is written. A division would give 2 …… 0, but with an unknown
    // form the first number stands alone, while both typed texts are still shown.
    EXPECT_TRUE(rows[1].startsWith("2025-03-01T08:00:00.000+08:00,1,1,6÷3=,2,2,0,right,小红,中等,")) << rows[1].toStdString();
    EXPECT_TRUE(rows[1].endsWith(",power,")) << rows[1].toStdString();
    // Index 21 is the first row of the second sheet, after the header and the twenty rows of the
    // first.
    EXPECT_TRUE(rows[21].contains(",小红,超难,")) << rows[21].toStdString();

    for (const char* level : {"简单", "中等", "困难"}) {
        const auto selected = Lines(RunReport(journal + QStringList{QStringLiteral("--csv"), QStringLiteral("--level"),
                                                                    QString::fromUtf8(level)})
                                        .out);
        // The sheet that was easy is no longer found under 简单, nor under another known level, so
        // two of the three filters give the header alone. The string_view makes the comparison one
        // of texts and not of pointers.
        EXPECT_EQ(selected.size(), level == std::string_view("中等") ? 2 : 1) << level;
    }

    const QString summary = QString::fromUtf8(RunReport(journal).out);
    EXPECT_TRUE(summary.contains(QStringLiteral("2025-03-03  超难     1       19/20     95%"))) << qPrintable(summary);
    // A sheet of an unknown level still counts in the totals: 15 + 19 = 34 of 40, which is 85%.
    EXPECT_TRUE(summary.contains(QStringLiteral("共 2 张练习，40 道题，答对 34 道（85%）"))) << qPrintable(summary);
}

// FOLDER in arguments and says stands for the test's own folder, whose path is not known until the
// test runs, while these values are made before.
struct Failing {
    const char* name;
    QStringList arguments;
    int exitCode;
    const char* says;
};

class ReportErrors : public Report, public ::testing::WithParamInterface<Failing> {};

// One line on standard error (the usage after it only for a usage error), nothing on standard
// output and no file written.
TEST_P(ReportErrors, SayOneLineAndWriteNothing)
{
    QFile damaged(folder.filePath(QStringLiteral("damaged.sqlite3")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // 15 bytes of text and 4081 more make 4096, a usual page size. SQLite's header has a zero as
    // its sixteenth byte; here it is a 'z', so the file begins like a database and is none.
    damaged.write(QByteArray("SQLite format 3").append(QByteArray(4081, 'z')));
    damaged.close();
    // Opening a pipe for reading waits until someone writes to it, so a program that opened it
    // before looking at its type would hang here instead of reporting it.
    ASSERT_EQ(::mkfifo(folder.filePath(QStringLiteral("pipe")).toUtf8().constData(), 0600), 0);
    QStringList arguments;
    // argument is a copy of its own, so replacing the word in it leaves the parameter as it was.
    for (QString argument : GetParam().arguments)
        arguments << argument.replace(QStringLiteral("FOLDER"), folder.path());

    const Result result = RunReport(arguments);
    EXPECT_EQ(result.exitCode, GetParam().exitCode);
    EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
    const QString err = QString::fromUtf8(result.err);
    EXPECT_TRUE(err.startsWith(QStringLiteral("kousuan-report: "))) << qPrintable(err);
    EXPECT_TRUE(err.contains(QString::fromUtf8(GetParam().says).replace(QStringLiteral("FOLDER"), folder.path())))
        << qPrintable(err);
    // Compares two truths, so it checks both directions: the usage must follow a usage error,
    // status 2, and must be absent after a file that cannot be read or written, status 1.
    EXPECT_EQ(err.contains(QStringLiteral("用法：")), GetParam().exitCode == 2) << qPrintable(err);
    if (GetParam().exitCode == 1) {
        EXPECT_EQ(err.count(u'\n'), 1) << qPrintable(err);
    }
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("out.pdf"))));
}

// In the usage case --csv follows --pdf directly and must be taken as an option, not as the name
// of the PDF. The last case has a journal that can be read, so the complaint there is about the
// output.
INSTANTIATE_TEST_SUITE_P(
    Errors, ReportErrors,
    ::testing::Values(
        Failing{"damaged", {QStringLiteral("--journal"), QStringLiteral("FOLDER/damaged.sqlite3"), QStringLiteral("--csv")}, 1,
                "无法读取练习记录 FOLDER/damaged.sqlite3：文件已损坏"},
        Failing{"missing", {QStringLiteral("--journal"), QStringLiteral("FOLDER/none.sqlite3")}, 1,
                "无法读取练习记录 FOLDER/none.sqlite3：文件不存在"},
        Failing{"folder", {QStringLiteral("--journal"), QStringLiteral("FOLDER")}, 1, "无法读取练习记录 FOLDER：它不是普通文件"},
        Failing{"fifo", {QStringLiteral("--journal"), QStringLiteral("FOLDER/pipe")}, 1, "FOLDER/pipe：它不是普通文件"},
        Failing{"usage", {QStringLiteral("--pdf"), QStringLiteral("--csv")}, 2, "“--pdf”后面缺少文件名"},
        Failing{"directoryAsPdf",
                {QStringLiteral("--journal"), QStringLiteral("FOLDER/pc-1.sqlite3"), QStringLiteral("--pdf"),
                 QStringLiteral("FOLDER")},
                1, "不是普通文件"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that looks like SQLite's at first and holds nothing of it.
void WriteDamaged(const QString& file)
{
    QFile damaged(file);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray("SQLite format 3").append(QByteArray(4081, 'z')));
}

// Of several journals, one that cannot be read is named on standard error and the others are
// reported, in every form, with status 1.
TEST_F(Report, OfSeveralJournalsOneThatCannotBeReadIsNamedAndTheOthersAreReported)
{
    const QString damaged = folder.filePath(QStringLiteral("damaged.sqlite3"));
    WriteDamaged(damaged);
    const QString none = folder.filePath(QStringLiteral("none.sqlite3"));
    // A bad journal stands at each end of the list, so the program has to go on after a failure at
    // the start and still report one at the end.
    const QStringList three = QStringList{QStringLiteral("--journal"), damaged} + Both() +
                              QStringList{QStringLiteral("--journal"), none};
    // Shared by all the forms: exactly two lines, one for each bad file with its own cause. A
    // problem reported once per pass over the journals would give more.
    const auto saysBoth = [&](const Result& result) {
        const QString err = QString::fromUtf8(result.err);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(err.count(u'\n'), 2) << qPrintable(err);
        EXPECT_TRUE(err.contains(QStringLiteral("无法读取练习记录 ") + damaged + QStringLiteral("：文件已损坏")))
            << qPrintable(err);
        EXPECT_TRUE(err.contains(QStringLiteral("无法读取练习记录 ") + none + QStringLiteral("：文件不存在")))
            << qPrintable(err);
    };
    const Result summary = RunReport(three);
    saysBoth(summary);
    // The same totals as with the two good journals alone.
    EXPECT_TRUE(QString::fromUtf8(summary.out).contains(QStringLiteral("共 5 张练习，100 道题"))) << summary.out.toStdString();
    const Result csv = RunReport(three + QStringList{QStringLiteral("--csv"), QStringLiteral("--rows")});
    saysBoth(csv);
    EXPECT_EQ(Lines(csv.out).size(), 101);
    const QString pdf = folder.filePath(QStringLiteral("out.pdf"));
    saysBoth(RunReport(three + QStringList{QStringLiteral("--pdf"), pdf}));
    // The PDF is written although the status is 1: the status tells that the report is incomplete,
    // not that it is missing.
    EXPECT_TRUE(Contents(pdf).startsWith("%PDF-"));

    // None that can be read: nothing is reported.
    const Result neither = RunReport({QStringLiteral("--journal"), damaged, QStringLiteral("--journal"), none});
    // With nothing readable left, the same two lines and status stand, but standard output stays
    // empty instead of showing a report of no sheets.
    saysBoth(neither);
    EXPECT_TRUE(neither.out.isEmpty()) << neither.out.toStdString();
}

// The user's own journal, damaged or some other program's file: the program keeps no new sheets in
// it, and the message says so and how to start a new journal.
TEST_F(Report, OwnJournalThatCannotBeUsedSaysNewSheetsAreNotKeptAndWhatToDo)
{
    const QString data = kousuan::testing::Sandbox::dataHome() + QStringLiteral("/kousuan");
    // The folder is made and given mode 0700 so that the rules on who may write there are met, and
    // the complaint is about the file's contents.
    ASSERT_TRUE(QDir().mkpath(data));
    ::chmod(QFile::encodeName(data).constData(), 0700);
    const QString own = data + QStringLiteral("/journal.sqlite3");
    // One file is no database at all. The other is a sound database with a table of some other
    // program, which the program must neither read as a journal nor change.
    for (const char* kind : {"damaged", "notOurs"}) {
        // The second round needs a new file: opening the damaged one with sqlite3 and creating a
        // table in it would fail.
        QFile::remove(own);
        if (std::string(kind) == "damaged") {
            WriteDamaged(own);
        } else {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(own.toUtf8().constData(), &db), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE photos (name TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        ::chmod(QFile::encodeName(own).constData(), 0600);
        const QByteArray before = Contents(own);
        for (const QStringList& arguments : {QStringList{}, QStringList{QStringLiteral("--csv")}}) {
            const Result result = RunReport(arguments);
            EXPECT_EQ(result.exitCode, 1) << kind;
            EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
            const QString err = QString::fromUtf8(result.err);
            EXPECT_EQ(err.count(u'\n'), 1) << qPrintable(err);
            EXPECT_TRUE(err.contains(own)) << qPrintable(err);
            // Either form of the report has to say both things in its one line: that new sheets
            // are not recorded, and that moving the file elsewhere helps.
            EXPECT_TRUE(err.contains(QStringLiteral("新做的练习不会记下来"))) << qPrintable(err);
            EXPECT_TRUE(err.contains(QStringLiteral("移到别处"))) << qPrintable(err);
        }
        // The report does not repair, replace or move the file itself; that is left to the user.
        EXPECT_EQ(Contents(own), before);
        // The same file named with --journal is only a file that cannot be read.
        const Result named = RunReport({QStringLiteral("--journal"), own});
        EXPECT_EQ(named.exitCode, 1);
        // The consequence for new sheets belongs to the user's own journal. Named on the command
        // line, the same path may be any file, so the message must not claim it.
        EXPECT_FALSE(QString::fromUtf8(named.err).contains(QStringLiteral("记下来"))) << named.err.toStdString();
    }
    QFile::remove(own);
}

// Rebuilds both tables of file with their columns only, no types, keys or NOT NULL, as an editor of
// the file could: every value is then stored as it is given.
void Loosen(const QString& file)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    // CREATE TABLE AS copies the columns and values but no keys and no NOT NULL. The old tables
    // have to be dropped before the copies can take their names.
    const char* sql = "CREATE TABLE s2 AS SELECT * FROM graded_sheets; CREATE TABLE r2 AS SELECT * FROM graded_rows;"
                      "DROP TABLE graded_rows; DROP TABLE graded_sheets;"
                      "ALTER TABLE s2 RENAME TO graded_sheets; ALTER TABLE r2 RENAME TO graded_rows";
    // sqlite3_exec allocates the message when it fails, and the caller frees it with sqlite3_free,
    // which accepts the null left by a success.
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// value is pasted into the statement as SQL and not bound, so that NULL, a blob such as X'00FF'
// and a real such as 2.5 each keep their own type.
struct BadValue {
    const char* name;
    const char* table;
    const char* column;
    const char* value; // SQL
};

class ReportOfAJournalWithABadValue : public Report, public ::testing::WithParamInterface<BadValue> {};

// A value that breaks what its column holds makes the journal damaged: one line that names the file
// and the column, status 1, nothing written, whatever is asked for.
TEST_P(ReportOfAJournalWithABadValue, IsDamagedAndNeverACrash)
{
    // Must come before the UPDATE: with its constraints in place the table could refuse a value
    // such as NULL, and the case would never reach the report.
    Loosen(first);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(first.toUtf8().constData(), &db), SQLITE_OK);
    const std::string sql = std::string("UPDATE ") + GetParam().table + " SET " + GetParam().column + " = " +
                            GetParam().value;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);

    const QString pdf = folder.filePath(QStringLiteral("out.pdf"));
    const bool rowValue = std::string(GetParam().table) == "graded_rows";
    // The empty list is the text summary. The sheet CSV is added below for sheet columns alone,
    // since its lines hold nothing from graded_rows.
    QList<QStringList> asked{{QStringLiteral("--csv"), QStringLiteral("--rows")}, {QStringLiteral("--pdf"), pdf}, {}};
    if (!rowValue)
        asked.append({QStringLiteral("--csv")});
    for (const QStringList& arguments : asked) {
        const Result result = RunReport(QStringList{QStringLiteral("--journal"), first} + arguments);
        EXPECT_EQ(result.exitCode, 1) << arguments.join(u' ').toStdString();
        // The bad value is in every line of the table, yet no line of output may come before the
        // complaint: the values are checked before anything is printed.
        EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
        const QString err = QString::fromUtf8(result.err);
        EXPECT_TRUE(err.startsWith(QStringLiteral("kousuan-report: 无法读取练习记录 ") + first + QStringLiteral("：文件已损坏")))
            << qPrintable(err);
        EXPECT_TRUE(err.contains(QString::fromUtf8(GetParam().column))) << qPrintable(err);
        EXPECT_EQ(err.count(u'\n'), 1) << qPrintable(err);
        // The PDF's name is the same in each round, so the check also holds for the rounds that do
        // not ask for a PDF.
        EXPECT_FALSE(QFile::exists(pdf));
    }
}

// Several values lie just past a limit: 21 for counts and rows of twenty, 0 where numbering starts
// at 1, and 2 for a yes or no. 4294967297 is 2^32 + 1 and would become a valid sheet 1 if cut to
// 32 bits; 4294967296 would become 0. Such numbers must be refused, not cut.
INSTANTIATE_TEST_SUITE_P(
    Values, ReportOfAJournalWithABadValue,
    ::testing::Values(BadValue{"gradedAtShort", "graded_sheets", "graded_at", "'2025-03-04'"},
                      BadValue{"gradedAtEmpty", "graded_sheets", "graded_at", "''"},
                      BadValue{"gradedAtNull", "graded_sheets", "graded_at", "NULL"},
                      BadValue{"gradedAtNoTime", "graded_sheets", "graded_at", "'yesterday at nine'"},
                      BadValue{"shownAtNumber", "graded_sheets", "shown_at", "20250304"},
                      BadValue{"runNull", "graded_sheets", "run", "NULL"},
                      BadValue{"accountBlob", "graded_sheets", "account", "X'00FF'"},
                      BadValue{"levelNull", "graded_sheets", "level", "NULL"},
                      BadValue{"sheetZero", "graded_sheets", "sheet", "0"},
                      BadValue{"sheetText", "graded_sheets", "sheet", "'one'"},
                      BadValue{"sheetBeyondInt", "graded_sheets", "sheet", "4294967297"},
                      BadValue{"rightBeyondTwenty", "graded_sheets", "right_count", "21"},
                      BadValue{"wrongNegative", "graded_sheets", "wrong_count", "-1"},
                      BadValue{"wrongReal", "graded_sheets", "wrong_count", "2.5"},
                      BadValue{"rowZero", "graded_rows", "row", "0"},
                      BadValue{"rowBeyondTwenty", "graded_rows", "row", "21"},
                      BadValue{"rowNull", "graded_rows", "row", "NULL"},
                      BadValue{"questionNull", "graded_rows", "question", "NULL"},
                      BadValue{"kindNull", "graded_rows", "kind", "NULL"},
                      BadValue{"formNull", "graded_rows", "form", "NULL"},
                      BadValue{"answerBeyondInt", "graded_rows", "answer_first", "4294967296"},
                      BadValue{"answerText", "graded_rows", "answer_second", "'seven'"},
                      BadValue{"typedNull", "graded_rows", "typed_first", "NULL"},
                      BadValue{"secondShownTwo", "graded_rows", "second_shown", "2"},
                      BadValue{"verdictOther", "graded_rows", "verdict", "'maybe'"},
                      BadValue{"verdictNull", "graded_rows", "verdict", "NULL"}),
    [](const auto& info) { return std::string(info.param.name); });

// Needs no journals, so it does without the fixture. Help that was asked for goes to standard
// output with status 0, unlike the usage shown after a mistake.
TEST(ReportProgram, HelpAndVersionGoToStandardOutput)
{
    const Result help = RunReport({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("用法：kousuan-report").toUtf8()));
    EXPECT_TRUE(help.err.isEmpty());
    const Result version = RunReport({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, QByteArray("kousuan-report 1.0.0\n"));
}

TEST_F(Report, PdfReadsBackWithItsChartsAndTheWrongAnswers)
{
    // A name outside ASCII, which also checks that the argument's encoding survives from the
    // command line to the file.
    const QString pdf = folder.filePath(QStringLiteral("成绩.pdf"));
    const Result result = RunReport(Both() + QStringList{QStringLiteral("--pdf"), pdf});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_TRUE(result.out.isEmpty() && result.err.isEmpty()) << result.err.toStdString();
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    ASSERT_TRUE(info.waitForFinished(60000));
    const QString details = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(details.contains(QStringLiteral("595 x 842 pts (A4)"))) << qPrintable(details);
    // pdfinfo pads its labels to a column, so the spaces are part of the text looked for.
    EXPECT_TRUE(details.contains(QStringLiteral("Pages:           2"))) << qPrintable(details);

    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString words = QString::fromUtf8(text.readAllStandardOutput());
    // Row 8 of the hard sheet is 1/2-1/8, which is (8 - 2)/16 = 6/16, again not reduced. It is
    // wrong on that sheet and so must be in the list of wrong answers.
    for (const char* expected : {"口算练习成绩", "共 5 张练习，100 道题，答对 71 道", "每张练习答对的题数", "各题型的正确率",
                                 "每张练习的用时", "简单", "中等", "困难", "整数乘法", "答错的题目", "7×2=", "７？", "1/2-1/8＝", "6/16"})
        EXPECT_TRUE(words.contains(QString::fromUtf8(expected))) << expected << "\n" << qPrintable(words);
}

TEST_F(Report, PdfNeverReplacesAFifoAndAFullDiskKeepsTheOldFile)
{
    const QString fifo = folder.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(fifo.toUtf8().constData(), 0600), 0);
    // Replacing the pipe by a regular file would break whoever reads from it, so the program has
    // to look at what the name stands for before it writes.
    const Result toFifo = RunReport({QStringLiteral("--journal"), first, QStringLiteral("--pdf"), fifo});
    EXPECT_EQ(toFifo.exitCode, 1);
    EXPECT_TRUE(toFifo.err.contains("不是普通文件")) << toFifo.err.toStdString();

    const QString pdf = folder.filePath(QStringLiteral("old.pdf"));
    QFile old(pdf);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the old report");
    old.close();
    // A file may grow to 8 KiB only, as on a disk that is full: the write fails (SIGXFSZ ignored).
    // The journal is read in rollback mode here, which makes no -shm file, so only the PDF grows.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(first.toUtf8().constData(), &db), SQLITE_OK);
    // The journal mode is stored in the database file, so setting it on this connection also holds
    // for the program started below.
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // sh counts the limit in blocks of 512 bytes, so 16 is 8 KiB. The ignored signal stays ignored
    // after exec, and a write past the limit then returns an error that the program can report,
    // where the signal would have killed it.
    const Result full = RunReport({QStringLiteral("--journal"), first, QStringLiteral("--pdf"), pdf},
                            QStringLiteral("trap '' XFSZ; ulimit -f 16;"));
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_TRUE(full.err.contains("无法写入文件")) << full.err.toStdString();
    EXPECT_EQ(Contents(pdf), QByteArray("the old report"));
    // Nothing beside the old file may begin with its name, so a partly written temporary file has
    // to be removed after the failure.
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("old.pdf*")}, QDir::Files), QStringList{QStringLiteral("old.pdf")});
}

// A folder of stubs standing in for xdg-open, first on the PATH; TMPDIR a folder of the test's own.
class Opening : public Report {
protected:
    // The four folders lie inside the fixture's folder and are removed with it. Their names are
    // set here, and SetUp makes them.
    QString stubs = folder.filePath(QStringLiteral("stubs"));
    QString tmp = folder.filePath(QStringLiteral("tmp"));
    QString runtime = folder.filePath(QStringLiteral("run"));
    QString cache = folder.filePath(QStringLiteral("cache"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    void SetUp() override
    {
        // This SetUp overrides the fixture's, so the journals are not written unless it is called
        // here.
        Report::SetUp();
        for (const QString& made : {stubs, tmp, runtime, cache})
            ASSERT_TRUE(QDir().mkpath(made));
        // A runtime folder belongs to its user alone, mode 0700; the program checks this, and
        // another mode would send the report elsewhere.
        ASSERT_TRUE(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // PATH holds this one folder, so an xdg-open installed on the machine cannot be found. A
        // stub script can therefore use what sh has built in, such as printf and exit, but no
        // other command by its bare name.
        environment.insert(QStringLiteral("PATH"), stubs);
        environment.insert(QStringLiteral("TMPDIR"), tmp);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    }

    // xdg-open as a script of sh.
    void Stub(const QString& script)
    {
        // The file is closed before it is run, because Linux refuses to execute a file that is
        // still open for writing. Without the right to execute, it would not count as a program
        // either.
        QFile stub(stubs + QStringLiteral("/xdg-open"));
        ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
        stub.write((QStringLiteral("#!/bin/sh\n") + script).toUtf8());
        stub.close();
        stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Runs with the changed environment, which RunReport would not use by itself.
    Result Open(const QStringList& more = {})
    {
        return RunReport(QStringList{QStringLiteral("--journal"), first, QStringLiteral("--open")} + more, {}, environment);
    }
};

// --open keeps one report per user in the user's runtime folder, replaced by the next --open, and
// hands it to xdg-open (here one that notes what it was asked to open); nothing goes to TMPDIR.
TEST_F(Opening, KeepsOneReportInAPrivateFolderForTheViewer)
{
    // The stub writes its first argument to the file "opened", which lets the test see what path
    // the viewer was given.
    Stub(QStringLiteral("printf '%s' \"$1\" > '%1/opened'\n").arg(folder.path()));
    const QString kept = runtime + QStringLiteral("/kousuan/kousuan-report.pdf");
    QByteArray before;
    // The second round selects another set of sheets, so its PDF has to differ from the first one
    // under the same name.
    for (const QStringList& more : {QStringList{}, QStringList{QStringLiteral("--level"), QStringLiteral("hard")}}) {
        // Otherwise the second round would find the first one's file at once and check an old
        // answer.
        QFile::remove(folder.filePath(QStringLiteral("opened")));
        const Result result = Open(more);
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        // The path is printed too, so a user can find the report again after the viewer is closed.
        EXPECT_EQ(QString::fromUtf8(result.out), kept + u'\n');
        const QByteArray pdf = Contents(kept);
        EXPECT_TRUE(pdf.startsWith("%PDF-"));
        EXPECT_NE(pdf, before) << "the next --open replaces the report";
        before = pdf;
        EXPECT_EQ(QFile::permissions(kept) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        // Qt gives the rights of the current user in bits of their own beside the owner's. They
        // are masked out, and what is left must be the owner's three rights and none for group or
        // others.
        EXPECT_EQ(QFile::permissions(runtime + QStringLiteral("/kousuan")) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The viewer runs as a process of its own and may be slower than the program, so the test
        // looks for its file every 50 ms, for 5 seconds at most.
        for (int wait = 0; wait < 100 && !QFile::exists(folder.filePath(QStringLiteral("opened"))); ++wait)
            QThread::msleep(50);
        EXPECT_EQ(QString::fromUtf8(Contents(folder.filePath(QStringLiteral("opened")))), kept);
    }
    // Two runs leave one file: no temporary file and no second report under another name.
    EXPECT_EQ(QDir(runtime + QStringLiteral("/kousuan")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("kousuan-report.pdf")});
    EXPECT_TRUE(QDir(tmp).isEmpty());
}

// A runtime folder others may write is not used: the report goes to the cache folder.
TEST_F(Opening, LeavesARuntimeFolderOthersMayWriteForTheCache)
{
    Stub(QStringLiteral("exit 0\n"));
    // Others may now write to the runtime folder and could put a file or a link there under the
    // report's name, so the private cache folder is used instead.
    ASSERT_TRUE(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::WriteOther |
                                                   QFile::ReadOther | QFile::ExeOther));
    const Result result = Open();
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(result.out), cache + QStringLiteral("/kousuan/kousuan-report.pdf\n"));
    // Not even a subfolder may be made in the folder that was turned down.
    EXPECT_TRUE(QDir(runtime).isEmpty());
}

// Without xdg-open, or when it fails, --open says so and fails; the report is there all the same.
TEST_F(Opening, SaysWhenTheViewerCannotBeStartedOrFails)
{
    const QString kept = runtime + QStringLiteral("/kousuan/kousuan-report.pdf");
    // No stub has been written yet, so PATH leads to no xdg-open at all. The message still gives
    // the path of the finished report, which standard output does not carry in this case.
    const Result missing = Open();
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.out.isEmpty());
    EXPECT_EQ(QString::fromUtf8(missing.err), QStringLiteral("kousuan-report: 报告已写在 %1，但无法打开它：找不到 xdg-open"
                                                             "（在 xdg-utils 软件包里）\n").arg(kept));
    EXPECT_TRUE(Contents(kept).startsWith("%PDF-"));

    Stub(QStringLiteral("exit 3\n"));
    const Result failing = Open();
    EXPECT_EQ(failing.exitCode, 1);
    // The number is the stub's own exit status, passed on so that the user can look up what it
    // means for xdg-open.
    EXPECT_TRUE(failing.err.contains("但 xdg-open 没能打开它（退出状态 3）")) << failing.err.toStdString();
}

TEST_F(Report, ForgetSaysHowManyAndDeletesOnlyWithYes)
{
    // By each sheet's own clock three lie on or before March 2: two of the first journal, and the
    // second's sheet of 21:30 on March 1. The selection thus takes sheets from both files.
    const QStringList select{QStringLiteral("--journal"), first, QStringLiteral("--journal"), second,
                             QStringLiteral("--until"), QStringLiteral("2025-03-02"), QStringLiteral("--forget")};
    const Result asked = RunReport(select);
    // Without --yes this is a question and not a failure: the status is 0, the number is told, and
    // the count of lines after it shows that nothing is gone.
    EXPECT_EQ(asked.exitCode, 0);
    EXPECT_TRUE(QString::fromUtf8(asked.out).contains(QStringLiteral("选中了 3 张练习的记录。没有删除"))) << asked.out.toStdString();
    EXPECT_EQ(Lines(RunReport(Both() + QStringList{QStringLiteral("--csv")}).out).size(), 6);

    const Result done = RunReport(select + QStringList{QStringLiteral("--yes")});
    EXPECT_EQ(done.exitCode, 0) << done.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(done.out).contains(QStringLiteral("已删除 3 张"))) << done.out.toStdString();
    const auto left = Lines(RunReport(Both() + QStringList{QStringLiteral("--csv")}).out);
    // The header and the two sheets of March 3 and 4, one from each journal.
    ASSERT_EQ(left.size(), 3);
    EXPECT_TRUE(left[1].contains(",2025-03-03T09:00:00.000+08:00,小红,"));
    EXPECT_TRUE(left[2].contains(",2025-03-04T09:00:00.000+08:00,小明,"));
    // The same selection once more finds nothing, which shows that the sheets are gone from the
    // files and not just left out of one report.
    const Result again = RunReport(select);
    EXPECT_TRUE(QString::fromUtf8(again.out).contains(QStringLiteral("没有选中任何练习记录")));
}

// A journal with sheets graded for a class: it is read as any other, and --forget says, before and
// after, that the copies of the sheets already on the class server stay there.
TEST_F(Report, ForgetSaysThatCopiesOnTheClassServerStay)
{
    const QString joined = folder.filePath(QStringLiteral("pc-3.sqlite3"));
    std::vector<journal::SheetRecord> sheets;
    for (int sheet = 1; sheet <= 3; ++sheet) {
        // The sheets are of March 1, 2 and 3 with 11, 12 and 13 right answers, so --until can
        // separate the first two from the third.
        sheets.push_back(SampleSheet(sheet, Level::Easy, 10 + sheet, "2025-03-0" + std::to_string(sheet) + "T09:00:00.000+08:00"));
        sheets.back().runId = "6f1d2c3b-4a59-4e87-a6b5-c4d3e2f1a0b9";
        // Marks the sheet as one to hand in, which puts it among those that the outbox gives out
        // as waiting.
        sheets.back().forClass = true;
    }
    Write(joined, {sheets[0], sheets[1], sheets[2]});
    journal::Outbox outbox(joined.toStdString());
    std::vector<journal::OutgoingSheet> waiting;
    ASSERT_FALSE(outbox.Waiting(10, waiting));
    ASSERT_EQ(waiting.size(), 3u);
    // The outbox gives the oldest first, so these two are the sheets of March 1 and 2, the same
    // two that the selection below covers. The third stays unsent.
    ASSERT_FALSE(outbox.MarkSent({waiting[0].id, waiting[1].id}));
    // Sent or waiting makes no difference to reading: all three sheets and the header are there.
    EXPECT_EQ(Lines(RunReport({QStringLiteral("--journal"), joined, QStringLiteral("--csv")}).out).size(), 4);

    const QStringList select{QStringLiteral("--journal"), joined, QStringLiteral("--until"), QStringLiteral("2025-03-02"),
                             QStringLiteral("--forget")};
    const QString stay = QStringLiteral("其中 2 张已经交到了班级服务器上，那里的副本不会随之删除：要删除它们，请老师用 kousuan-class remove。");
    const Result asked = RunReport(select);
    EXPECT_EQ(asked.exitCode, 0) << asked.err.toStdString();
    // The notice comes before the user confirms, while there is still time to ask the teacher, and
    // again after the deletion.
    EXPECT_TRUE(QString::fromUtf8(asked.out).contains(stay)) << asked.out.toStdString();
    const Result done = RunReport(select + QStringList{QStringLiteral("--yes")});
    EXPECT_EQ(done.exitCode, 0) << done.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(done.out).contains(QStringLiteral("已删除 2 张"))) << done.out.toStdString();
    EXPECT_TRUE(QString::fromUtf8(done.out).contains(stay)) << done.out.toStdString();
    journal::OutboxSummary summary;
    ASSERT_FALSE(outbox.Summary(summary));
    // The deleted sheets no longer count as sent, while the one of March 3, which was not
    // selected, is still waiting to be handed in.
    EXPECT_EQ(summary.sent, 0);
    EXPECT_EQ(summary.waiting, 1);

    // Sheets that never reached the server are deleted without a word about it.
    const Result rest = RunReport({QStringLiteral("--journal"), joined, QStringLiteral("--forget"), QStringLiteral("--yes")});
    EXPECT_TRUE(QString::fromUtf8(rest.out).contains(QStringLiteral("已删除 1 张"))) << rest.out.toStdString();
    // The notice depends on the sheets selected and not on the journal: the one left was made for
    // a class but never sent, so there is no copy to speak of.
    EXPECT_FALSE(QString::fromUtf8(rest.out).contains(QStringLiteral("班级服务器"))) << rest.out.toStdString();
}

// --export while a program is writing: the -wal file's sheets are in the one file it writes, and the
// journal and its -wal file are as they were.
TEST_F(Report, ExportWritesTheWholeJournalAsOneFileAtAnyTime)
{
    // a program killed after two more sheets: they are only in the -wal file
    ASSERT_TRUE(WriteSheetsAndEndAtOnce(first.toStdString(), Level::Easy, 3, 4, 18, "2025-03-05T09:00:00.000+08:00"));
    const QString wal = first + QStringLiteral("-wal");
    // A condition of the test: when the last connection closes in the usual way, SQLite moves the
    // sheets into the main file and removes this one. Without it, the export below would show
    // nothing about it.
    ASSERT_TRUE(QFile::exists(wal));
    // Both files are compared byte for byte afterwards, since even opening a journal in the usual
    // way can move pages from the -wal file into it.
    const QByteArray journalBefore = Contents(first), walBefore = Contents(wal);

    const QString exported = folder.filePath(QStringLiteral("copy/pc-1.sqlite3"));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("copy")));
    const Result result = RunReport({QStringLiteral("--journal"), first, QStringLiteral("--export"), exported});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_TRUE(result.out.isEmpty());
    EXPECT_EQ(Contents(first), journalBefore);
    EXPECT_EQ(Contents(wal), walBefore);
    // The copy stands alone, without a -wal file or a temporary one beside it, so that this one
    // file can be carried elsewhere.
    EXPECT_EQ(QDir(folder.filePath(QStringLiteral("copy"))).entryList(QDir::Files), QStringList{QStringLiteral("pc-1.sqlite3")});
    // The copy holds the same names and answers as the journal, so it is kept from group and
    // others as well.
    EXPECT_EQ(QFile::permissions(exported) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    // The fixture's three sheets, the two from the -wal file and the header: copying the main file
    // alone would give four lines.
    EXPECT_EQ(Lines(RunReport({QStringLiteral("--journal"), exported, QStringLiteral("--csv")}).out).size(), 6);

    // Never over the journal itself, nor over what is no regular file.
    const Result itself = RunReport({QStringLiteral("--journal"), first, QStringLiteral("--export"), first});
    // The target is the source here, so writing it would destroy what is being read; the contents
    // must be untouched after the refusal.
    EXPECT_EQ(itself.exitCode, 1);
    EXPECT_EQ(Contents(first), journalBefore);
    const Result folderName = RunReport({QStringLiteral("--journal"), first, QStringLiteral("--export"), folder.path()});
    EXPECT_EQ(folderName.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(folderName.err).contains(QStringLiteral("不是普通文件"))) << folderName.err.toStdString();
}

} // namespace
