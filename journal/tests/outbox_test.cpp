// What waits for the class in the journal: the outbox rows the writer makes with a sheet graded for a
// class, the journals the writer and the outbox use or leave alone, what the outbox gives back and
// marks, a journal that another program holds, and --forget taking a sheet's outbox row with it.
#include "journal/export.h"
#include "journal/outbox.h"
#include "journal/reader.h"
#include "journal/recorder.h"
#include "journal/writer.h"
#include "journal_files.h"
#include "sample_sheet.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using engine::Level;
using journal::Failure;
using journal::JournalWriter;
using journal::Outbox;
using journal::SheetRecord;
using journal::testing::Contents;
using journal::testing::SampleSheet;
using journal::testing::Sql;

// The id is fixed, so tests can write it into the text they expect from a query on class_outbox.
// It has the version 4 form that the RunId test asks of new ids.
constexpr char kRunId[] = "0f6c7a52-3d1e-4b8a-9c2d-5e7f8a9b0c1d";

// Sheet `sheet` of the run graded for a class on `day` (a day of March 2025), at a minute of its own.
SheetRecord ClassSheet(int sheet, Level level = Level::Easy, int day = 1)
{
    // The text takes 29 characters and its closing zero, so 40 leaves room. The minute is sheet %
    // 60: sheets 1 to 59 get minutes 01 to 59, and sheet 60 gets minute 00, before all of them. A
    // test that goes that far must not rely on the order of the times.
    char gradedAt[40];
    std::snprintf(gradedAt, sizeof gradedAt, "2025-03-%02dT10:%02d:00.000+08:00", day, sheet % 60);
    // The third argument varies with the sheet and stays within 0 to 20: sheet 3 gives 3, sheet 21
    // gives 0.
    SheetRecord record = SampleSheet(sheet, level, sheet % 21, gradedAt);
    record.runId = kRunId;
    record.forClass = true;
    return record;
}

// The run id and all else stay as in ClassSheet. When such a sheet gets no outbox row, forClass
// alone made the difference.
SheetRecord PlainSheet(int sheet)
{
    SheetRecord record = ClassSheet(sheet);
    record.forClass = false;
    return record;
}

// ASSERT_FALSE leaves only this function, so a failed write marks the test as failed but its
// caller goes on. The writer goes out of scope on return, before a caller such as Settle works on
// the file.
void WriteOrFail(const fs::path& file, const SheetRecord& sheet)
{
    JournalWriter writer(file);
    const Failure failure = writer.Write(sheet);
    ASSERT_FALSE(failure) << failure.message;
}

// ASSERT_ macros need a function that returns void, so this one reports with EXPECT_ and hands
// back whatever it got; callers assert the size before they index. The default limit is well above
// the number of sheets in the tests that use it.
std::vector<journal::OutgoingSheet> WaitingOf(Outbox& outbox, int limit = 100)
{
    std::vector<journal::OutgoingSheet> sheets;
    const Failure failure = outbox.Waiting(limit, sheets);
    EXPECT_FALSE(failure) << failure.message;
    return sheets;
}

journal::OutboxSummary SummaryOf(Outbox& outbox)
{
    journal::OutboxSummary summary;
    const Failure failure = outbox.Summary(summary);
    EXPECT_FALSE(failure) << failure.message;
    return summary;
}

// Asks the schema table and not class_outbox itself, because a query on a missing table would be
// an error. The answer is the count as text with a line end, "0\n" or "1\n".
std::string OutboxTables(const fs::path& file)
{
    return Sql(file, "SELECT count(*) FROM sqlite_schema WHERE name = 'class_outbox'");
}

class ClassOutbox : public ::testing::Test {
protected:
    // Each test gets a fresh folder, removed with all it holds when the fixture goes. It must stay
    // declared before file, whose initializer reads its path.
    QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/outbox-XXXXXX")};
    // The folder kousuan does not exist yet. Tests can thus see who makes it: the writer does with
    // its first sheet, while a state made with plain SQL needs MakeFolder first, since SQLite
    // makes the file but no folders.
    fs::path file = fs::path(folder.path().toStdString()) / "kousuan" / "journal.sqlite3";

