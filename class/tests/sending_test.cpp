// The outbox of a child's journal sent to a real class server through the faults a family's machine
// meets: the server reachable, stopped, hanging, out of disk or of connections; the sender killed;
// the child removed or rekeyed; two senders at once; a clock set back or forward; sheets the server
// refuses. Whatever happens, every sheet ends up on the server exactly once, with its 20 rows, and
// the journal keeps every sheet.
#include "class_fixture.h"

#include "class/sending.h"
#include "journal/outbox.h"
#include "journal/reader.h"
#include "journal/writer.h"
#include "sample_sheet.h"
#include "testing/sandbox.h"
#include "testing/small_disk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <thread>

#include <signal.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kousuan::classroom {

// For GoogleTest's messages: the trouble by its name.
void PrintTo(Trouble trouble, std::ostream* out)
{
    static const char* const names[] = {"None", "NotJoined", "JoinText", "Journal", "Unreachable", "KeyRefused",
                                        "TooManyClients", "ServerTrouble", "TimedOut", "Woken", "TooOld"};
    *out << names[static_cast<int>(trouble)];
}

} // namespace kousuan::classroom

namespace kousuan::class_test {
namespace {

namespace fs = std::filesystem;
using classroom::ConnectionText;
using classroom::Limits;
using classroom::SendReport;
using classroom::Trouble;
using Clock = std::chrono::steady_clock;
using Key = std::pair<std::string, int>; // a sheet on the server: its run id and its number

Limits within(std::chrono::milliseconds time, int wakeFd = -1)
{
    return Limits{Clock::now() + time, wakeFd};
}

constexpr auto kPass = std::chrono::seconds(20);

std::string describe(const SendReport& report)
{
    return ::testing::PrintToString(report.trouble) + " sent " + std::to_string(report.sent) + " aside " +
           std::to_string(report.setAside) + " waiting " + std::to_string(report.waiting) + ": " + report.reason;
}

// Sheet number `ordinal` of the run runId, graded while joined.
journal::SheetRecord classSheet(const std::string& runId, int ordinal, int right = 15)
{
    journal::SheetRecord sheet =
        journal::testing::SampleSheet(ordinal, engine::Level::Medium, right, "2026-12-25T10:00:00.000+08:00");
    sheet.runId = runId;
    sheet.forClass = true;
    return sheet;
}

// A child's journal in a folder of the test's own, and what it should hold.
class ChildJournal {
public:
    ChildJournal() : m_folder(QDir(kousuan::testing::Sandbox::dataHome()).filePath(QStringLiteral("journal-XXXXXX")))
    {
        m_file = fs::path(m_folder.path().toStdString()) / "journal.sqlite3";
    }

    const fs::path& file() const { return m_file; }

    void write(const journal::SheetRecord& sheet)
    {
        journal::JournalWriter writer(m_file);
        const journal::Failure failure = writer.Write(sheet);
        ASSERT_FALSE(failure) << failure.message;
        ++m_sheets;
        if (sheet.forClass)
            m_keys.emplace_back(sheet.runId, sheet.sheet);
    }

    // Sheets 1..count of a new run.
    std::string writeRun(int count)
    {
        const std::string run = journal::NewRunId();
        journal::JournalWriter writer(m_file);
        for (int ordinal = 1; ordinal <= count; ++ordinal) {
            const journal::Failure failure = writer.Write(classSheet(run, ordinal));
            EXPECT_FALSE(failure) << failure.message;
            ++m_sheets;
            m_keys.emplace_back(run, ordinal);
        }
        return run;
    }

    std::vector<Key> keys() const { return m_keys; }
    void forget(const Key& key) { std::erase(m_keys, key); }

    journal::OutboxSummary summary() const
    {
        journal::Outbox outbox(m_file);
        journal::OutboxSummary summary;
        const journal::Failure failure = outbox.Summary(summary);
        EXPECT_FALSE(failure) << failure.message;
        return summary;
    }

