// The journal on real files: what a write leaves, what a reader reads back with its filters, what
// --forget deletes, and the files the writer must leave exactly as they were.
#include "journal/reader.h"
#include "journal/recorder.h"
#include "journal/writer.h"
#include "journal_files.h"
#include "sample_sheet.h"
#include "testing/sandbox.h"
#include "testing/stand_in.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using journal::JournalReader;
using journal::JournalWriter;
using engine::Level;
using journal::testing::Contents;
using journal::testing::SampleSheet;
using journal::testing::Sql;
using journal::testing::WriteSheetsAndEndAtOnce;

void Put(const fs::path& file, const QByteArray& bytes)
{
    QFile f(QString::fromStdString(file.string()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

int Mode(const fs::path& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

// A reader of file; null, and a failure of the test, when it cannot be opened.
std::unique_ptr<JournalReader> ReaderOf(const fs::path& file)
{
    std::unique_ptr<JournalReader> reader;
    const journal::Failure failure = JournalReader::Open(file, reader);
    EXPECT_FALSE(failure) << failure.message;
    return reader;
}

std::vector<journal::StoredSheet> SheetsOf(const fs::path& file, const journal::Filter& filter = {})
{
    std::vector<journal::StoredSheet> sheets;
    if (auto reader = ReaderOf(file)) {
        journal::Failure failure;
        EXPECT_FALSE(failure = reader->Sheets(filter, sheets)) << failure.message;
    }
    return sheets;
}

// A filter; null leaves a part unset.
journal::Filter Where(const char* account, std::optional<Level> level = {}, const char* since = nullptr,
                      const char* until = nullptr)
{
    journal::Filter filter;
    if (account)
        filter.account = account;
    filter.level = level;
    if (since)
        filter.since = since;
    if (until)
        filter.until = until;
    return filter;
}

// The tables as this version makes them, without ON DELETE CASCADE, written in a layout of their
// own: what counts is the schema, not its spaces and comments.
constexpr char kEarlierSchema[] =
    "CREATE TABLE graded_sheets (id INTEGER PRIMARY KEY, run TEXT NOT NULL, account TEXT NOT NULL,"
    " level TEXT NOT NULL, sheet INTEGER NOT NULL, shown_at TEXT NOT NULL, graded_at TEXT NOT NULL,"
    " right_count INTEGER NOT NULL, wrong_count INTEGER NOT NULL);\n"
    "CREATE TABLE graded_rows (sheet_id INTEGER NOT NULL REFERENCES graded_sheets (id), row INTEGER NOT NULL,"
    " question TEXT NOT NULL, kind TEXT NOT NULL, form TEXT NOT NULL, answer_first INTEGER NOT NULL,"
    " answer_second INTEGER NOT NULL, typed_first TEXT NOT NULL, typed_second TEXT NOT NULL,"
    " second_shown INTEGER NOT NULL, verdict TEXT NOT NULL, PRIMARY KEY (sheet_id, row)) WITHOUT ROWID;\n";

class Journal : public ::testing::Test {
protected:
    QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/journal-XXXXXX")};
    fs::path file = fs::path(folder.path().toStdString()) / "kousuan" / "journal.sqlite3";

    void Write(int sheet, Level level, int right, const std::string& gradedAt, const std::string& account = "小明")
    {
        Write(SampleSheet(sheet, level, right, gradedAt, account));
    }

    void Write(const journal::SheetRecord& sheet)
    {
        JournalWriter writer(file);
        journal::Failure failure;
        ASSERT_FALSE(failure = writer.Write(sheet)) << failure.message;
    }
};

TEST_F(Journal, DefaultFileIsInTheDataFolder)
{
    EXPECT_EQ(journal::DefaultJournalFile(),
              fs::path(kousuan::testing::Sandbox::dataHome().toStdString()) / "kousuan" / "journal.sqlite3");
}

TEST_F(Journal, NewJournalIsPrivateInWalModeWithItsVersion)
{
    Write(1, Level::Easy, 17, "2025-03-01T09:15:02.123+08:00");
    EXPECT_EQ(Mode(file.parent_path()), 0700);
    EXPECT_EQ(Mode(file), 0600);
    EXPECT_EQ(Sql(file, "PRAGMA journal_mode"), "wal\n");
    EXPECT_EQ(Sql(file, "PRAGMA user_version"), "1\n");
    for (const char* side : {"-wal", "-shm"}) {
        const fs::path companion = file.string() + side;
        if (fs::exists(companion)) {
            EXPECT_EQ(Mode(companion), 0600) << side;
        }
    }
}

TEST_F(Journal, SheetAndRowsReadBackAsWritten)
{
    const auto written = SampleSheet(3, Level::Hard, 12, "2025-03-01T09:15:02.123+08:00");
    Write(written);
    const auto reader = ReaderOf(file);
    ASSERT_TRUE(reader);
    journal::Failure failure;
    std::vector<journal::StoredSheet> sheets;
    ASSERT_FALSE(failure = reader->Sheets({}, sheets)) << failure.message;
    ASSERT_EQ(sheets.size(), 1u);
    const auto& sheet = sheets[0];
    EXPECT_EQ(sheet.run, written.run);
    EXPECT_EQ(sheet.account, "小明");
    EXPECT_EQ(sheet.level.text(), "困难");
    EXPECT_EQ(sheet.sheet, 3);
    EXPECT_EQ(sheet.shownAt, "2025-03-01T07:59:00.000+08:00");
    EXPECT_EQ(sheet.gradedAt, written.gradedAt);
    EXPECT_EQ(sheet.right, 12);
    EXPECT_EQ(sheet.wrong, 8);
    EXPECT_DOUBLE_EQ(sheet.seconds, 4562.123);

    std::vector<journal::StoredRow> rows;
    ASSERT_FALSE(failure = reader->Rows(sheet.id, rows)) << failure.message;
    ASSERT_EQ(rows.size(), 20u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& in = written.rows[i];
        const auto& out = rows[i];
        EXPECT_EQ(out.row, in.row);
        EXPECT_EQ(out.question, in.question);
        EXPECT_EQ(out.form.text(), engine::FormName(in.form));
        EXPECT_EQ(out.kind.text(), journal::KindName(in.operation));
        EXPECT_EQ(out.answerFirst, in.answer[0]);
        EXPECT_EQ(out.answerSecond, in.answer[1]);
        EXPECT_EQ(out.typedFirst, in.typedFirst);
        EXPECT_EQ(out.typedSecond, in.typedSecond);
        EXPECT_EQ(out.secondShown, in.secondShown);
        EXPECT_EQ(out.right, in.right);
    }
}

TEST_F(Journal, FiltersSelectByAccountLevelAndTheSheetsOwnDay)
{
    Write(1, Level::Easy, 20, "2025-03-01T23:59:59.999+08:00");
    Write(2, Level::Medium, 10, "2025-03-02T00:00:00.000+08:00");
    Write(3, Level::Hard, 5, "2025-03-03T08:00:00.000-05:00", "小红");
    Write(4, Level::Easy, 15, "2025-03-04T08:00:00.000+08:00", "小红");

    const auto numbers = [&](const journal::Filter& filter) {
        std::vector<int> found;
        for (const auto& sheet : SheetsOf(file, filter))
            found.push_back(sheet.sheet);
        return found;
    };
    EXPECT_EQ(numbers({}), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(numbers(Where("小红")), (std::vector<int>{3, 4}));
    EXPECT_EQ(numbers(Where("小")), (std::vector<int>{}));
    EXPECT_EQ(numbers(Where(nullptr, Level::Easy)), (std::vector<int>{1, 4}));
    EXPECT_EQ(numbers(Where(nullptr, {}, "2025-03-02")), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(numbers(Where(nullptr, {}, nullptr, "2025-03-01")), (std::vector<int>{1}));
    EXPECT_EQ(numbers(Where(nullptr, {}, "2025-03-02", "2025-03-03")), (std::vector<int>{2, 3}));
    EXPECT_EQ(numbers(Where("小红", Level::Easy, "2025-03-04", "2025-03-04")),
              (std::vector<int>{4}));

    const auto reader = ReaderOf(file);
    ASSERT_TRUE(reader);
    journal::Failure failure;
    std::vector<journal::KindTally> tallies;
    ASSERT_FALSE(failure = reader->KindTallies(Where(nullptr, Level::Hard), tallies)) << failure.message;
    std::int64_t rows = 0, wrong = 0;
    for (const auto& tally : tallies) {
        rows += tally.rows;
        wrong += tally.wrong;
    }
    EXPECT_EQ(rows, 20);
    EXPECT_EQ(wrong, 15);

    std::vector<journal::WrongRow> latest;
    ASSERT_FALSE(failure = reader->LatestWrong({}, 7, latest)) << failure.message;
    ASSERT_EQ(latest.size(), 7u);
    EXPECT_EQ(latest[0].sheet.sheet, 4); // the last sheet first, its rows in order
    EXPECT_EQ(latest[0].row.row, 16);
    EXPECT_EQ(latest[5].sheet.sheet, 3);
    EXPECT_EQ(latest[5].row.row, 6);
    EXPECT_FALSE(latest[6].row.right);
}

TEST_F(Journal, ForgetCountsThenDeletesWhatItSelectsAndOverwritesIt)
{
    Write(1, Level::Easy, 20, "2025-03-01T10:00:00.000+08:00");
    Write(2, Level::Medium, 10, "2025-03-02T10:00:00.000+08:00", "小红");
    Write(3, Level::Medium, 10, "2025-03-03T10:00:00.000+08:00", "小红");
    const journal::Filter filter = Where("小红", {}, nullptr, "2025-03-02");

    std::int64_t count = -1;
    journal::Failure failure;
    ASSERT_FALSE(failure = journal::ForgetSheets(file, filter, false, count)) << failure.message;
    EXPECT_EQ(count, 1);
    EXPECT_EQ(SheetsOf(file).size(), 3u);

    ASSERT_FALSE(failure = journal::ForgetSheets(file, filter, true, count)) << failure.message;
    EXPECT_EQ(count, 1);
    const auto left = SheetsOf(file);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].sheet, 1);
    EXPECT_EQ(left[1].sheet, 3);
    EXPECT_EQ(Sql(file, "SELECT count(*) FROM graded_rows"), "40\n");
    EXPECT_FALSE(Contents(file).contains("2025-03-02T10:00:00.000+08:00"));
    EXPECT_FALSE(Contents(file.string() + "-wal").contains("2025-03-02T10:00:00.000+08:00"));
}

// Journals of earlier builds declared ON DELETE CASCADE on the rows, which never took effect since
// foreign keys stay off; those made now do without it. Both are written, read and forgotten alike.
TEST_F(Journal, RowsAreForgottenWithTheirSheetWithOrWithoutTheCascadeClause)
{
    for (const bool cascade : {true, false}) {
        SCOPED_TRACE(cascade ? "with ON DELETE CASCADE" : "without it");
        fs::remove_all(file.parent_path());
        fs::create_directories(file.parent_path());
        if (cascade) {
            Sql(file, R"sql(
CREATE TABLE graded_sheets (id INTEGER PRIMARY KEY, run TEXT NOT NULL, account TEXT NOT NULL,
    level TEXT NOT NULL, sheet INTEGER NOT NULL, shown_at TEXT NOT NULL, graded_at TEXT NOT NULL,
    right_count INTEGER NOT NULL, wrong_count INTEGER NOT NULL);
CREATE TABLE graded_rows (sheet_id INTEGER NOT NULL REFERENCES graded_sheets (id) ON DELETE CASCADE,
    row INTEGER NOT NULL, question TEXT NOT NULL, kind TEXT NOT NULL, form TEXT NOT NULL,
    answer_first INTEGER NOT NULL, answer_second INTEGER NOT NULL, typed_first TEXT NOT NULL,
    typed_second TEXT NOT NULL, second_shown INTEGER NOT NULL, verdict TEXT NOT NULL,
    PRIMARY KEY (sheet_id, row)) WITHOUT ROWID;
PRAGMA user_version = 1;)sql");
        }
        Write(1, Level::Easy, 20, "2025-03-01T10:00:00.000+08:00");
        Write(2, Level::Hard, 10, "2025-03-02T10:00:00.000+08:00", "小红");
        EXPECT_EQ(Sql(file, "SELECT count(*) FROM sqlite_schema WHERE sql LIKE '%CASCADE%'"), cascade ? "1\n" : "0\n");
        EXPECT_EQ(SheetsOf(file).size(), 2u);

        std::int64_t count = 0;
        journal::Failure failure;
        ASSERT_FALSE(failure = journal::ForgetSheets(file, Where("小红"), true, count)) << failure.message;
        EXPECT_EQ(count, 1);
        const auto left = SheetsOf(file);
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(Sql(file, "SELECT count(*) FROM graded_rows"), "20\n");
        EXPECT_EQ(Sql(file, "SELECT count(*) FROM graded_rows WHERE sheet_id = " + std::to_string(left[0].id)), "20\n");
    }
}

// Files the writer may not use, each left exactly as it was, and never touched again in the run.
struct UnusableFile {
    const char* name;
    void (*make)(const fs::path& file);
};

class UnusableJournal : public Journal, public ::testing::WithParamInterface<UnusableFile> {};

TEST_P(UnusableJournal, IsRefusedAndLeftExactlyAsItWas)
{
    fs::create_directories(file.parent_path());
    fs::permissions(file.parent_path(), fs::perms::owner_all, fs::perm_options::replace);
    GetParam().make(file);
    const QByteArray before = Contents(file);
    const QByteArray walBefore = Contents(file.string() + "-wal");
    const bool hadWal = fs::exists(file.string() + "-wal");

    JournalWriter writer(file);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const journal::Failure failure = writer.Write(SampleSheet(1, Level::Easy, 3, "2025-03-01T10:00:00.000+08:00"));
        EXPECT_TRUE(failure.refusal());
        EXPECT_FALSE(failure.message.empty());
    }
    EXPECT_EQ(Contents(file), before);
    EXPECT_EQ(fs::exists(file.string() + "-wal"), hadWal);
    EXPECT_EQ(Contents(file.string() + "-wal"), walBefore);
}

void MakeGarbage(const fs::path& file)
{
    QByteArray bytes;
    for (int i = 0; i < 8192; ++i)
        bytes.append(static_cast<char>((i * 37) & 0xFF));
    Put(file, bytes);
}

// A real journal whose first page lost its header: what a disk fault or a copy cut short leaves.
void MakeDamagedJournal(const fs::path& file)
{
    static_cast<void>(JournalWriter(file).Write(SampleSheet(1, Level::Easy, 3, "2025-03-01T10:00:00.000+08:00")));
    Sql(file, "PRAGMA wal_checkpoint(TRUNCATE)");
    QByteArray bytes = Contents(file);
    bytes.replace(0, 16, QByteArray(16, 'x'));
    Put(file, bytes);
}

void MakeOtherDatabase(const fs::path& file)
{
    Sql(file, "CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('mine')");
}

// A later version's journal: one more column and a higher version.
void MakeNewerJournal(const fs::path& file)
{
    static_cast<void>(JournalWriter(file).Write(SampleSheet(1, Level::Easy, 3, "2025-03-01T10:00:00.000+08:00")));
    Sql(file, "ALTER TABLE graded_sheets ADD COLUMN device TEXT; PRAGMA user_version = 3;"
              "PRAGMA wal_checkpoint(TRUNCATE)");
}

void MakeFifo(const fs::path& file)
{
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
}

// Another program's database that happens to carry the version number this program writes.
void MakeOtherDatabaseOfVersionOne(const fs::path& file)
{
    Sql(file, "CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('mine'); PRAGMA user_version = 1");
}

// The same in WAL mode, and with the last changes of a program that was killed still in its -wal file:
// the copy of a running database's two files.
void MakeOtherDatabaseInWalMode(const fs::path& file)
{
    Sql(file, "PRAGMA journal_mode = WAL; CREATE TABLE notes (text TEXT); PRAGMA user_version = 1");
}

void MakeOtherDatabaseWithAWal(const fs::path& file)
{
    const fs::path running = file.string() + ".running";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(running.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; CREATE TABLE notes (text TEXT);"
                               "PRAGMA user_version = 1; INSERT INTO notes VALUES ('mine')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    fs::copy_file(running, file);
    fs::copy_file(running.string() + "-wal", file.string() + "-wal");
    sqlite3_close(db);
    fs::remove(running);
}

// This program's tables with something of another program's beside them: a table, or a trigger.
void MakeJournalWithAnotherTable(const fs::path& file)
{
    static_cast<void>(JournalWriter(file).Write(SampleSheet(1, Level::Easy, 3, "2025-03-01T10:00:00.000+08:00")));
    Sql(file, "CREATE TABLE notes (text TEXT); PRAGMA journal_mode = DELETE");
}

void MakeJournalWithATrigger(const fs::path& file)
{
    static_cast<void>(JournalWriter(file).Write(SampleSheet(1, Level::Easy, 3, "2025-03-01T10:00:00.000+08:00")));
    Sql(file, "CREATE TABLE seen (n INTEGER);"
              "CREATE TRIGGER count_sheets AFTER INSERT ON graded_sheets BEGIN INSERT INTO seen VALUES (1); END;"
              "PRAGMA journal_mode = DELETE");
}

// A journal whose header is whole but one page of its rows, far from where new sheets go, is not:
// the page's kind byte is one no b-tree page has. Opening it and appending to it work.
void MakeJournalWithADamagedPage(const fs::path& file)
{
    {
        JournalWriter writer(file);
        for (int sheet = 1; sheet <= 60; ++sheet)
            static_cast<void>(writer.Write(SampleSheet(sheet, Level::Hard, 3, "2025-03-01T10:00:00.000+08:00")));
    }
    Sql(file, "PRAGMA journal_mode = DELETE");
    QByteArray bytes = Contents(file);
    const qsizetype pageSize = 4096;
    ASSERT_EQ(Sql(file, "PRAGMA page_size"), "4096\n");
    // The first leaf page of graded_rows (an index b-tree, kind 10) that is not its last one.
    qsizetype first = -1, last = -1;
    for (qsizetype page = 1; page * pageSize < bytes.size(); ++page) {
        if (bytes[page * pageSize] == 10) {
            if (first < 0)
                first = page;
            last = page;
        }
    }
    ASSERT_GT(last, first);
    bytes[first * pageSize] = 0x7f;
    Put(file, bytes);
}

INSTANTIATE_TEST_SUITE_P(Files, UnusableJournal,
                         ::testing::Values(UnusableFile{"garbage", MakeGarbage}, UnusableFile{"fifo", MakeFifo},
                                           UnusableFile{"damaged", MakeDamagedJournal},
                                           UnusableFile{"other", MakeOtherDatabase},
                                           UnusableFile{"other_of_version_1", MakeOtherDatabaseOfVersionOne},
                                           UnusableFile{"other_in_wal_mode", MakeOtherDatabaseInWalMode},
                                           UnusableFile{"other_with_a_wal", MakeOtherDatabaseWithAWal},
                                           UnusableFile{"with_another_table", MakeJournalWithAnotherTable},
                                           UnusableFile{"with_a_trigger", MakeJournalWithATrigger},
                                           UnusableFile{"damaged_page", MakeJournalWithADamagedPage},
                                           UnusableFile{"newer", MakeNewerJournal}),
                         [](const auto& info) { return std::string(info.param.name); });

// Root with a user's HOME meets that user's file in a folder of its own: it is not root's journal.
TEST_F(Journal, AnotherUsersFileIsNotWritten)
{
    if (::geteuid() != 0)
        FAIL() << "giving a file to another user needs root: run the tests as root, as ./test does in CI";
    Write(1, Level::Easy, 3, "2025-03-01T10:00:00.000+08:00");
    Sql(file, "PRAGMA journal_mode = DELETE");
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    const QByteArray before = Contents(file);
    JournalWriter writer(file);
    const journal::Failure failure = writer.Write(SampleSheet(2, Level::Easy, 3, "2025-03-01T10:05:00.000+08:00"));
    EXPECT_TRUE(failure.refusal());
    EXPECT_NE(failure.message.find("属于用户 nobody"), std::string::npos) << failure.message;
    EXPECT_EQ(journal::JournalPlaceProblem(file).message, failure.message);
    EXPECT_EQ(Contents(file), before);
}

TEST_F(Journal, JournalOfTheSchemaInALayoutOfItsOwnIsWritten)
{
    fs::create_directories(file.parent_path());
    fs::permissions(file.parent_path(), fs::perms::owner_all, fs::perm_options::replace);
    std::string schema = kEarlierSchema;
    Sql(file, schema + "PRAGMA user_version = 1;");
    Write(1, Level::Easy, 3, "2025-03-01T10:00:00.000+08:00");
    Write(2, Level::Easy, 4, "2025-03-01T10:05:00.000+08:00");
    EXPECT_EQ(SheetsOf(file).size(), 2u);
    EXPECT_EQ(Sql(file, "SELECT count(*) FROM graded_rows"), "40\n");
}

// What a refused file costs a run: the reason once, then one short line for each sheet not recorded.
TEST_F(Journal, RecorderSaysOncePerRunThatTheFileIsNoJournal)
{
    fs::create_directories(file.parent_path());
    fs::permissions(file.parent_path(), fs::perms::owner_all, fs::perm_options::replace);
    MakeOtherDatabaseOfVersionOne(file);
    const QByteArray before = Contents(file);
    std::vector<std::string> said;
    {
        journal::Recorder recorder(file, std::chrono::system_clock::now(),
                                   [&said](const std::string& line) { said.push_back(line); });
        for (int sheet = 0; sheet < 3; ++sheet) {
            recorder.SheetShown(Level::Medium, SampleSheet(sheet + 1, Level::Medium, 0, "2025-03-01T10:00:00.000+08:00").rows);
            recorder.SheetGraded({}, 0);
        }
    }
    ASSERT_EQ(said.size(), 3u);
    EXPECT_NE(said[0].find("不是口算的练习记录"), std::string::npos) << said[0];
    for (const std::string& line : said) {
        EXPECT_NE(line.find(file.string()), std::string::npos) << line;
    }
    for (std::size_t i = 1; i < said.size(); ++i) {
        EXPECT_EQ(said[i].find("不是口算的练习记录"), std::string::npos) << said[i];
    }
    EXPECT_EQ(Contents(file), before);
}

TEST_F(Journal, NewerJournalIsReadAsFarAsThisVersionKnowsIt)
{
    MakeNewerJournal(file);
    const auto sheets = SheetsOf(file);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].right, 3);
    std::int64_t count = 0;
    const journal::Failure failure = journal::ForgetSheets(file, {}, true, count);
    EXPECT_TRUE(failure);
    EXPECT_NE(failure.message.find("较新版本"), std::string::npos) << failure.message;
    EXPECT_EQ(SheetsOf(file).size(), 1u);
}

// A journal copied from another machine: read, and its folder holds nothing new afterwards.
TEST_F(Journal, CopiedJournalIsReadAndItsFolderLeftAsItWas)
{
    Write(1, Level::Medium, 9, "2025-03-01T10:00:00.000+08:00");
    Sql(file, "PRAGMA wal_checkpoint(TRUNCATE)");
    const fs::path copies = fs::path(folder.path().toStdString()) / "copies";
    fs::create_directories(copies);
    fs::copy_file(file, copies / "pc-1.sqlite3");
    EXPECT_EQ(SheetsOf(copies / "pc-1.sqlite3").size(), 1u);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(copies))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"pc-1.sqlite3"});
}

