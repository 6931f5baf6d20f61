// kousuan-report --server as a teacher and a family run it, against the test program's own
// PostgreSQL: the whole class for the teacher's key, the child's own sheets for a join text, in the
// local report's columns and with its filters; and the errors, after which nothing is written.
#include "class_fixture.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kousuan::class_test {
namespace {

using ReportRun = ProgramRun;

// The program on this machine's clock, eight hours ahead of UTC, as the sheets below were graded.
ReportRun report(const std::vector<std::string>& arguments, const std::string& input = {})
{
    // In a POSIX TZ value the sign counts westward, so CST-8 is eight hours east of UTC. It needs
    // no time zone database and has no summer time, which keeps the expected times below the same
    // on any machine.
    return runProgram(KOUSUAN_REPORT_PROGRAM, arguments, input, {{"TZ", "CST-8"}});
}

// Splits at CRLF and leaves the line ends out. A CRLF at the very end adds no empty line, so
// "a\r\nb\r\n" gives two lines, and a last line without one is still taken. Quotes are not
// interpreted: a line break inside a quoted field would split it.
std::vector<std::string> lines(const std::string& csv)
{
    std::vector<std::string> found;
    std::size_t start = 0;
    while (start < csv.size()) {
        std::size_t end = csv.find("\r\n", start);
        if (end == std::string::npos)
            end = csv.size();
        found.push_back(csv.substr(start, end - start));
        // When no CRLF was left, end is the size of the text, so start passes it and the loop
        // stops.
        start = end + 2;
    }
    return found;
}

// Counts the places where part begins. The callers put commas around a value to match a whole CSV
// field and not a piece of a longer one.
std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A sheet graded by the child of connection: the level, when it was shown and graded, its rows of
// kind with the first right rows right.
// Every wrong row's typed text is wrongText (JSON).
void sheet(classroom::Connection& child, int ordinal, const std::string& level, const std::string& shown,
           const std::string& graded, int right, const std::string& kind = "add", const std::string& wrongText = "8")
{
    // The fixture's rows are JSON text, changed here by replacing strings in it. A sheet has 20
    // rows, so the wrong count passed below is 20 - right.
    std::string rows = sheetRows(right);
    // The search goes on behind the text just put in. With the default kind, from and to are the
    // same, and searching again from the same place would never end.
    const auto replace = [&](const std::string& from, const std::string& to) {
        for (std::size_t at = rows.find(from); at != std::string::npos; at = rows.find(from, at + to.size()))
            rows.replace(at, from.size(), to);
    };
    // The quotes belong to the pattern, so only a whole JSON string is replaced.
    replace("\"add\"", "\"" + kind + "\"");
    // wrongText goes into the JSON as it stands, so a character that JSON must escape has to come
    // escaped already.
    replace("\"typed_first\":\"8\"", "\"typed_first\":\"" + wrongText + "\"");
    // The run's id is the same in each call, so the sheets of one child are told apart by ordinal:
    // a caller that adds a second sheet for a child passes the next number.
    const classroom::Result added =
        child.run("SELECT kousuan.add_sheet($1, $2, $3, $4, $5, $6, $7, $8)",
                  {std::string("6f9b0c1e-2d3a-4b5c-8d7e-9f0a1b2c3d4e"), std::to_string(ordinal), level, shown, graded,
                   std::to_string(right), std::to_string(20 - right), rows});
    // A failed ASSERT leaves only this helper. The caller goes on, with the test already marked as
    // failed.
    ASSERT_TRUE(added.ok) << added.error;
}

// A class of two children with three sheets on two days, made once for the program.
struct Class {
    std::string teacher, xiaoming, xiaohong;
};

// The static is filled on the first call and shared by the tests after it, so they must only read
// this class. A test that needs other sheets makes a class of its own.
const Class& theClass()
{
    static const Class made = [] {
        Class c;
        // newClass returns the teacher's key, which newChild needs to add a child, and newChild
        // returns that child's join text.
        c.teacher = newClass("三年级二班");
        c.xiaoming = newChild(c.teacher, "小明");
        c.xiaohong = newChild(c.teacher, "小红");
        newChild(c.teacher, "小刚"); // never sends a sheet
        std::string why;
        const auto ming = connect(c.xiaoming, &why);
        const auto hong = connect(c.xiaohong, &why);
        // EXPECT and not ASSERT, because the lambda returns a value and ASSERT can only be used
        // where the function returns void. The return below then keeps a missing connection from
        // being used.
        EXPECT_TRUE(ming && hong) << why;
        if (!ming || !hong)
            return c;
        // The numbers the tests expect come from these three sheets: 18 + 20 + 15 = 53 right of
        // 60, and 2 + 0 + 5 = 7 wrong. 小红's sheet was graded between the two of 小明, so an order by
        // time differs from an order by child.
        sheet(*ming, 1, "中等", "2026-03-01 09:00:00+08", "2026-03-01 09:03:00+08", 18);
        sheet(*ming, 2, "简单", "2026-03-02 19:00:00+08", "2026-03-02 19:02:30+08", 20, "multiply");
        sheet(*hong, 1, "困难", "2026-03-02 08:00:00+08", "2026-03-02 08:05:00+08", 15, "divide");
        return c;
    }();
    return made;
}

class ServerReport : public ::testing::Test {
protected:
    // A fatal failure here skips the test's body, so without a server or a class the tests stop
    // with the reason and do not run on.
    void SetUp() override
    {
        std::string why;
        ASSERT_NE(classServer(&why), nullptr) << why;
        // The first test to come here makes the class, before its own body starts.
        ASSERT_FALSE(theClass().xiaohong.empty());
    }
};

// A macro, so that a failure is reported at the caller's line, with what the program wrote. The
// streamed parts are evaluated only on failure, so a call given as run is made once when the
// status is as expected.
#define EXPECT_RUN(run, expected) EXPECT_EQ((run).status, expected) << (run).out << (run).err

TEST_F(ServerReport, TheTeachersKeyReadsTheClassInTheLocalReportsColumns)
{
    const std::string& teacher = theClass().teacher;
    const ReportRun csv = report({"--server", teacher, "--csv"});
    EXPECT_RUN(csv, 0);
    const auto sheets = lines(csv.out);
    // The header and three sheets. The 37 characters cut off below are the run's UUID of 36 and
    // the comma after it.
    ASSERT_EQ(sheets.size(), 4u) << csv.out;
    EXPECT_EQ(sheets[0], "run,graded_at,account,level,sheet,right,wrong,seconds,shown_at");
    // Oldest first, on this machine's clock, each child by its name in the class.
    EXPECT_EQ(sheets[1].substr(37), "2026-03-01T09:03:00.000+08:00,小明,中等,1,18,2,180.000,2026-03-01T09:00:00.000+08:00");
    // The seconds are the time from shown to graded: 08:00 to 08:05 is 300.000.
    EXPECT_EQ(sheets[2].substr(37), "2026-03-02T08:05:00.000+08:00,小红,困难,1,15,5,300.000,2026-03-02T08:00:00.000+08:00");
    EXPECT_EQ(sheets[3].substr(37), "2026-03-02T19:02:30.000+08:00,小明,简单,2,20,0,150.000,2026-03-02T19:00:00.000+08:00");

    const ReportRun rows = report({"--server", teacher, "--csv", "--rows"});
    EXPECT_RUN(rows, 0);
    const auto all = lines(rows.out);
    // One header and 3 sheets of 20 rows.
    ASSERT_EQ(all.size(), 61u);
    EXPECT_EQ(all[0], "run,sheet,row,question,answer,typed_first,typed_second,verdict,account,level,graded_at,kind,reason");
    // 2 wrong rows from the first sheet, none from the second and 5 from the third.
    EXPECT_EQ(count(rows.out, ",wrong,"), 7u);
    EXPECT_EQ(count(rows.out, ",小红,困难,"), 20u);
    // Only 小红's sheet was made of divisions, so the kind must come from the row and not from a
    // default.
    EXPECT_EQ(count(rows.out, ",divide,"), 20u);

    const ReportRun summary = report({"--server", teacher});
    EXPECT_RUN(summary, 0);
    // Two and not three: 小刚 is in the class but has no sheet.
    EXPECT_NE(summary.out.find("2 个账户"), std::string::npos) << summary.out;
    EXPECT_NE(summary.out.find("小红"), std::string::npos) << summary.out;

    // The key on standard input, where other users of the machine do not see it.
    const ReportRun piped = report({"--server=-", "--csv"}, teacher + "\n");
    EXPECT_RUN(piped, 0);
    // The whole output is compared, so the line end after the key must make no difference.
    EXPECT_EQ(piped.out, csv.out);
}

TEST_F(ServerReport, TheFiltersSelectAsTheyDoInAJournal)
{
    const std::string& teacher = theClass().teacher;
    // sheets is the count without the header. A filter that matches nothing, as for 小刚, still ends
    // with status 0 and a header. A level is taken by its Chinese or its English name, and both
    // dates include their own day: --until 2026-03-01 keeps the sheet graded at 09:03 that day.
    const struct {
        std::vector<std::string> filter;
        std::size_t sheets;
    } cases[] = {
        {{"--account", "小红"}, 1},
        {{"--account", "小刚"}, 0},
        {{"--level", "简单"}, 1},
        {{"--level", "medium"}, 1},
        {{"--since", "2026-03-02"}, 2},
        {{"--until", "2026-03-01"}, 1},
        {{"--since", "2026-03-02", "--until", "2026-03-02", "--account", "小明"}, 1},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments{"--server", teacher, "--csv"};
        // The filters follow the same first three arguments in each case, so only they can change
        // the count.
        arguments.insert(arguments.end(), c.filter.begin(), c.filter.end());
        const ReportRun run = report(arguments);
        EXPECT_RUN(run, 0);
        EXPECT_EQ(lines(run.out).size(), c.sheets + 1) << c.filter.front() << " " << c.filter.at(1) << "\n" << run.out;
    }
}

TEST_F(ServerReport, AChildsJoinTextReadsThatChildsSheetsOnly)
{
    const ReportRun own = report({"--server", theClass().xiaoming, "--csv", "--rows"});
    EXPECT_RUN(own, 0);
    // The header and 小明's two sheets of 20 rows.
    EXPECT_EQ(lines(own.out).size(), 41u);
    EXPECT_EQ(count(own.out, ",小明,"), 40u);
    EXPECT_EQ(own.out.find("小红"), std::string::npos);

    // The filter asks for another child's sheets with 小红's join text. It can only narrow what the
    // text reads, so the header alone comes back, with status 0.
    const ReportRun other = report({"--server", theClass().xiaohong, "--csv", "--account", "小明"});
    EXPECT_RUN(other, 0);
    EXPECT_EQ(lines(other.out).size(), 1u) << other.out;

    const ReportRun summary = report({"--server", theClass().xiaohong});
    EXPECT_RUN(summary, 0);
    EXPECT_NE(summary.out.find("小红"), std::string::npos) << summary.out;
    EXPECT_EQ(summary.out.find("小明"), std::string::npos) << summary.out;
}

std::string pdfText(const std::string& pdf)
{
    // -layout keeps the columns as they stand on the page, and the last - sends the text to
    // standard output. The pages come in order, so the tests can compare positions in the text to
    // check which page comes first.
    return runProgram("pdftotext", {"-layout", pdf, "-"}).out;
}

TEST_F(ServerReport, ThePdfHasAClassPageThenAPagePerChild)
{
    // The folder is removed with all its files when this object goes, so the PDFs must be read
    // before the test ends.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string pdf = folder.filePath(QStringLiteral("class.pdf")).toStdString();
    EXPECT_RUN(report({"--server", theClass().teacher, "--pdf", pdf}), 0);
    const std::string text = pdfText(pdf);
    const std::size_t classPage = text.find("班级练习成绩：三年级二班");
    const std::size_t ming = text.find("口算练习成绩：小明");
    const std::size_t hong = text.find("口算练习成绩：小红");
    ASSERT_NE(classPage, std::string::npos) << text;
    ASSERT_NE(ming, std::string::npos) << text;
    ASSERT_NE(hong, std::string::npos) << text;
    // Each heading was found above, so these are real positions. Without those checks npos, the
    // largest value, could pass as a later page.
    EXPECT_LT(classPage, ming);
    EXPECT_LT(ming, hong);
    // 53 of 60 is 88.3 percent, shown as 88%. The child without a sheet is not counted here
    // either.
    EXPECT_NE(text.find("2 个孩子，共 3 张练习，60 道题，答对 53 道（88%）"), std::string::npos) << text;
    EXPECT_NE(text.find("每个孩子各题型的正确率"), std::string::npos) << text;
    // The class page, then each child's report with its wrong answers.
    EXPECT_NE(text.find("第 1 页，共 5 页"), std::string::npos) << text;
    EXPECT_NE(text.find("第 5 页，共 5 页"), std::string::npos) << text;

    // A selection of no sheet: the class page alone.
    const std::string none = folder.filePath(QStringLiteral("none.pdf")).toStdString();
    // The day lies after all three sheets. An empty selection is no error: the program still ends
    // with 0 and writes a PDF.
    EXPECT_RUN(report({"--server", theClass().teacher, "--pdf", none, "--since", "2030-01-01"}), 0);
    const std::string empty = pdfText(none);
    EXPECT_NE(empty.find("0 个孩子，共 0 张练习"), std::string::npos) << empty;
    EXPECT_NE(empty.find("第 1 页，共 1 页"), std::string::npos) << empty;

    const std::string own = folder.filePath(QStringLiteral("own.pdf")).toStdString();
    // A join text gives the child's own report, and the other child's name may not appear anywhere
    // in it.
    EXPECT_RUN(report({"--server", theClass().xiaohong, "--pdf", own}), 0);
    const std::string hers = pdfText(own);
    EXPECT_NE(hers.find("口算练习成绩：小红"), std::string::npos) << hers;
    EXPECT_EQ(hers.find("小明"), std::string::npos) << hers;
}

// --open: the class's report in the user's one report file, handed to the viewer (here a stand-in
// that notes what it was asked to open).
TEST_F(ServerReport, OpenShowsTheClassesReport)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString stubs = folder.filePath(QStringLiteral("stubs"));
    const QString runtime = folder.filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(stubs) && QDir().mkpath(runtime));
    // The XDG rules ask for a runtime directory that only its owner can enter, read and write.
    ASSERT_TRUE(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The stub has the name of the desktop's usual opener, so a search through PATH finds it.
    QFile stub(stubs + QStringLiteral("/xdg-open"));
    ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
    // %1 becomes the test's folder. printf writes the argument without a line end, so the file can
    // be compared with the path exactly.
    stub.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1/opened'\n").arg(folder.path()).toUtf8());
    // The script must be closed before it is run: its text has to reach the file, and Linux
    // refuses to execute a file that is still open for writing.
    stub.close();
    stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Called directly and not through report(), which sets only TZ. PATH holds just the stub's
    // folder, so no real viewer can start. The stub manages with that, as /bin/sh is named in full
    // and printf is built into the usual shells.
    const ReportRun run = runProgram(KOUSUAN_REPORT_PROGRAM, {"--server=-", "--open"}, theClass().teacher + "\n",
                                     {{"TZ", "CST-8"}, {"PATH", stubs.toStdString()},
                                      {"XDG_RUNTIME_DIR", runtime.toStdString()}});
    EXPECT_RUN(run, 0);
    const std::string kept = (runtime + QStringLiteral("/kousuan/kousuan-report.pdf")).toStdString();
    // Standard output holds the path of the report and nothing else.
    EXPECT_EQ(run.out, kept + "\n");
    EXPECT_NE(pdfText(kept).find("班级练习成绩：三年级二班"), std::string::npos);
    QFile opened(folder.filePath(QStringLiteral("opened")));
    // The viewer may still be starting when the program has ended, so the test waits for its file,
    // at most 100 times 50 ms, which is 5 seconds.
    for (int wait = 0; wait < 100 && !opened.exists(); ++wait)
        QThread::msleep(50);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    // The viewer must be given the same path that was printed.
    EXPECT_EQ(opened.readAll().toStdString(), kept);
}