    // Every sheet written is still in the journal.
    void expectKept() const
    {
        std::unique_ptr<journal::JournalReader> reader;
        ASSERT_FALSE(journal::JournalReader::Open(m_file, reader));
        std::vector<journal::StoredSheet> sheets;
        ASSERT_FALSE(reader->Sheets({}, sheets));
        EXPECT_EQ(sheets.size(), static_cast<std::size_t>(m_sheets));
    }

private:
    QTemporaryDir m_folder;
    fs::path m_file;
    int m_sheets = 0;
    std::vector<Key> m_keys;
};

ConnectionText textOf(const std::string& key)
{
    std::string why;
    const auto text = classroom::readConnectionText(key, classroom::TextUse::Key, &why);
    EXPECT_TRUE(text) << why;
    return text.value_or(ConnectionText{});
}

// A class of one child on server (its class database made already).
struct OneChild {
    std::string admin; // the administrator's text on the class database
    std::string className;
    std::string teacher;
    std::string name;
    std::string key;
    ConnectionText text;
};

OneChild newClassOf(const std::string& admin, const std::string& name)
{
    OneChild made{admin, name + "班", newClass(name + "班", admin), name, {}, {}};
    made.key = newChild(made.teacher, name);
    made.text = textOf(made.key);
    return made;
}

// The child's sheets on the server, each with its number of rows.
std::vector<std::pair<Key, long long>> onServer(const OneChild& child)
{
    std::string why;
    const auto admin = connect(child.admin, &why);
    EXPECT_TRUE(admin) << why;
    if (!admin)
        return {};
    const classroom::Result result = admin->run(
        "SELECT s.run_id::text, s.ordinal, (SELECT count(*) FROM kousuan.sheet_rows r WHERE r.class_id = s.class_id "
        "AND r.child_id = s.child_id AND r.run_id = s.run_id AND r.ordinal = s.ordinal) "
        "FROM kousuan.sheets s JOIN kousuan.children c USING (class_id, child_id) "
        "JOIN kousuan.classes k ON k.class_id = s.class_id WHERE c.name = $1 AND k.name = $2 ORDER BY 1, 2",
        {child.name, child.className});
    EXPECT_TRUE(result.ok) << result.error;
    std::vector<std::pair<Key, long long>> sheets;
    for (const auto& row : result.rows)
        sheets.push_back({{*row[0], std::stoi(*row[1])}, std::stoll(*row[2])});
    return sheets;
}

// The server holds exactly the journal's sheets for the class, each once with its 20 rows.
void expectOnceOnServer(const OneChild& child, const ChildJournal& journal)
{
    std::vector<Key> expected = journal.keys();
    std::sort(expected.begin(), expected.end());
    std::vector<Key> held;
    for (const auto& [key, rows] : onServer(child)) {
        held.push_back(key);
        EXPECT_EQ(rows, 20) << key.first << " #" << key.second;
    }
    EXPECT_EQ(held, expected);
}

// A pass to a server that is well: every sheet of the journal is then on it once, and still in the
// journal.
SendReport sendsEachOnce(const ChildJournal& journal, const OneChild& child)
{
    const SendReport report = classroom::sendWaiting(journal.file(), child.text, within(kPass));
    EXPECT_EQ(report.trouble, Trouble::None) << describe(report);
    EXPECT_EQ(report.waiting, 0);
    expectOnceOnServer(child, journal);
    journal.expectKept();
    return report;
}

// One statement as the administrator of the child's class database; its first value.
std::string adminOne(const OneChild& child, const std::string& sql, const std::vector<classroom::Value>& values)
{
    std::string why;
    const auto admin = connect(child.admin, &why);
    EXPECT_TRUE(admin) << why;
    if (!admin)
        return {};
    const classroom::Result result = admin->run(sql, values);
    EXPECT_TRUE(result.ok) << sql << ": " << result.error;
    return result.ok && !result.rows.empty() && result.rows[0][0] ? *result.rows[0][0] : std::string("<none>");
}

long long sheetsOnServer(const OneChild& child)
{
    return static_cast<long long>(onServer(child).size());
}

// Waits up to timeout for done, polling.
template <typename Done>
bool eventually(Done done, std::chrono::seconds timeout = std::chrono::seconds(20))
{
    const auto end = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A pass in a child process, which the test may kill wherever it is; the child's status otherwise.
pid_t passInChild(const fs::path& journal, const ConnectionText& text)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const SendReport report = classroom::sendWaiting(journal, text, within(kPass));
        ::_exit(report.trouble == Trouble::None ? 0 : 1);
    }
    return child;
}

void killAndReap(pid_t child)
{
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
}

// ---- Against the test program's shared server ----

class Sending : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        ASSERT_NE(classServer(&why), nullptr) << why;
    }

    static OneChild child(const std::string& name) { return newClassOf(adminText(), name); }
};

TEST_F(Sending, AReachableServerGetsEverySheetOnceAndASecondPassSendsNothing)
{
    const OneChild child = Sending::child("送达");
    ChildJournal journal;
    journal.writeRun(250); // three batches
    journal::SheetRecord notJoined = classSheet(journal::NewRunId(), 251);
    notJoined.forClass = false;
    journal.write(notJoined);

    const SendReport first = classroom::sendWaiting(journal.file(), child.text, within(kPass));
    EXPECT_EQ(first.trouble, Trouble::None) << describe(first);
    EXPECT_EQ(first.sent, 250);
    EXPECT_EQ(first.waiting, 0);
    expectOnceOnServer(child, journal);
    const journal::OutboxSummary summary = journal.summary();
    EXPECT_EQ(summary.sent, 250);
    EXPECT_EQ(summary.waiting, 0);

    // Nothing waits: the pass ends without a connection, even to a server that is not there.
    ConnectionText nowhere = child.text;
    for (auto& [name, value] : nowhere.parameters)
        if (name == "host")
            value = journal.file().parent_path().string();
    const SendReport second = classroom::sendWaiting(journal.file(), nowhere, within(kPass));
    EXPECT_EQ(second.trouble, Trouble::None) << describe(second);
    EXPECT_EQ(second.sent, 0);
    expectOnceOnServer(child, journal);
    journal.expectKept();
}