TEST_F(Journal, DamagedJournalIsNotReadEither)
{
    fs::create_directories(file.parent_path());
    MakeDamagedJournal(file);
    std::unique_ptr<JournalReader> reader;
    const journal::Failure failure = JournalReader::Open(file, reader);
    EXPECT_TRUE(failure);
    EXPECT_FALSE(reader);
    EXPECT_NE(failure.message.find("损坏"), std::string::npos) << failure.message;
}

// Two programs at once, both starting with no journal: every sheet of both is there.
TEST_F(Journal, TwoWritersAtOnceBothRecord)
{
    QProcess first, second;
    const QString writer = QStringLiteral(KOUSUAN_TEST_WRITER);
    const QString path = QString::fromStdString(file.string());
    first.start(writer, {path, QStringLiteral("150"), QStringLiteral("first")});
    second.start(writer, {path, QStringLiteral("150"), QStringLiteral("second")});
    for (QProcess* process : {&first, &second}) {
        ASSERT_TRUE(process->waitForFinished(120000));
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
    }
    EXPECT_EQ(Sql(file, "SELECT account, count(*) FROM graded_sheets GROUP BY account ORDER BY account"),
              "first|150\nsecond|150\n");
    EXPECT_EQ(Sql(file, "SELECT count(*) FROM graded_rows"), "6000\n");
}