// A class too large for its table and chart on one page: the chart follows on a page of its own.
TEST_F(ServerReport, ALargeClassesTableRunsOnBeforeItsChart)
{
    const std::string teacher = newClass("四年级一班");
    for (int i = 1; i <= 40; ++i) {
        const std::string child = newChild(teacher, "孩子" + std::to_string(i));
        std::string why;
        const auto connection = connect(child, &why);
        ASSERT_TRUE(connection) << why;
        // All 20 rows are right, so there are no wrong answers to lengthen a child's report beyond
        // its one page.
        sheet(*connection, 1, "中等", "2026-03-04 09:00:00+08", "2026-03-04 09:03:00+08", 20);
    }
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string pdf = folder.filePath(QStringLiteral("class.pdf")).toStdString();
    EXPECT_RUN(report({"--server", teacher, "--pdf", pdf}), 0);
    const std::string text = pdfText(pdf);
    // Two pages of the table, one of the chart, then a page for each child.
    EXPECT_EQ(count(text, "班级练习成绩：四年级一班"), 3u) << text;
    // 3 pages for the class and 40 for the children.
    EXPECT_NE(text.find("第 3 页，共 43 页"), std::string::npos) << text;
    // find gives the first occurrence, which for the last child is its line in the table. The
    // chart's title must come after it, so the table is finished before the chart.
    EXPECT_LT(text.find("孩子40"), text.find("每个孩子各题型的正确率"));
    EXPECT_LT(text.find("每个孩子各题型的正确率"), text.find("口算练习成绩：孩子1"));
}