// What was typed arrives as typed, as valid UTF-8 (a stray byte read as U+FFFD), and cut to 200
// characters with the row marked when it was longer.
TEST_F(Sending, TypedTextsArriveEscapedValidAndCut)
{
    struct Case {
        std::string typed;
        std::string arrives;
        bool cut;
    };
    const std::string mark = "\xEF\xBF\xBD";
    std::string wide300, wide200, seven300, seven200;
    for (int i = 0; i < 300; ++i) {
        wide300 += "７";
        seven300 += "7";
        if (i < 200)
            wide200 += "７", seven200 += "7";
    }
    const std::vector<Case> cases = {
        {"a\"b\\c/", "a\"b\\c/", false},
        {"line\nbreak\ttab\x01\x1f\x7f", "line\nbreak\ttab\x01\x1f\x7f", false},
        {"\xff" "7", mark + "7", false},
        {"7\xe4\xb8", "7" + mark, false},              // a character cut short at the end
        {"\xed\xa0\x80", mark + mark + mark, false},   // a surrogate: not UTF-8
        {"\xc0\xaf", mark + mark, false},              // an overlong "/"
        {"\xf4\x90\x80\x80", mark + mark + mark + mark, false}, // past U+10FFFF
        {"七\xe4" "7", "七" + mark + "7", false},
        {seven300, seven200, true},
        {wide300, wide200, true},
        {wide200, wide200, false},
    };
    const OneChild child = Sending::child("原样");
    ChildJournal journal;
    const std::string run = journal::NewRunId();
    journal::SheetRecord sheet = classSheet(run, 1, 0);
    for (std::size_t i = 0; i < cases.size(); ++i)
        sheet.rows[i].typedFirst = cases[i].typed;
    sheet.rows[19].typedSecond = seven300; // the second box is cut as well
    sheet.rows[19].secondShown = true;
    sheet.rows[18].question = "\"\\「」=";
    journal.write(sheet);

    const SendReport report = classroom::sendWaiting(journal.file(), child.text, within(kPass));
    ASSERT_EQ(report.trouble, Trouble::None) << describe(report);
    ASSERT_EQ(report.sent, 1);
    expectOnceOnServer(child, journal);
    const auto row = [&](int number, const char* column) {
        return adminOne(child,
                        std::string("SELECT ") + column + "::text FROM kousuan.sheet_rows r JOIN kousuan.children c "
                        "USING (class_id, child_id) WHERE c.name = $1 AND r.row_number = $2",
                        {child.name, std::to_string(number)});
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        EXPECT_EQ(row(number, "typed_first"), cases[i].arrives) << "row " << number;
        EXPECT_EQ(row(number, "typed_cut"), cases[i].cut ? "true" : "false") << "row " << number;
    }
    EXPECT_EQ(row(20, "typed_second"), seven200);
    EXPECT_EQ(row(20, "typed_cut"), "true");
    EXPECT_EQ(row(19, "question"), "\"\\「」=");
    EXPECT_EQ(journal.summary().sent, 1);
}