// An SQLite library that lacks the functions the journal calls, as a far older or a broken build
// would: the message names the one that is missing.
TEST_F(Journal, SqliteWithoutItsFunctionsIsNamedWithTheOneMissing)
{
    QTemporaryDir libraries;
    const auto environment = kousuan::testing::withStandInLibrary(libraries, QStringLiteral("libsqlite3.so.0"),
                                                                  QStringLiteral(KOUSUAN_HOLLOW_LIBRARY));
    ASSERT_TRUE(environment);
    QProcess writer;
    writer.setProcessEnvironment(*environment);
    writer.start(QStringLiteral(KOUSUAN_TEST_WRITER), {QString::fromStdString(file.string()), QStringLiteral("1"),
                                                       QStringLiteral("小明")});
    ASSERT_TRUE(writer.waitForFinished(60000));
    EXPECT_EQ(writer.exitCode(), 1);
    const std::string said = writer.readAllStandardError().toStdString();
    EXPECT_NE(said.find("libsqlite3.so.0 中没有函数 sqlite3_open_v2"), std::string::npos) << said;
}

// A folder or a journal this user cannot write: the sheet goes unrecorded this time, the file stays
// as it was. Run as root, the writer runs as the user nobody, for whom the modes hold.
class ReadOnly : public ::testing::Test {
protected:
    QTemporaryDir root{QStringLiteral("/tmp/journal-readonly-XXXXXX")};
    fs::path folder = fs::path(root.path().toStdString()) / "kousuan";
    fs::path file = folder / "journal.sqlite3";