// A class of more rows than the server may sort for a key (a role's temporary files are limited to
// 1 MB): every sheet is read, oldest first, whatever order the sheets were numbered in.
TEST_F(ServerReport, AClassOfManySheetsIsReadWholeOldestFirst)
{
    // The statements below pick the class by this name, so no other class in the shared database
    // may have it. The TLS test uses the same name, but in a database of its own.
    const std::string teacher = newClass("五年级一班");
    newChild(teacher, "大班孩子");
    std::string why;
    // The administrator's connection writes the tables directly, so two statements do the work of
    // 2,000 calls of add_sheet.
    const auto admin = connect(adminText(), &why);
    ASSERT_TRUE(admin) << why;
    // 2,000 sheets of 20 rows, the last numbered graded first.
    const classroom::Result sheets = admin->run(
        "INSERT INTO kousuan.sheets (class_id, child_id, run_id, ordinal, level, shown_at, graded_at, right_count,"
        " wrong_count)"
        " SELECT c.class_id, c.child_id, '3c2b1a09-8f7e-4d6c-9b5a-4f3e2d1c0b9a', n, '中等', t - interval '3 minutes', t, 20, 0"
        " FROM kousuan.children c JOIN kousuan.classes k ON k.class_id = c.class_id AND k.name = '五年级一班',"
        " generate_series(1, 2000) n, LATERAL (SELECT timestamptz '2026-03-01 09:00+08' + (2000 - n) * interval '1 minute') x(t)");
    ASSERT_TRUE(sheets.ok) << sheets.error;
    // Each sheet is joined with the numbers 1 to 20, which gives 40,000 rows. They must come after
    // the sheets, since they are selected from them.
    const classroom::Result rows = admin->run(
        "INSERT INTO kousuan.sheet_rows (class_id, child_id, run_id, ordinal, row_number, question, kind, form,"
        " answer_first, answer_second, typed_first, typed_second, second_shown, verdict)"
        " SELECT s.class_id, s.child_id, s.run_id, s.ordinal, r, '3 + 4 =', 'add', 'Single', 7, 0, '7', '', false, 'right'"
        " FROM kousuan.sheets s JOIN kousuan.classes k ON k.class_id = s.class_id AND k.name = '五年级一班',"
        " generate_series(1, 20) r");
    ASSERT_TRUE(rows.ok) << rows.error;

    const ReportRun csv = report({"--server", teacher, "--csv"});
    EXPECT_RUN(csv, 0);
    const auto found = lines(csv.out);
    ASSERT_EQ(found.size(), 2001u);
    // Sheet n was graded 2000 - n minutes after 09:00. Number 2000 is therefore the oldest, at
    // 09:00, and number 1 comes 1,999 minutes later, which is 33 hours and 19 minutes: 18:19 on
    // the next day.
    const std::string first = "2026-03-01T09:00:00.000+08:00,大班孩子,中等,2000,";
    const std::string last = "2026-03-02T18:19:00.000+08:00,大班孩子,中等,1,";
    // Only the start of the line is compared, up to the sheet's number. An order by number would
    // put sheet 1 here.
    EXPECT_EQ(found[1].substr(37, first.size()), first);
    EXPECT_EQ(found[2000].substr(37, last.size()), last);
    const ReportRun all = report({"--server", teacher, "--csv", "--rows"});
    EXPECT_RUN(all, 0);
    // The header and 2,000 sheets of 20 rows.
    EXPECT_EQ(lines(all.out).size(), 40001u);
}