    void MakeFolder()
    {
        fs::create_directories(file.parent_path());
        // Sets the mode to exactly 0700, whatever the umask left of it.
        fs::permissions(file.parent_path(), fs::perms::owner_all, fs::perm_options::replace);
    }
};

// The journal's schemas in layouts of their own, the earlier one with ON DELETE CASCADE: what counts is
// the schema, not its spaces and comments.
constexpr char kCascadeSchema[] =
    "CREATE TABLE graded_sheets (id INTEGER PRIMARY KEY, run TEXT NOT NULL, account TEXT NOT NULL,"
    " level TEXT NOT NULL, sheet INTEGER NOT NULL, shown_at TEXT NOT NULL, graded_at TEXT NOT NULL,"
    " right_count INTEGER NOT NULL, wrong_count INTEGER NOT NULL);\n"
    "CREATE TABLE graded_rows (sheet_id INTEGER NOT NULL REFERENCES graded_sheets (id) ON DELETE CASCADE,"
    " row INTEGER NOT NULL, question TEXT NOT NULL, kind TEXT NOT NULL, form TEXT NOT NULL,"
    " answer_first INTEGER NOT NULL, answer_second INTEGER NOT NULL, typed_first TEXT NOT NULL,"
    " typed_second TEXT NOT NULL, second_shown INTEGER NOT NULL, verdict TEXT NOT NULL,"
    " PRIMARY KEY (sheet_id, row)) WITHOUT ROWID;\n";
// The reference has no ON DELETE CASCADE, so deleting a sheet does not take its row here along by
// itself. Apart from layout this has to match what the outbox and the writer accept as version 2,
// or versionTwoWithCascade would be refused.
constexpr char kOutboxSchema[] =
    "CREATE TABLE class_outbox (sheet_id INTEGER PRIMARY KEY REFERENCES graded_sheets (id),\n"
    "  run_id TEXT NOT NULL, state TEXT NOT NULL CHECK (state IN ('waiting', 'sent', 'aside')),\n"
    "  reason TEXT NOT NULL DEFAULT '', changed_at TEXT);\n";

// Every state ends with the journal in its file alone, so that its bytes show what was written.
void Settle(const fs::path& file, const std::string& sql = {})
{
    // For a journal in WAL mode, the change to DELETE copies the log into the main file and
    // removes it. SQLite can do that only while no other connection has the file open. Without sql
    // the text begins with a bare semicolon, which is an empty statement.
    Sql(file, sql + "; PRAGMA journal_mode = DELETE");
}

// A plain sheet alone leaves the journal at version 1, without an outbox. Its sheet never waits,
// so after one more sheet for the class the count is 1.
void VersionOne(const fs::path& file)
{
    WriteOrFail(file, PlainSheet(1));
    Settle(file);
}
void VersionOneWithCascade(const fs::path& file)
{
    Settle(file, std::string(kCascadeSchema) + "PRAGMA user_version = 1");
}
// The sheet for the class brings version 2 and waits itself, so the count after one more is 2.
void VersionTwo(const fs::path& file)
{
    WriteOrFail(file, ClassSheet(1));
    Settle(file);
}
void VersionTwoWithCascade(const fs::path& file)
{
    Settle(file, std::string(kCascadeSchema) + kOutboxSchema + "PRAGMA user_version = 2");
}
// The version and both sets of tables are right; the extra table alone makes the journal refused.
void VersionTwoWithAnotherTable(const fs::path& file)
{
    WriteOrFail(file, ClassSheet(1));
    Settle(file, "CREATE TABLE notes (text TEXT)");
}
// Here and in the next state the version number and the tables contradict each other: this one
// says 1 but has the outbox, the next says 2 but lacks it. Neither the number nor the tables may
// be trusted alone.
void VersionOneWithTheOutbox(const fs::path& file)
{
    WriteOrFail(file, ClassSheet(1));
    Settle(file, "PRAGMA user_version = 1");
}
void VersionTwoWithoutTheOutbox(const fs::path& file)
{
    WriteOrFail(file, PlainSheet(1));
    Settle(file, "PRAGMA user_version = 2");
}
// The tables are those of version 2, so only the number can lead to the refusal. It must be
// reported as Newer, not as NotOurs.
void VersionThree(const fs::path& file)
{
    WriteOrFail(file, ClassSheet(1));
    Settle(file, "PRAGMA user_version = 3");
}