// A sheet the server refuses for what it holds is set aside alone, with the server's words, and
// never sent again; the sheets around it go.
TEST_F(Sending, ASheetRefusedForItsContentIsSetAsideAloneAndTheOthersGo)
{
    const OneChild child = Sending::child("拒收");
    ChildJournal journal;
    const std::string run = journal::NewRunId();
    for (int ordinal = 1; ordinal <= 6; ++ordinal) {
        journal::SheetRecord sheet = classSheet(run, ordinal);
        if (ordinal == 2)
            sheet.rows[4].question = std::string(65, '9'); // the server keeps questions of 64 characters
        if (ordinal == 5)
            sheet.runId = "not a uuid";
        journal.write(sheet);
    }
    journal.forget({run, 2});
    journal.forget({"not a uuid", 5});

    const SendReport report = classroom::sendWaiting(journal.file(), child.text, within(kPass));
    EXPECT_EQ(report.trouble, Trouble::None) << describe(report);
    EXPECT_EQ(report.sent, 4);
    EXPECT_EQ(report.setAside, 2);
    EXPECT_EQ(report.waiting, 0);
    expectOnceOnServer(child, journal);

    const journal::OutboxSummary summary = journal.summary();
    EXPECT_EQ(summary.sent, 4);
    EXPECT_EQ(summary.waiting, 0);
    ASSERT_EQ(summary.setAside.size(), 2u);
    EXPECT_EQ(summary.setAside[0].sheet, 2);
    EXPECT_NE(summary.setAside[0].reason.find("question"), std::string::npos) << summary.setAside[0].reason;
    EXPECT_EQ(summary.setAside[1].sheet, 5);
    EXPECT_NE(summary.setAside[1].reason.find("uuid"), std::string::npos) << summary.setAside[1].reason;

    const SendReport again = classroom::sendWaiting(journal.file(), child.text, within(kPass));
    EXPECT_EQ(again.trouble, Trouble::None) << describe(again);
    EXPECT_EQ(again.sent + again.setAside, 0);

    // A refused sheet alone in its pass, as a sheet is sent when it is graded.
    journal::SheetRecord alone = classSheet(run, 7);
    alone.rows[0].question = std::string(65, '8');
    journal.write(alone);
    journal.forget({run, 7});
    const SendReport single = classroom::sendWaiting(journal.file(), child.text, within(kPass));
    EXPECT_EQ(single.trouble, Trouble::None) << describe(single);
    EXPECT_EQ(single.setAside, 1);
    EXPECT_EQ(single.sent, 0);
    EXPECT_EQ(journal.summary().setAside.size(), 3u);
    expectOnceOnServer(child, journal);
    journal.expectKept();
}

// The key is the child of the login, the run's random id and the sheet's number: two machines that
// started in the same millisecond both arrive, and a child who sends another's run id and numbers
// adds sheets of its own and leaves the other's as they were.
TEST_F(Sending, TheKeyIsTheChildTheRunIdAndTheNumber)
{
    const OneChild first = Sending::child("同一毫秒");
    ChildJournal journal;
    for (int machine = 0; machine < 2; ++machine) {
        const std::string run = journal::NewRunId();
        for (int ordinal = 1; ordinal <= 3; ++ordinal)
            journal.write(classSheet(run, ordinal)); // the same run text: SampleSheet's start time
    }
    const SendReport report = classroom::sendWaiting(journal.file(), first.text, within(kPass));
    EXPECT_EQ(report.trouble, Trouble::None) << describe(report);
    EXPECT_EQ(report.sent, 6);
    expectOnceOnServer(first, journal);

    // Another child of the same class, its journal forged with the first one's keys and other counts.
    OneChild second = first;
    second.name = "冒名";
    second.key = newChild(first.teacher, second.name);
    second.text = textOf(second.key);
    ChildJournal forged;
    for (const Key& key : journal.keys())
        forged.write(classSheet(key.first, key.second, 3));
    const SendReport forgedReport = classroom::sendWaiting(forged.file(), second.text, within(kPass));
    EXPECT_EQ(forgedReport.trouble, Trouble::None) << describe(forgedReport);
    EXPECT_EQ(forgedReport.sent, 6);
    const auto onServerOf = [&](const OneChild& child) {
        std::vector<Key> keys;
        for (const auto& [key, rows] : onServer(child)) {
            keys.push_back(key);
            EXPECT_EQ(rows, 20);
        }
        return keys;
    };
    std::vector<Key> expected = journal.keys();
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(onServerOf(first), expected);
    EXPECT_EQ(onServerOf(second), expected);
    const auto rightOf = [&](const std::string& name) {
        return adminOne(first,
                        "SELECT string_agg(DISTINCT s.right_count::text, ',') FROM kousuan.sheets s JOIN "
                        "kousuan.children c USING (class_id, child_id) WHERE c.name = $1",
                        {name});
    };
    EXPECT_EQ(rightOf(first.name), "15");
    EXPECT_EQ(rightOf(second.name), "3");
}