// What a child typed and what a teacher named a child reach a terminal and a spreadsheet as the
// journal's texts do: no escape sequence, no formula.
TEST_F(ServerReport, TheServersTextsAreShownAsAJournalsAre)
{
    const std::string teacher = newClass("三年级三班");
    // A spreadsheet can take a cell that begins with @ for a formula, as it does one that begins
    // with an equals sign.
    const std::string child = newChild(teacher, "@小丽");
    std::string why;
    const auto connection = connect(child, &why);
    ASSERT_TRUE(connection) << why;
    sheet(*connection, 1, "中等", "2026-03-03 09:00:00+08", "2026-03-03 09:03:00+08", 19, "add",
          "=1+1\\u001b[2J");

    const ReportRun rows = report({"--server", teacher, "--csv", "--rows"});
    EXPECT_RUN(rows, 0);
    // The apostrophe in front makes the cell a text. The name stands in each of the 20 rows.
    EXPECT_EQ(count(rows.out, ",'@小丽,"), 20u) << rows.out;
    // The CSV keeps the typed text whole, with the ESC byte, behind the apostrophe.
    EXPECT_EQ(count(rows.out, ",'=1+1\x1b[2J,"), 1u) << rows.out;

    const ReportRun summary = report({"--server", teacher});
    EXPECT_RUN(summary, 0);
    EXPECT_NE(summary.out.find("=1+1"), std::string::npos) << summary.out;
    // In the summary, which is meant for a terminal, the typed text is still shown but no ESC may
    // be left.
    EXPECT_EQ(summary.out.find('\x1b'), std::string::npos) << summary.out;
}