// A FIFO has a path like a journal but is no regular file. Opening one only for reading normally
// waits until something opens it for writing, so this case also shows that the calls come back.
void Fifo(const fs::path& file)
{
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
}

struct SchemaCase {
    // Becomes the last part of the test's name, so it must be unique among the cases and use only
    // characters that GoogleTest allows there.
    const char* name;
    void (*make)(const fs::path& file);
    Failure::Kind refusal; // None: written and read
    int waitingAfter;      // the sheets that wait once one more was graded for the class
};

// ClassOutbox already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class JournalSchema : public ClassOutbox, public ::testing::WithParamInterface<SchemaCase> {};

// The writer and the outbox take the same journals: both versions, in either layout, and nothing
// beside them; what either refuses stays exactly as it was.
TEST_P(JournalSchema, IsUsedByTheWriterAndTheOutboxAlikeOrLeftAsItWas)
{
    const SchemaCase& state = GetParam();
    MakeFolder();
    state.make(file);
    // Taken before the outbox or the writer touches the file, as the measure for the refused
    // cases.
    const QByteArray before = Contents(file);
    Outbox outbox(file);
    journal::OutboxSummary summary;
    // The outbox reads before the writer writes, so it meets the state just as it was made, and
    // not one the writer has already raised to version 2.
    const Failure read = outbox.Summary(summary);
    JournalWriter writer(file);
    const Failure written = writer.Write(ClassSheet(2));
    if (state.refusal == Failure::Kind::None) {
        EXPECT_FALSE(read) << read.message;
        EXPECT_FALSE(written) << written.message;
        EXPECT_EQ(SummaryOf(outbox).waiting, state.waitingAfter);
        // Journals that began at version 1 have been raised by the sheet for the class; those at
        // version 2 stay there.
        EXPECT_EQ(Sql(file, "PRAGMA user_version"), "2\n");
    } else {
        EXPECT_EQ(read.kind, state.refusal) << read.message;
        EXPECT_EQ(written.kind, state.refusal) << written.message;
        EXPECT_EQ(Contents(file), before);
        // Comparing the file's bytes would miss a log left beside it, so that is asked separately.
        EXPECT_FALSE(fs::exists(file.string() + "-wal"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    States, JournalSchema,
    ::testing::Values(SchemaCase{"versionOne", VersionOne, Failure::Kind::None, 1},
                      SchemaCase{"versionOneWithCascade", VersionOneWithCascade, Failure::Kind::None, 1},
                      SchemaCase{"versionTwo", VersionTwo, Failure::Kind::None, 2},
                      SchemaCase{"versionTwoWithCascade", VersionTwoWithCascade, Failure::Kind::None, 1},
                      SchemaCase{"versionTwoWithAnotherTable", VersionTwoWithAnotherTable, Failure::Kind::NotOurs, 0},
                      SchemaCase{"versionOneWithTheOutbox", VersionOneWithTheOutbox, Failure::Kind::NotOurs, 0},
                      SchemaCase{"versionTwoWithoutTheOutbox", VersionTwoWithoutTheOutbox, Failure::Kind::NotOurs, 0},
                      SchemaCase{"versionThree", VersionThree, Failure::Kind::Newer, 0},
                      SchemaCase{"fifo", Fifo, Failure::Kind::NotOurs, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A family that never joins keeps a journal of version 1; the first sheet for a class makes the
// outbox, also when another instance opened the journal before that.
TEST_F(ClassOutbox, IsMadeWithTheFirstSheetForAClassAndHoldsOnlySuchSheets)
{
    // Two writers on one file stand for two instances. The second opens the journal while it is
    // still version 1 and writes only after the first has raised it, so it must not go by what it
    // saw when it opened.
    JournalWriter first(file), second(file);
    ASSERT_FALSE(first.Write(PlainSheet(1)));
    ASSERT_FALSE(second.Open());
    EXPECT_EQ(Sql(file, "PRAGMA user_version"), "1\n");
    EXPECT_EQ(OutboxTables(file), "0\n");

    ASSERT_FALSE(first.Write(ClassSheet(2)));
    EXPECT_EQ(Sql(file, "PRAGMA user_version"), "2\n");
    ASSERT_FALSE(first.Write(PlainSheet(3)));
    Failure failure;
    ASSERT_FALSE(failure = second.Write(ClassSheet(4))) << failure.message;
    // The last column is a comparison, so 1 means that changed_at starts as the time of grading.
    // The empty field before it is the reason. Sheets 1 and 3 are missing because they were not
    // for the class.
    EXPECT_EQ(Sql(file, "SELECT s.sheet, o.run_id, o.state, o.reason, o.changed_at = s.graded_at FROM class_outbox o"
                        " JOIN graded_sheets s ON s.id = o.sheet_id ORDER BY o.sheet_id"),
              std::string("2|") + kRunId + "|waiting||1\n4|" + kRunId + "|waiting||1\n");
    EXPECT_EQ(Sql(file, "SELECT count(*) FROM graded_sheets"), "4\n");
}

void ExpectSame(const SheetRecord& got, const SheetRecord& written)
{
    EXPECT_EQ(got.run, written.run);
    EXPECT_EQ(got.runId, written.runId);
    EXPECT_TRUE(got.forClass);
    EXPECT_EQ(got.account, written.account);
    EXPECT_EQ(got.level, written.level);
    EXPECT_EQ(got.sheet, written.sheet);
    EXPECT_EQ(got.shownAt, written.shownAt);
    EXPECT_EQ(got.gradedAt, written.gradedAt);
    EXPECT_EQ(got.right, written.right);
    EXPECT_EQ(got.wrong, written.wrong);
    for (std::size_t i = 0; i < written.rows.size(); ++i) {
        const journal::RowRecord &a = got.rows[i], &b = written.rows[i];
        EXPECT_EQ(a.row, b.row);
        EXPECT_EQ(a.question, b.question) << a.row;
        EXPECT_EQ(a.form, b.form) << a.row;
        EXPECT_EQ(a.operation, b.operation) << a.row;
        EXPECT_EQ(a.answer, b.answer) << a.row;
        EXPECT_EQ(a.typedFirst, b.typedFirst) << a.row;
        EXPECT_EQ(a.typedSecond, b.typedSecond) << a.row;
        EXPECT_EQ(a.secondShown, b.secondShown) << a.row;
        EXPECT_EQ(a.right, b.right) << a.row;
    }
}

TEST_F(ClassOutbox, GivesBackWhatWasRecordedOldestFirstUntilItIsSentOrSetAside)
{
    std::vector<SheetRecord> written{ClassSheet(1, Level::Hard), ClassSheet(2, Level::Medium), ClassSheet(3)};
    // Spaces at both ends, a full-width digit and 500 nines: the text must come back without being
    // trimmed, converted or cut.
    written[0].rows[0].typedFirst = " ３/4 " + std::string(500, '9');
    // Would end a quoted literal if it were pasted into a statement. It has to come back as plain
    // text, with the outbox still there.
    written[0].rows[1].typedSecond = "'); DELETE FROM class_outbox; --";
    written[1].account.clear();
    {
        JournalWriter writer(file);
        for (std::size_t i = 0; i < written.size(); ++i) {
            ASSERT_FALSE(writer.Write(written[i]));
            // Plain sheets 10, 11 and 12 go between the others, so the waiting sheets do not have
            // neighbouring ids and the outbox must pick them out.
            ASSERT_FALSE(writer.Write(PlainSheet(10 + static_cast<int>(i))));
        }
    }
    Outbox outbox(file);
    const auto waiting = WaitingOf(outbox);
    ASSERT_EQ(waiting.size(), written.size());
    for (std::size_t i = 0; i < waiting.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectSame(waiting[i].sheet, written[i]);
        if (i > 0) {
            EXPECT_GT(waiting[i].id, waiting[i - 1].id);
        }
    }
    ASSERT_EQ(WaitingOf(outbox, 2).size(), 2u);

    // Of three waiting sheets one is sent and one set aside, which leaves the third. Marking the
    // first again must succeed and still count once, so sent is 1 below.
    ASSERT_FALSE(outbox.MarkSent({waiting[0].id}));
    ASSERT_FALSE(outbox.SetAside(waiting[1].id, "value too long for type character varying(200)"));
    ASSERT_FALSE(outbox.MarkSent({waiting[0].id})); // found on the server again
    const auto left = WaitingOf(outbox);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].id, waiting[2].id);
    const auto summary = SummaryOf(outbox);
    EXPECT_EQ(summary.sent, 1);
    EXPECT_EQ(summary.waiting, 1);
    ASSERT_EQ(summary.setAside.size(), 1u);
    const journal::SetAsideSheet& aside = summary.setAside[0];
    EXPECT_EQ(aside.id, waiting[1].id);
    EXPECT_EQ(aside.gradedAt, written[1].gradedAt);
    EXPECT_EQ(aside.level, Level::Medium);
    EXPECT_EQ(aside.sheet, 2);
    EXPECT_EQ(aside.reason, "value too long for type character varying(200)");
    EXPECT_EQ(Sql(file, "SELECT count(*) FROM class_outbox WHERE changed_at IS NULL"), "0\n");
}

// A sheet of values this build does not know (written by a newer one, or changed by hand) is set
// aside by the outbox itself, with what it did not know, and never holds the others back.
TEST_F(ClassOutbox, SheetThisBuildCannotReadBackIsSetAsideAndTheOthersGo)
{
    // Finds the sheet by its number, as the tests do not fix the ids. Each journal below holds one
    // sheet 2.
    const std::string second = "(SELECT id FROM graded_sheets WHERE sheet = 2)";
    // Each pair is a change to sheet 2 and a text that the reason must contain. The last change
    // removes a row instead of altering a value, and the reason has to name the 19 rows that are
    // left.
    const std::pair<std::string, std::string> cases[] = {
        {"UPDATE graded_sheets SET level = '超难' WHERE sheet = 2", "超难"},
        {"UPDATE graded_rows SET kind = 'power' WHERE row = 3 AND sheet_id = " + second, "power"},
        {"UPDATE graded_rows SET form = 'Matrix' WHERE row = 4 AND sheet_id = " + second, "Matrix"},
        {"UPDATE graded_rows SET verdict = 'maybe' WHERE row = 5 AND sheet_id = " + second, "maybe"},
        {"DELETE FROM graded_rows WHERE row = 20 AND sheet_id = " + second, "19"},
    };
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        SCOPED_TRACE(cases[c].first);
        // A journal for each case, so that one change does not add to another.
        const fs::path journal = file.parent_path() / ("case-" + std::to_string(c) + ".sqlite3");
        {
            JournalWriter writer(journal);
            for (int sheet = 1; sheet <= 3; ++sheet)
                ASSERT_FALSE(writer.Write(ClassSheet(sheet)));
        }
        Sql(journal, cases[c].first);
        Outbox outbox(journal);
        // The first pass meets the unreadable sheet and sets it aside, the second finds it already
        // so. Both must give sheets 1 and 3, and the summary must still list sheet 2 once.
        for (int pass = 0; pass < 2; ++pass) {
            const auto waiting = WaitingOf(outbox);
            ASSERT_EQ(waiting.size(), 2u);
            EXPECT_EQ(waiting[0].sheet.sheet, 1);
            EXPECT_EQ(waiting[1].sheet.sheet, 3);
        }
        const auto summary = SummaryOf(outbox);
        ASSERT_EQ(summary.setAside.size(), 1u);
        EXPECT_EQ(summary.setAside[0].sheet, 2);
        EXPECT_NE(summary.setAside[0].reason.find(cases[c].second), std::string::npos) << summary.setAside[0].reason;
    }
}

// No journal, or one without an outbox: nothing waits, nothing fails, and nothing is made or changed;
// the outbox the writer then adds is seen at the next call.
TEST_F(ClassOutbox, JournalWithoutOneHoldsNothingThatWaitsUntilTheWriterMakesIt)
{
    Outbox outbox(file);
    // The first pass runs with no folder at all, the second with a journal of version 1 that the
    // end of the first pass wrote. Marking an id that has no outbox row counts as success in both.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_TRUE(WaitingOf(outbox).empty());
        const auto summary = SummaryOf(outbox);
        EXPECT_EQ(summary.sent + summary.waiting, 0);
        EXPECT_TRUE(summary.setAside.empty());
        EXPECT_FALSE(outbox.MarkSent({1}));
        EXPECT_FALSE(outbox.SetAside(1, "refused"));
        if (pass == 0) {
            EXPECT_FALSE(fs::exists(file.parent_path()));
            WriteOrFail(file, PlainSheet(1));
        }
    }
    EXPECT_EQ(Sql(file, "PRAGMA user_version"), "1\n");
    EXPECT_EQ(OutboxTables(file), "0\n");

    // The same Outbox object has already found the journal missing and then without an outbox, so
    // it must not keep either answer.
    WriteOrFail(file, ClassSheet(2));
    const auto waiting = WaitingOf(outbox);
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].sheet.sheet, 2);
}