// Times are sent as the journal wrote them, with their offsets: a clock set back or forward between
// sheets, or another time zone, changes nothing of what arrives.
TEST_F(Sending, SheetsOfAClockSetBackOrForwardAllArrive)
{
    struct Times {
        const char* shown;
        const char* graded;
    };
    const Times times[] = {
        {"2026-12-25T10:00:00.000+08:00", "2026-12-25T10:03:00.000+08:00"},
        {"2026-12-25T09:00:00.000+08:00", "2026-12-25T09:01:30.250+08:00"}, // set back an hour
        {"2027-06-01T00:00:00.000+08:00", "2027-06-01T00:02:00.000+08:00"}, // forward half a year
        {"2026-12-25T02:10:00.000+00:00", "2026-12-25T02:11:00.000+00:00"}, // the same day in UTC
        {"2026-12-24T21:05:00.000-05:00", "2026-12-24T21:06:00.000-05:00"},
        {"2026-12-25T07:50:00.000+05:45", "2026-12-25T07:59:59.999+05:45"},
        {"2026-12-25T10:00:00.000+08:00", "2026-12-25T10:00:00.000+08:00"}, // graded in the instant shown
    };
    const OneChild child = Sending::child("改钟");
    ChildJournal journal;
    const std::string run = journal::NewRunId();
    int ordinal = 0;
    for (const Times& time : times) {
        journal::SheetRecord sheet = classSheet(run, ++ordinal);
        sheet.shownAt = time.shown;
        sheet.gradedAt = time.graded;
        journal.write(sheet);
    }
    const SendReport report = classroom::sendWaiting(journal.file(), child.text, within(kPass));
    EXPECT_EQ(report.trouble, Trouble::None) << describe(report);
    expectOnceOnServer(child, journal);
    ordinal = 0;
    for (const Times& time : times) {
        EXPECT_EQ(adminOne(child,
                           "SELECT s.shown_at = $3::timestamptz AND s.graded_at = $4::timestamptz FROM kousuan.sheets s "
                           "JOIN kousuan.children c USING (class_id, child_id) WHERE c.name = $1 AND s.ordinal = $2",
                           {child.name, std::to_string(++ordinal), std::string(time.shown), std::string(time.graded)}),
                  "t")
            << time.graded;
    }
}

// A child removed: the key is refused and the sheets keep waiting in the journal. Rekeyed: the old
// text is refused, the new one sends what waits.
TEST_F(Sending, ARemovedChildKeepsItsSheetsWaitingAndARekeyedOneSendsWithTheNewText)
{
    const OneChild removed = Sending::child("移除");
    ChildJournal removedJournal;
    removedJournal.writeRun(5);
    std::string why;
    {
        const auto teacher = classroom::Connection::open(textOf(removed.teacher), &why);
        ASSERT_TRUE(teacher) << why;
        ASSERT_TRUE(classroom::removeChild(*teacher, removed.name, true, &why)) << why;
    }
    const SendReport refused = classroom::sendWaiting(removedJournal.file(), removed.text, within(kPass));
    EXPECT_EQ(refused.trouble, Trouble::KeyRefused) << describe(refused);
    EXPECT_EQ(refused.waiting, 5);
    EXPECT_EQ(removedJournal.summary().waiting, 5);
    removedJournal.expectKept();

    OneChild rekeyed = Sending::child("换钥");
    ChildJournal journal;
    journal.writeRun(5);
    {
        const ConnectionText teacherText = textOf(rekeyed.teacher);
        const auto teacher = classroom::Connection::open(teacherText, &why);
        ASSERT_TRUE(teacher) << why;
        const std::optional<std::string> key = classroom::rekeyChild(*teacher, teacherText, rekeyed.name, &why);
        ASSERT_TRUE(key) << why;
        rekeyed.key = *key;
    }
    const SendReport old = classroom::sendWaiting(journal.file(), rekeyed.text, within(kPass));
    EXPECT_EQ(old.trouble, Trouble::KeyRefused) << describe(old);
    EXPECT_EQ(old.waiting, 5);
    rekeyed.text = textOf(rekeyed.key);
    const SendReport sent = sendsEachOnce(journal, rekeyed);
    EXPECT_EQ(sent.sent, 5);
}

// Two instances of the program send from one journal at once: each sheet arrives once.
TEST_F(Sending, TwoPassesAtOnceOnOneJournalSendEachSheetOnce)
{
    const OneChild child = Sending::child("两个");
    ChildJournal journal;
    journal.writeRun(300);
    SendReport reports[2];
    std::thread other([&] { reports[1] = classroom::sendWaiting(journal.file(), child.text, within(kPass)); });
    reports[0] = classroom::sendWaiting(journal.file(), child.text, within(kPass));
    other.join();
    for (const SendReport& report : reports)
        EXPECT_EQ(report.trouble, Trouble::None) << describe(report);
    EXPECT_GE(reports[0].sent + reports[1].sent, 300);
    expectOnceOnServer(child, journal);
    EXPECT_EQ(journal.summary().sent, 300);
    EXPECT_EQ(journal.summary().waiting, 0);
    journal.expectKept();
}