// A server beyond this machine, over TLS with the server's authority in the key: the report connects
// as kousuan-class does, and not with another authority.
TEST_F(ServerReport, BeyondThisMachineTheKeysAuthorityIsChecked)
{
    std::string why;
    testing::Postgres* server = testing::Postgres::overTls(&why);
    ASSERT_NE(server, nullptr) << why;
    {
        // This connection serves only to make the database and is closed at the end of the block.
        // The rest of the test works in tls_report.
        const auto admin = connect(server->adminUri(), &why);
        ASSERT_TRUE(admin) << why;
        // PostgreSQL allows an encoding of one's own choice only with template0, as other
        // templates may hold data in another encoding.
        ASSERT_TRUE(admin->run("CREATE DATABASE tls_report TEMPLATE template0 ENCODING 'UTF8'").ok);
    }
    // Base64 makes the authority one line without breaks, so it can stand behind the # of the
    // connection text.
    const std::string authority = QByteArray::fromStdString(server->authority()).toBase64().toStdString();
    const std::string other = QByteArray::fromStdString(server->otherAuthority()).toBase64().toStdString();
    // With verify-full the client checks that the server's certificate comes from the authority
    // and that it bears the address connected to. channel_binding=require ties the password
    // exchange to that same TLS connection.
    const std::string adminText = std::string("postgresql://") + testing::Postgres::kSuperuser + ":" +
                                  server->superuserPassword() + "@" + testing::Postgres::kTlsAddress + ":" +
                                  std::to_string(server->tlsPort()) +
                                  "/tls_report?sslmode=verify-full&channel_binding=require#" + authority;
    const auto read = classroom::readConnectionText(adminText, classroom::TextUse::Admin, &why);
    ASSERT_TRUE(read) << why;
    const auto admin = classroom::Connection::open(*read, &why);
    ASSERT_TRUE(admin) << why;
    std::string said;
    // The new database is empty, so it must be set up before a class can be made in it.
    ASSERT_TRUE(classroom::initialize(*admin, &said, &why)) << why;
    // The class is made with the administrator's connection text at hand, and the loop below finds
    // the same authority again in the key that comes back.
    const std::optional<std::string> teacher = classroom::createClass(*admin, *read, "五年级一班", &why);
    ASSERT_TRUE(teacher) << why;
    const std::string child = newChild(*teacher, "小华");
    const auto connection = connect(child, &why);
    ASSERT_TRUE(connection) << why;
    sheet(*connection, 1, "中等", "2026-03-05 09:00:00+08", "2026-03-05 09:03:00+08", 17);

    // Both kinds of key are tried, and with one child in the class both must read the same single
    // sheet, with 17 right and 3 wrong.
    for (const std::string& key : {*teacher, child}) {
        const ReportRun run = report({"--server=-", "--csv"}, key + "\n");
        EXPECT_RUN(run, 0);
        EXPECT_EQ(lines(run.out).size(), 2u) << run.out;
        EXPECT_EQ(count(run.out, ",小华,中等,1,17,3,"), 1u) << run.out;
        const std::size_t at = key.rfind(authority);
        ASSERT_NE(at, std::string::npos);
        // Only the authority is exchanged, in a copy of a key that has just worked, so nothing
        // else can be the cause of the refusal.
        const ReportRun refused = report({"--server=-", "--csv"}, std::string(key).replace(at, authority.size(), other) + "\n");
        EXPECT_EQ(refused.status, 1) << refused.err;
        EXPECT_TRUE(refused.out.empty());
    }
}