// Another program holds the journal's write lock: a call that writes gives up after its short wait
// (only that it ends is asked here, with room to spare), or at once when the sender asks it to, while
// reading goes on; once the lock is gone, it works.
TEST_F(ClassOutbox, BusyJournalFailsACallThatWritesAfterAShortWaitOrAtOnceOnGivingUp)
{
    WriteOrFail(file, ClassSheet(1));
    Outbox outbox(file);
    const auto waiting = WaitingOf(outbox);
    ASSERT_EQ(waiting.size(), 1u);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &holder), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, without a change to the journal, and keeps it
    // until the COMMIT below.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    int asked = 0;
    // Counts how often it is asked and says no each time, since the count never falls below 0. The
    // call then has to end by its own limit, and a count above 1 shows that it kept asking while
    // it waited.
    outbox.SetGiveUp([&asked] { return ++asked < 0; });
    const auto start = std::chrono::steady_clock::now();
    Failure failure = outbox.MarkSent({waiting[0].id});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(failure.kind, Failure::Kind::Transient) << failure.message;
    // The low byte is SQLite's primary code. An extended code such as SQLITE_BUSY_SNAPSHOT, 517,
    // gives 517 & 0xFF = 5, which is SQLITE_BUSY.
    EXPECT_EQ(failure.code & 0xFF, SQLITE_BUSY);
    EXPECT_GT(asked, 1);
    EXPECT_EQ(WaitingOf(outbox).size(), 1u); // a read does not wait for the writer

    asked = 0;
    // Says yes the first time, so a count of exactly 1 shows that the call did not go on trying
    // after that.
    outbox.SetGiveUp([&asked] { return ++asked > 0; });
    failure = outbox.SetAside(waiting[0].id, "refused");
    EXPECT_EQ(failure.kind, Failure::Kind::Transient) << failure.message;
    EXPECT_EQ(asked, 1);

    ASSERT_EQ(sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(holder);
    // The function that says yes is still set; it must not stop a call that finds the lock free.
    ASSERT_FALSE(failure = outbox.MarkSent({waiting[0].id})) << failure.message;
    EXPECT_EQ(SummaryOf(outbox).sent, 1);
}