// The server committed a batch, and the journal could not mark it (another program holds the file):
// nothing is marked, and the next pass finds the batch there and sends the rest, each sheet once.
TEST_F(Sending, ABatchCommittedButNotMarkedIsThereOnceAfterTheNextPass)
{
    const OneChild child = Sending::child("未记");
    ChildJournal journal;
    journal.writeRun(150);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(journal.file().c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const SendReport held = classroom::sendWaiting(journal.file(), child.text, within(kPass));
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_EQ(held.trouble, Trouble::Journal) << describe(held);
    EXPECT_EQ(held.sent, 0);
    EXPECT_EQ(sheetsOnServer(child), 100);
    EXPECT_EQ(journal.summary().waiting, 150);

    const SendReport report = sendsEachOnce(journal, child);
    EXPECT_EQ(report.sent, 150);
}

// A sender killed wherever it is, here while it sends batch after batch: the next pass sends each
// sheet once.
TEST_F(Sending, ASenderKilledWhileItSendsLeavesNothingDoubled)
{
    const OneChild child = Sending::child("被杀");
    ChildJournal journal;
    journal.writeRun(400);
    const pid_t sender = passInChild(journal.file(), child.text);
    ASSERT_GT(sender, 0);
    const bool started = eventually([&] { return sheetsOnServer(child) >= 100; });
    killAndReap(sender);
    EXPECT_TRUE(started) << "the sender in the child process sent nothing";
    const SendReport report = classroom::sendWaiting(journal.file(), child.text, within(kPass));
    EXPECT_EQ(report.trouble, Trouble::None) << describe(report);
    expectOnceOnServer(child, journal);
    EXPECT_EQ(journal.summary().sent, 400);
    journal.expectKept();
}

// ---- Against servers of the test's own, which it stops, pauses, fills or crowds ----

// One server for the tests that stop and pause it; each test leaves it running.
class OwnServer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string why;
        s_server = testing::Postgres::own({}, &why);
        if (s_server && !makeClassDatabase(*s_server, &why))
            s_server.reset();
        s_why = why;
    }
    static void TearDownTestSuite() { s_server.reset(); }

    void SetUp() override { ASSERT_TRUE(s_server) << s_why; }
    void TearDown() override
    {
        if (!s_server)
            return;
        s_server->resume();
        if (!s_server->running())
            s_server->start();
    }

    static OneChild child(const std::string& name) { return newClassOf(s_server->adminUri(kDatabase), name); }

    static std::unique_ptr<testing::Postgres> s_server;
    static std::string s_why;
};
std::unique_ptr<testing::Postgres> OwnServer::s_server;
std::string OwnServer::s_why;

TEST_F(OwnServer, AStoppedServerIsUnreachableAndOnceStartedAgainGetsEverySheetOnce)
{
    const OneChild child = OwnServer::child("停机");
    ChildJournal journal;
    journal.writeRun(30);
    ASSERT_TRUE(s_server->stop());
    const SendReport down = classroom::sendWaiting(journal.file(), child.text, within(kPass));
    EXPECT_EQ(down.trouble, Trouble::Unreachable) << describe(down);
    EXPECT_FALSE(down.reason.empty());
    EXPECT_EQ(down.waiting, 30);
    journal.expectKept();

    ASSERT_TRUE(s_server->start());
    const SendReport up = sendsEachOnce(journal, child);
    EXPECT_EQ(up.sent, 30);
}

// A server whose schema is newer than this program knows gets nothing: the program is too old.
TEST_F(OwnServer, AServerNewerThanTheProgramGetsNothing)
{
    const OneChild child = OwnServer::child("太旧");
    ChildJournal journal;
    journal.writeRun(3);
    const std::string newer = std::to_string(classroom::knownSchemaVersion() + 1);
    adminOne(child, "INSERT INTO kousuan.migrations (version) VALUES ($1::integer) RETURNING version", {newer});
    const SendReport old = classroom::sendWaiting(journal.file(), child.text, within(kPass));
    adminOne(child, "DELETE FROM kousuan.migrations WHERE version = $1::integer RETURNING version", {newer});
    EXPECT_EQ(old.trouble, Trouble::TooOld) << describe(old);
    EXPECT_NE(old.reason.find(newer), std::string::npos) << old.reason;
    EXPECT_EQ(old.waiting, 3);
    EXPECT_EQ(sheetsOnServer(child), 0);

    sendsEachOnce(journal, child);
}