TEST_F(ServerReport, AKeyThatReadsNoClassIsAnErrorAndNothingIsWritten)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string pdf = folder.filePath(QStringLiteral("class.pdf")).toStdString();
    std::string wrong = theClass().teacher;
    // The character before the @ is the last one of the password. Flipping its lowest bit always
    // changes it, as '0' to '1', while the rest of the key stays valid.
    wrong[wrong.find('@') - 1] ^= 1; // another password
    std::string why;
    {
        const auto admin = connect(adminText("postgres"), &why);
        ASSERT_TRUE(admin) << why;
        // This role can log in, so its case gets past the password and fails only because the
        // database postgres holds no class.
        ASSERT_TRUE(admin->run("CREATE ROLE report_stranger LOGIN PASSWORD 'stranger-password'").ok);
    }
    testing::Postgres* server = testing::Postgres::shared(&why);
    const std::string stranger = server->uri("report_stranger", "stranger-password", "postgres");
    // says is empty where the wording is not checked: an empty text is found in any message, and
    // the status and the missing output decide alone.
    const struct {
        const char* what;
        std::string text;
        const char* says;
    } cases[] = {
        {"another password", wrong, ""},
        {"a text that is no connection", "postgresql://[::1", ""},
        {"a server beyond this machine without TLS", "postgresql://kc_1:pw@school.example/kousuan", ""},
        {"a database of no class", stranger, "不是口算班级里"},
    };
    for (const auto& c : cases) {
        // The first list names its type, from which the loop learns the type of the second. Each
        // key is tried for both kinds of output.
        for (const std::vector<std::string>& output : {std::vector<std::string>{"--csv"}, {"--pdf", pdf}}) {
            std::vector<std::string> arguments{"--server", c.text};
            arguments.insert(arguments.end(), output.begin(), output.end());
            const ReportRun run = report(arguments);
            EXPECT_EQ(run.status, 1) << c.what << run.err;
            EXPECT_TRUE(run.out.empty()) << c.what;
            EXPECT_NE(run.err.find(c.says), std::string::npos) << c.what << run.err;
            // Checked after the CSV runs as well. All cases share one path, so a file left by any
            // of them is noticed.
            EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(pdf))) << c.what;
        }
    }
    // Status 2 is for a command line that cannot be carried out as written, here --server together
    // with a journal or with --forget. Status 1 is for a good command line whose work fails.
    EXPECT_RUN(report({"--server", theClass().teacher, "--journal", pdf}), 2);
    EXPECT_RUN(report({"--server", theClass().teacher, "--forget"}), 2);
    // The command line is good, but standard input ends without a key, so it counts as a failure
    // of the work.
    EXPECT_RUN(report({"--server=-"}, ""), 1);
}

} // namespace
} // namespace kousuan::class_test