// A sender reading and marking all the time never costs the window's writer a sheet.
TEST_F(ClassOutbox, WriterRecordsEverySheetWhileTheOutboxIsReadAndMarked)
{
    // Written before the thread starts, so the outbox table is there from the sender's first
    // round.
    WriteOrFail(file, ClassSheet(1));
    std::atomic<bool> done = false;
    // A plain int is enough: only the sender changes it, and the test reads it after join. The
    // flag done is shared while both threads run, so it is atomic.
    int outboxFailures = 0;
    std::thread sender([&] {
        Outbox outbox(file);
        while (!done) {
            std::vector<journal::OutgoingSheet> sheets;
            std::vector<std::int64_t> ids;
            journal::OutboxSummary summary;
            outboxFailures += static_cast<bool>(outbox.Waiting(10, sheets));
            for (const auto& sheet : sheets)
                ids.push_back(sheet.id);
            // The list is empty whenever the sender has caught up with the writer, and marking
            // nothing must not count as a failure.
            outboxFailures += static_cast<bool>(outbox.MarkSent(ids));
            outboxFailures += static_cast<bool>(outbox.Summary(summary));
        }
    });
    JournalWriter writer(file);
    int writerFailures = 0;
    for (int sheet = 2; sheet <= 60; ++sheet)
        writerFailures += static_cast<bool>(writer.Write(ClassSheet(sheet)));
    done = true;
    sender.join();
    EXPECT_EQ(writerFailures, 0);
    EXPECT_EQ(outboxFailures, 0);
    Outbox outbox(file);
    const auto summary = SummaryOf(outbox);
    // How many sheets were marked in time depends on the threads, so only the sum is fixed: the
    // first sheet and the 59 from the loop, 60 in all. A sheet lost or set aside would make it
    // smaller.
    EXPECT_EQ(summary.sent + summary.waiting, 60);
}