    void SetUp() override
    {
        fs::permissions(root.path().toStdString(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec,
                        fs::perm_options::replace);
    }

    // Writes one sheet as the user the modes apply to; the exit status and what it said.
    std::pair<int, std::string> WriteAsUser(int sheets = 1)
    {
        QStringList arguments{QString::fromStdString(file.string()), QString::number(sheets), QStringLiteral("小明")};
        QString program = QStringLiteral(KOUSUAN_TEST_WRITER);
        if (::geteuid() == 0) {
            arguments.prepend(program);
            arguments = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                    QStringLiteral("--clear-groups")} + arguments;
            program = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        }
        QProcess process;
        process.start(program, arguments);
        process.waitForFinished(60000);
        return {process.exitCode(), process.readAllStandardError().toStdString()};
    }

    void OwnToUser(const fs::path& path)
    {
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        }
    }
};

TEST_F(ReadOnly, FolderThatCannotBeWrittenGetsNoJournal)
{
    if (::geteuid() == 0 && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        GTEST_SKIP() << "setpriv is needed to run the writer as another user";
    fs::create_directories(folder);
    OwnToUser(folder);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    const auto [status, said] = WriteAsUser();
    EXPECT_EQ(status, 1);
    EXPECT_NE(said.find("无法创建文件"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(ReadOnly, JournalThatCannotBeWrittenStaysAsItWas)
{
    if (::geteuid() == 0 && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        GTEST_SKIP() << "setpriv is needed to run the writer as another user";
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    static_cast<void>(JournalWriter(file).Write(SampleSheet(1, Level::Easy, 3, "2025-03-01T10:00:00.000+08:00")));
    Sql(file, "PRAGMA journal_mode = DELETE"); // no -wal or -shm left to write into
    OwnToUser(folder);
    OwnToUser(file);
    fs::permissions(file, fs::perms::owner_read, fs::perm_options::replace);
    const QByteArray before = Contents(file);

    const auto [status, said] = WriteAsUser();
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(said.empty());
    EXPECT_EQ(Contents(file), before);
    EXPECT_EQ(Sql(file, "SELECT count(*) FROM graded_sheets"), "1\n");
}

// Journals from outside: a schema that is not a journal's is refused before anything of it runs.
struct HostileSchema {
    const char* name;
    const char* sql; // run on a journal of 4 sheets
    bool read;       // a journal all the same: read, with its 4 sheets
};

class JournalFromOutside : public Journal, public ::testing::WithParamInterface<HostileSchema> {};

TEST_P(JournalFromOutside, IsReadOnlyWhenItsTablesAreOrdinaryTables)
{
    for (int sheet = 1; sheet <= 4; ++sheet)
        Write(sheet, Level::Easy, 3, "2025-03-01T10:00:00.000+08:00");
    Sql(file, std::string(GetParam().sql) + "; PRAGMA wal_checkpoint(TRUNCATE)");
    const QByteArray before = Contents(file);

    std::unique_ptr<JournalReader> reader;
    const journal::Failure opened = JournalReader::Open(file, reader);
    if (GetParam().read) {
        EXPECT_EQ(SheetsOf(file).size(), 4u);
    } else {
        EXPECT_FALSE(reader);
        EXPECT_NE(opened.message.find("不是口算的练习记录"), std::string::npos) << opened.message;
        std::int64_t count = -1;
        EXPECT_TRUE(journal::ForgetSheets(file, {}, false, count));
        EXPECT_TRUE(journal::ForgetSheets(file, {}, true, count));
    }
    EXPECT_EQ(Contents(file), before);
}

INSTANTIATE_TEST_SUITE_P(
    Schemas, JournalFromOutside,
    ::testing::Values(
        HostileSchema{"viewForTheSheets",
                      "ALTER TABLE graded_sheets RENAME TO kept; CREATE VIEW graded_sheets AS SELECT * FROM kept", false},
        // Endless: its sort would fill the temporary disk.
        HostileSchema{"endlessViewForTheRows",
                      "ALTER TABLE graded_rows RENAME TO kept; CREATE VIEW graded_rows AS WITH RECURSIVE n(i) AS "
                      "(SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT k.* FROM n, kept k ORDER BY n.i, k.row",
                      false},
        HostileSchema{"viewBeside", "CREATE VIEW v AS SELECT 1", false},
        HostileSchema{"triggerOnDelete",
                      "CREATE TRIGGER t AFTER DELETE ON graded_sheets BEGIN DELETE FROM graded_sheets; END",
                      false},
        HostileSchema{"missingColumn", "ALTER TABLE graded_rows DROP COLUMN verdict", false},
        HostileSchema{"computedColumn",
                      "ALTER TABLE graded_sheets RENAME TO kept; CREATE TABLE graded_sheets (id INTEGER PRIMARY KEY, "
                      "run, account, level, sheet, shown_at, graded_at, right_count, wrong_count AS (20 - right_count));"
                      "INSERT INTO graded_sheets SELECT id, run, account, level, sheet, shown_at, graded_at, right_count "
                      "FROM kept",
                      false},
        HostileSchema{"noVersion", "PRAGMA user_version = 0", false},
        HostileSchema{"negativeVersion", "PRAGMA user_version = -3", false},
        HostileSchema{"indexAndStatistics", "CREATE INDEX by_account ON graded_sheets (account); ANALYZE", true},
        HostileSchema{"laterVersionsTablesAndColumns",
                      "CREATE TABLE devices (name TEXT); ALTER TABLE graded_rows ADD COLUMN hint TEXT;"
                      "PRAGMA user_version = 3",
                      true}),
    [](const auto& info) { return std::string(info.param.name); });

// A trigger of the file's own never runs: --forget refuses the file before it deletes anything.
TEST_F(Journal, ForgetNeverRunsTheFilesOwnTriggers)
{
    for (int sheet = 1; sheet <= 4; ++sheet)
        Write(sheet, Level::Easy, 3, "2025-03-01T10:00:00.000+08:00");
    Sql(file, "CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('mine');"
              "CREATE TRIGGER t AFTER DELETE ON graded_sheets BEGIN DELETE FROM graded_sheets; DELETE FROM notes; END");
    std::int64_t count = -1;
    EXPECT_TRUE(journal::ForgetSheets(file, Where(nullptr, {}, nullptr, "2025-03-01"), true, count));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Sql(file, "SELECT count(*) FROM graded_sheets"), "4\n");
    EXPECT_EQ(Sql(file, "SELECT count(*) FROM notes"), "1\n");
}

TEST_F(Journal, AnswerOfAnyLengthIsRead)
{
    auto sheet = SampleSheet(1, Level::Easy, 3, "2025-03-01T10:00:00.000+08:00");
    sheet.rows[0].typedFirst = std::string(3 << 20, '7'); // a long paste: the answer box takes it
    Write(sheet);
    const auto reader = ReaderOf(file);
    ASSERT_TRUE(reader);
    journal::Failure failure;
    std::vector<journal::StoredRow> rows;
    ASSERT_FALSE(failure = reader->Rows(1, rows)) << failure.message;
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_EQ(rows[0].typedFirst.size(), std::size_t{3} << 20);
}

// A journal copied as one file once the program has ended holds every sheet: the end of the run, or
// the next run after a kill, puts the -wal file's sheets into it.
TEST_F(Journal, CopyOfTheFileAloneHoldsEverySheetOnceTheWriterHasEnded)
{
    const fs::path copies = fs::path(folder.path().toStdString()) / "copies";
    fs::create_directories(copies);
    Write(1, Level::Easy, 3, "2025-03-01T10:00:00.000+08:00");
    fs::copy_file(file, copies / "ended.sqlite3");
    EXPECT_EQ(SheetsOf(copies / "ended.sqlite3").size(), 1u);

    // killed after its sheet: nothing closes the journal
    ASSERT_TRUE(WriteSheetsAndEndAtOnce(file, Level::Easy, 2, 2, 3, "2025-03-01T11:00:00.000+08:00"));
    JournalWriter next(file);
    ASSERT_FALSE(next.Open());
    fs::copy_file(file, copies / "after-kill.sqlite3");
    EXPECT_EQ(SheetsOf(copies / "after-kill.sqlite3").size(), 2u);
}

// Reading never writes: the journal and its -wal file keep their bytes and times, and nothing is made
// or taken away beside them, whoever owns them and whatever this user may write. Run as root, the
// reader runs as the user nobody, for whom the modes hold.
constexpr uid_t kNobody = 65534;

struct Place {
    const char* name;
    bool killed;       // the last two of three sheets are in the -wal file, beside its -shm file
    bool withoutShm;   // ... and the -shm file is gone
    bool readersOwn;   // the folder and files are the reader's own, else root's
    int folderMode;
    int fileMode;      // of the journal
    int walMode;       // of its -wal and -shm files
    int sheets;        // what the reader reads; -1: it cannot read the journal at all
};

class ReadingFromOutside : public ::testing::TestWithParam<Place> {
protected:
    QTemporaryDir root{QStringLiteral("/tmp/journal-outside-XXXXXX")};
    fs::path folder = fs::path(root.path().toStdString()) / "journal";
    fs::path file = folder / "journal.sqlite3";
    fs::path temporary = fs::path(root.path().toStdString()) / "tmp"; // the reader's TMPDIR

    static bool AsRoot() { return ::geteuid() == 0; }

    void Own(const fs::path& path, bool readers)
    {
        if (AsRoot()) {
            ASSERT_EQ(::chown(path.c_str(), readers ? kNobody : 0, readers ? kNobody : 0), 0);
        }
    }

    // Every name in the folder with the bytes and modification time of all but the -shm file, which
    // a reader may use as SQLite does.
    std::vector<std::string> Snapshot() const
    {
        std::vector<std::string> entries;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            struct stat info {};
            ::stat(entry.path().c_str(), &info);
            entries.push_back(name.ends_with("-shm") ? name
                                                     : name + " " + std::to_string(info.st_mtim.tv_sec) + "." +
                                                           std::to_string(info.st_mtim.tv_nsec) + " " +
                                                           Contents(entry.path()).toHex().toStdString());
        }
        std::sort(entries.begin(), entries.end());
        return entries;
    }

    // The sheets a reader reads in a process of its own; -1 when it cannot read the journal.
    int SheetsRead()
    {
        const pid_t child = ::fork();
        if (child == 0) {
            if (AsRoot() && (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                             ::setresuid(kNobody, kNobody, kNobody) != 0))
                ::_exit(101);
            ::setenv("TMPDIR", temporary.c_str(), 1);
            std::unique_ptr<JournalReader> reader;
            std::vector<journal::StoredSheet> sheets;
            const bool read = !JournalReader::Open(file, reader) && !reader->Sheets({}, sheets);
            reader.reset(); // closed as the program closes it
            ::_exit(read ? static_cast<int>(sheets.size()) : 100);
        }
        int status = 0;
        if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
            return -2;
        return WEXITSTATUS(status) == 100 ? -1 : WEXITSTATUS(status);
    }
};

TEST_P(ReadingFromOutside, ReadsEverySheetAndLeavesEverythingAsItWas)
{
    const Place& place = GetParam();
    if (!AsRoot() && !place.readersOwn)
        FAIL() << "making files of another user needs root: run the tests as root, as ./test does in CI";
    fs::permissions(root.path().toStdString(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::replace);
    fs::create_directories(folder);
    fs::create_directories(temporary);
    Own(temporary, true);
    fs::permissions(temporary, fs::perms::owner_all, fs::perm_options::replace);
    {
        JournalWriter writer(file);
        const int closed = place.killed ? 1 : 3;
        for (int sheet = 1; sheet <= closed; ++sheet)
            ASSERT_FALSE(writer.Write(SampleSheet(sheet, Level::Easy, 3, "2025-03-01T10:00:00.000+08:00")));
    }
    if (place.killed) {
        ASSERT_TRUE(WriteSheetsAndEndAtOnce(file, Level::Easy, 2, 3, 3, "2025-03-01T11:00:00.000+08:00"));
        ASSERT_TRUE(fs::exists(file.string() + "-wal"));
        if (place.withoutShm)
            fs::remove(file.string() + "-shm");
    }
    for (const auto& entry : fs::directory_iterator(folder)) {
        Own(entry.path(), place.readersOwn);
        fs::permissions(entry.path(), static_cast<fs::perms>(entry.path() == file ? place.fileMode : place.walMode),
                        fs::perm_options::replace);
    }
    Own(folder, place.readersOwn);
    fs::permissions(folder, static_cast<fs::perms>(place.folderMode), fs::perm_options::replace);
    const auto before = Snapshot();

    EXPECT_EQ(SheetsRead(), place.sheets);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(fs::is_empty(temporary)) << "the private copy is left behind";
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace); // for QTemporaryDir's removal
}

INSTANTIATE_TEST_SUITE_P(
    Places, ReadingFromOutside,
    ::testing::Values(Place{"ownJournalAfterAKill", true, false, true, 0700, 0600, 0600, 3},
                      Place{"ownReadOnlyFile", false, false, true, 0700, 0400, 0400, 3},
                      Place{"ownReadOnlyFolderAfterAKill", true, false, true, 0500, 0600, 0600, 3},
                      Place{"anotherUsersJournal", false, false, false, 0755, 0644, 0644, 3},
                      Place{"anotherUsersJournalInUse", true, false, false, 0755, 0644, 0644, 3},
                      Place{"readOnlyFolderWithWalButNoShm", true, true, false, 0555, 0444, 0444, 3},
                      Place{"walOnlyItsOwnerMayRead", true, false, false, 0755, 0644, 0600, -1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