// A server that accepts connections and never answers: a pass ends at its deadline, and at once when
// woken. (The bounds are generous: the figures are a benchmark's.)
TEST_F(OwnServer, AHangingServerEndsAPassAtItsDeadlineAndAtOnceOnAWake)
{
    const OneChild child = OwnServer::child("挂起");
    ChildJournal journal;
    journal.writeRun(10);
    ASSERT_TRUE(s_server->pause());

    auto began = Clock::now();
    const SendReport late = classroom::sendWaiting(journal.file(), child.text, within(std::chrono::seconds(1)));
    EXPECT_EQ(late.trouble, Trouble::TimedOut) << describe(late);
    EXPECT_LT(Clock::now() - began, std::chrono::seconds(5));
    EXPECT_EQ(late.waiting, 10);

    const int wake = ::eventfd(0, EFD_CLOEXEC);
    ASSERT_GE(wake, 0);
    std::thread waker([wake] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::uint64_t one = 1;
        EXPECT_EQ(::write(wake, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    });
    began = Clock::now();
    const SendReport woken = classroom::sendWaiting(journal.file(), child.text, within(std::chrono::seconds(60), wake));
    const auto took = Clock::now() - began;
    waker.join();
    ::close(wake);
    EXPECT_EQ(woken.trouble, Trouble::Woken) << describe(woken);
    EXPECT_LT(took, std::chrono::seconds(5));

    ASSERT_TRUE(s_server->resume());
    sendsEachOnce(journal, child);
}

// A sender killed while it waits for a hanging server: once the server answers again, every sheet
// arrives once.
TEST_F(OwnServer, ASenderKilledWhileTheServerHangsLeavesNothingDoubled)
{
    const OneChild child = OwnServer::child("挂起被杀");
    ChildJournal journal;
    journal.writeRun(20);
    ASSERT_TRUE(s_server->pause());
    const pid_t sender = passInChild(journal.file(), child.text);
    ASSERT_GT(sender, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    killAndReap(sender);
    ASSERT_TRUE(s_server->resume());
    const SendReport report = sendsEachOnce(journal, child);
    EXPECT_EQ(report.sent, 20);
}

// The Sender ends at once against a hanging server, and says that sheets wait.
TEST_F(OwnServer, TheSenderStopsAtOnceWhileTheServerHangsAndSaysSheetsWait)
{
    const OneChild child = OwnServer::child("等着");
    ChildJournal journal;
    journal.writeRun(3);
    ASSERT_TRUE(s_server->pause());
    std::atomic<int> passes{0};
    std::vector<std::string> lines;
    classroom::Sender sender([&] { return journal.file(); },
                             [&](std::string*) {
                                 ++passes;
                                 return std::optional<ConnectionText>(child.text);
                             },
                             [&](const std::string& line) { lines.push_back(line); });
    sender.wake();
    ASSERT_TRUE(eventually([&] { return passes > 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // in the pass, waiting for the server
    const auto began = Clock::now();
    EXPECT_TRUE(sender.stop());
    EXPECT_LT(Clock::now() - began, std::chrono::seconds(1));
    EXPECT_TRUE(lines.empty()) << lines.front(); // a pass given up because the program ends is no failure
    EXPECT_EQ(journal.summary().waiting, 3);
}

// A server that is down: one line on standard error however often the Sender tries; a new sheet
// tries at once even while the pause after several failures runs; once up, every sheet arrives once.
TEST_F(OwnServer, TheSenderSaysADownServerOnceAndANewSheetDoesNotWaitForThePause)
{
    const OneChild child = OwnServer::child("下线");
    ChildJournal journal;
    journal.writeRun(4);
    ASSERT_TRUE(s_server->stop());
    std::atomic<int> passes{0};
    std::mutex linesHeld;
    std::vector<std::string> lines;
    classroom::Sender sender([&] { return journal.file(); },
                             [&](std::string*) {
                                 ++passes;
                                 return std::optional<ConnectionText>(child.text);
                             },
                             [&](const std::string& line) {
                                 const std::lock_guard lock(linesHeld);
                                 lines.push_back(line);
                             });
    // Five failed passes: the pause after the last is at least 12 s.
    for (int pass = 1; pass <= 5; ++pass) {
        sender.wake();
        ASSERT_TRUE(eventually([&] { return passes >= pass; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    {
        const std::lock_guard lock(linesHeld);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("kousuan: 练习没有交到班级服务器："), std::string::npos) << lines[0];
        EXPECT_EQ(lines[0].find(child.text.value("password")), std::string::npos) << lines[0];
    }
    ASSERT_TRUE(s_server->start());
    journal.write(classSheet(journal::NewRunId(), 1)); // a new sheet, and its wake
    sender.wake();
    EXPECT_TRUE(eventually([&] { return journal.summary().waiting == 0; }, std::chrono::seconds(8)))
        << "the new sheet waited for the pause";
    EXPECT_FALSE(sender.stop());
    expectOnceOnServer(child, journal);
    journal.expectKept();
    const std::lock_guard lock(linesHeld);
    EXPECT_EQ(lines.size(), 1u);
}

// Without a class there is no pass at all: nothing is said and nothing waits for it. A join text
// that cannot be read is said once, and sheets may wait.
TEST(Sender, WithoutAClassThereIsNoPassAndAnUnreadableJoinTextIsSaidOnce)
{
    struct Case {
        std::string why; // the join text's trouble; empty: not joined
        std::size_t lines;
        bool mayWait;
    };
    for (const Case& c : {Case{"", 0, false}, Case{"文件坏了", 1, true}}) {
        std::atomic<int> journals{0};
        std::vector<std::string> lines;
        classroom::Sender sender(
            [&] {
                ++journals;
                return fs::path("/nonexistent/journal.sqlite3");
            },
            [&](std::string* why) {
                *why = c.why;
                return std::optional<ConnectionText>();
            },
            [&](const std::string& line) { lines.push_back(line); });
        sender.wake();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        sender.wake();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(sender.stop(), c.mayWait) << c.why;
        EXPECT_EQ(journals, 0);
        ASSERT_EQ(lines.size(), c.lines) << c.why;
        if (c.lines) {
            EXPECT_NE(lines[0].find(c.why), std::string::npos) << lines[0];
        }
    }
}

// A full disk on the server: the server fails the batch, the sheets wait; with room again, they
// arrive once.
TEST(FullServerDisk, TheSheetsWaitAndArriveOnceWithRoomAgain)
{
    // In the system's temporary folder, which the server's user may pass through (the sandbox's not).
    const QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/kousuan-disk-XXXXXX"));
    ASSERT_TRUE(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                         QFile::ExeGroup | QFile::ExeOther));
    kousuan::testing::SmallDisk disk(folder.filePath(QStringLiteral("disk")), 96 * 1024);
    ASSERT_TRUE(disk.mounted()) << "cannot mount a tmpfs for the server (needs root): " << disk.error().toStdString();
    testing::Postgres::Settings settings;
    settings.dataParent = disk.folder().toStdString();
    std::string why;
    const auto server = testing::Postgres::own(settings, &why);
    ASSERT_TRUE(server) << why;
    ASSERT_TRUE(makeClassDatabase(*server, &why)) << why;
    const OneChild child = newClassOf(server->adminUri(kDatabase), "满盘");
    ChildJournal journal;
    journal.writeRun(20);

    ASSERT_TRUE(disk.fill());
    const SendReport full = classroom::sendWaiting(journal.file(), child.text, within(kPass));
    EXPECT_EQ(full.trouble, Trouble::ServerTrouble) << describe(full) << "\n" << server->log();
    EXPECT_EQ(full.waiting, 20);
    EXPECT_EQ(sheetsOnServer(child), 0);

    ASSERT_TRUE(QFile::remove(disk.folder() + QStringLiteral("/filler")));
    const SendReport room = classroom::sendWaiting(journal.file(), child.text, within(kPass));
    EXPECT_EQ(room.trouble, Trouble::None) << describe(room) << "\n" << server->log();
    expectOnceOnServer(child, journal);
    journal.expectKept();
}

// Too many clients: the pass fails, the Sender says so once and tries again later by itself, and
// every sheet arrives once.
TEST(TooManyClients, ThePassFailsAndTheSenderTriesAgainLater)
{
    testing::Postgres::Settings settings;
    settings.maxConnections = 6;
    std::string why;
    const auto server = testing::Postgres::own(settings, &why);
    ASSERT_TRUE(server) << why;
    ASSERT_TRUE(makeClassDatabase(*server, &why)) << why;
    const OneChild child = newClassOf(server->adminUri(kDatabase), "挤满");
    ChildJournal journal;
    journal.writeRun(10);

    // The teacher takes every connection a role that is no superuser may have.
    std::vector<std::unique_ptr<classroom::Connection>> held;
    const ConnectionText teacher = textOf(child.teacher);
    while (held.size() < 10) {
        auto connection = classroom::Connection::open(teacher, &why);
        if (!connection)
            break;
        held.push_back(std::move(connection));
    }
    ASSERT_LT(held.size(), 10u) << "the server took every connection";

    const SendReport crowded = classroom::sendWaiting(journal.file(), child.text, within(kPass));
    EXPECT_EQ(crowded.trouble, Trouble::TooManyClients) << describe(crowded);
    EXPECT_EQ(crowded.waiting, 10);

    std::mutex linesHeld;
    std::vector<std::string> lines;
    classroom::Sender sender([&] { return journal.file(); },
                             [&](std::string*) { return std::optional<ConnectionText>(child.text); },
                             [&](const std::string& line) {
                                 const std::lock_guard lock(linesHeld);
                                 lines.push_back(line);
                             });
    sender.wake();
    ASSERT_TRUE(eventually([&] {
        const std::lock_guard lock(linesHeld);
        return !lines.empty();
    }));
    held.clear();
    EXPECT_TRUE(eventually([&] { return journal.summary().waiting == 0; })) << "the Sender did not try again";
    EXPECT_FALSE(sender.stop());
    expectOnceOnServer(child, journal);
    journal.expectKept();
    const std::lock_guard lock(linesHeld);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("连接已满"), std::string::npos) << lines[0];
}

} // namespace
} // namespace kousuan::class_test