TEST(RunId, IsARandomUuidAndNeverTheSameTwice)
{
    // The 4 that opens the third group is the UUID version for random ids, and 8, 9, a or b at the
    // start of the fourth is the variant.
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string id = journal::NewRunId();
        EXPECT_TRUE(std::regex_match(id, form)) << id;
        seen.insert(id);
    }
    // A set keeps equal ids once, so 100 entries mean that all 100 differ.
    EXPECT_EQ(seen.size(), 100u);
}

// The recorder asks at each grading whether the account is joined; each run has its own id, which
// every sheet of the run keeps. Without the class nothing of it is made.
TEST_F(ClassOutbox, RecorderPutsTheSheetsGradedWhileJoinedInTheOutboxUnderTheRunsId)
{
    const auto rows = SampleSheet(1, Level::Easy, 0, "2025-03-01T10:00:00.000+08:00").rows;
    {
        // SetClass is not called on this recorder, so its sheet is recorded as a plain one and the
        // journal stays at version 1.
        journal::Recorder recorder(file, std::chrono::system_clock::now());
        recorder.SheetShown(Level::Easy, rows);
        recorder.SheetGraded({}, 0);
    }
    EXPECT_EQ(Sql(file, "PRAGMA user_version"), "1\n");
    EXPECT_EQ(OutboxTables(file), "0\n");

    // The answers for the three gradings of a run: joined for sheets 1 and 3, not for sheet 2.
    std::vector<bool> joined{true, false, true};
    std::vector<int> asked;
    int recorded = 0;
    for (int run = 0; run < 2; ++run) {
        journal::Recorder recorder(file, std::chrono::system_clock::now());
        std::size_t grading = 0;
        recorder.SetClass(
            [&] {
                // Notes how many sheets had been shown when the question came. The expected 1, 2,
                // 3 in each run means one question for each grading, after its sheet was shown,
                // and not one answer kept for the whole run.
                asked.push_back(recorder.sheetsShown());
                return joined[grading++];
            },
            [&] { ++recorded; });
        for (std::size_t sheet = 0; sheet < joined.size(); ++sheet) {
            recorder.SheetShown(Level::Easy, rows);
            recorder.SheetGraded({}, 0);
        }
    }
    EXPECT_EQ(asked, (std::vector<int>{1, 2, 3, 1, 2, 3}));
    // Two runs with two joined gradings each make 4; the gradings while not joined do not call it.
    EXPECT_EQ(recorded, 4);
    const std::string outbox = Sql(file, "SELECT s.sheet, o.run_id FROM class_outbox o JOIN graded_sheets s"
                                         " ON s.id = o.sheet_id ORDER BY o.sheet_id");
    // The back references \1 and \2 demand that sheet 3 carries the same id as sheet 1 of its run.
    // Sheet numbers start again at 1 in the second run, so only the run id tells the runs apart.
    const std::regex form("1\\|([-0-9a-f]{36})\n3\\|\\1\n1\\|([-0-9a-f]{36})\n3\\|\\2\n");
    std::smatch ids;
    ASSERT_TRUE(std::regex_match(outbox, ids, form)) << outbox;
    EXPECT_NE(ids[1], ids[2]);
}

// Sheets 1 and 2 are graded on 1 March, 3 and 4 on 2 March. One of each day is marked sent, so the
// count of sent sheets shows whether it keeps to the filter.
TEST_F(ClassOutbox, ForgetTakesTheOutboxRowsOfWhatItDeletesAndCountsThoseSent)
{
    {
        JournalWriter writer(file);
        for (int sheet = 1; sheet <= 4; ++sheet)
            ASSERT_FALSE(writer.Write(ClassSheet(sheet, Level::Easy, sheet <= 2 ? 1 : 2)));
    }
    Outbox outbox(file);
    const auto waiting = WaitingOf(outbox);
    ASSERT_EQ(waiting.size(), 4u);
    ASSERT_FALSE(outbox.MarkSent({waiting[0].id, waiting[2].id}));
    journal::Filter firstDay;
    // The whole day is included: sheets graded after ten that morning still match.
    firstDay.until = "2025-03-01";
    std::int64_t count = 0, sent = 0;
    // With false the call only counts, so all four outbox rows remain. The call with true deletes
    // and must report the same two numbers.
    ASSERT_FALSE(journal::ForgetSheets(file, firstDay, false, count, &sent));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(Sql(file, "SELECT count(*) FROM class_outbox"), "4\n");
    ASSERT_FALSE(journal::ForgetSheets(file, firstDay, true, count, &sent));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(sent, 1);
    // The LEFT JOIN would show an outbox row whose sheet is gone, with an empty sheet number; an
    // inner join would hide it.
    EXPECT_EQ(Sql(file, "SELECT s.sheet, o.state FROM class_outbox o LEFT JOIN graded_sheets s ON s.id = o.sheet_id"
                        " ORDER BY o.sheet_id"),
              "3|sent\n4|waiting\n");
    const auto summary = SummaryOf(outbox);
    EXPECT_EQ(summary.sent, 1);
    EXPECT_EQ(summary.waiting, 1);
}

// Readers of the journal read one with an outbox as any other: in place, and as one exported file.
TEST_F(ClassOutbox, JournalWithAnOutboxIsReadAndExportedWhole)
{
    // Sheet 2 is a plain one, so the journal holds three sheets but two outbox rows, and the
    // checks can tell the two counts apart.
    for (int sheet = 1; sheet <= 3; ++sheet)
        WriteOrFail(file, sheet == 2 ? PlainSheet(sheet) : ClassSheet(sheet));
    const fs::path exported = file.parent_path() / "copy.sqlite3";
    Failure failure;
    ASSERT_FALSE(failure = journal::ExportJournal(file, exported)) << failure.message;
    for (const fs::path& journal : {file, exported}) {
        SCOPED_TRACE(journal);
        std::unique_ptr<journal::JournalReader> reader;
        ASSERT_FALSE(failure = journal::JournalReader::Open(journal, reader)) << failure.message;
        EXPECT_EQ(reader->version(), 2);
        std::vector<journal::StoredSheet> sheets;
        ASSERT_FALSE(failure = reader->Sheets({}, sheets)) << failure.message;
        EXPECT_EQ(sheets.size(), 3u);
    }
    // The readers above give the sheets only, so the outbox rows of the copy are counted directly.
    EXPECT_EQ(Sql(exported, "SELECT count(*) FROM class_outbox"), "2\n");
}

} // namespace
