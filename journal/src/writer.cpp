#include "journal/writer.h"

#include "database.h"
#include "files/folders.h"

#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace journal {
namespace {

// How long a write waits for another program that holds the journal (another instance writing its
// sheet, kousuan-report deleting records) before the sheet goes unrecorded. Either holds it for a
// few milliseconds at most.
constexpr int kBusyTimeoutMs = 200;
constexpr int kWalRetryMs = 5;

constexpr char kInsertSheet[] =
    "INSERT INTO graded_sheets (run, account, level, sheet, shown_at, graded_at, right_count, wrong_count) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";
constexpr char kInsertRow[] =
    "INSERT INTO graded_rows (sheet_id, row, question, kind, form, answer_first, answer_second, typed_first, "
    "typed_second, second_shown, verdict) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)";
constexpr char kInsertOutbox[] =
    "INSERT INTO class_outbox (sheet_id, run_id, state, changed_at) VALUES (?1, ?2, 'waiting', ?3)";

// A new journal has no outbox: a family that never joins a class keeps a journal that builds from
// before the class can write.
constexpr int kNewVersion = 1;

// Why a file that is there may not be written: a FIFO or a device would make the first 提交 wait for
// ever, and another user's file is never changed (root with a user's HOME would otherwise write it).
Failure ExistingFileProblem(const struct stat& info)
{
    if (!S_ISREG(info.st_mode))
        return {Failure::Kind::NotOurs, "它不是普通文件，程序不会改动它"};
    if (info.st_uid != ::geteuid())
        return {Failure::Kind::NotOurs,
                "它属于用户 " + kousuan::files::userName(info.st_uid) + "：程序不使用也不改动其他用户的文件"};
    return {};
}

Failure CannotOpen()
{
    return {Failure::Kind::Transient, std::string("无法打开文件（") + std::strerror(errno) + "）"};
}

// Makes the file with mode 0600 when it is missing, so that SQLite, which gives a new database
// 0644 and its -wal and -shm files the database's mode, never makes a file others can read.
Failure MakeFile(const std::filesystem::path& file)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    if (errno != EEXIST)
        return {Failure::Kind::Transient, std::string("无法创建文件（") + std::strerror(errno) + "）"};
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0)
        return CannotOpen();
    return ExistingFileProblem(info);
}

} // namespace

Failure JournalPlaceProblem(const std::filesystem::path& file)
{
    const std::filesystem::path folder = file.parent_path();
    switch (kousuan::files::folderState(folder)) {
    case kousuan::files::FolderState::Missing:
        return {};
    case kousuan::files::FolderState::Unsafe:
        return {Failure::Kind::NotOurs, kousuan::files::folderProblem(folder)};
    case kousuan::files::FolderState::Private:
        break;
    }
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0)
        return errno == ENOENT ? Failure{} : CannotOpen();
    return ExistingFileProblem(info);
}

std::filesystem::path DefaultJournalFile()
{
    const std::filesystem::path folder = kousuan::files::dataFolder();
    return folder.empty() ? folder : folder / "journal.sqlite3";
}

struct JournalWriter::Connection {
    db::Database database;
    db::Statement begin, commit, rollback, insertSheet, insertRow;
    db::Statement insertOutbox; // prepared at the first sheet for a class

    // Sets the journal up on an open database: creates the schema in a file that has none, checks
    // the one that is there, and prepares the statements of a write.
    Failure SetUp()
    {
        sqlite3* handle = database.get();
        sqlite3_busy_timeout(handle, kBusyTimeoutMs);
        db::SchemaState state;
        Failure failure;
        if ((failure = db::ReadSchemaState(handle, state)) || (failure = db::CheckSchema(state, true)))
            return failure;
        // A file that is there is looked at whole before anything is written into it, the switch to
        // WAL included: another program's database or a damaged journal stays exactly as it was.
        const bool isNew = state.version == 0 && state.empty;
        if (!isNew && ((failure = db::CheckOwnSchema(handle)) || (failure = db::QuickCheck(handle))))
            return failure;
        if (state.version == 0 && (failure = CreateSchema()))
            return failure;
        // NORMAL: in WAL mode a commit survives the program being killed; only a power cut can take
        // the last few sheets back, and the file stays whole even then.
        if ((failure = SwitchToWal()) || (failure = db::Execute(handle, "PRAGMA synchronous = NORMAL")))
            return failure;
        // What would make a commit wait for the disk is done here, before any sheet is graded: the
        // -wal file left by a run that was killed is copied into the journal now, never by a commit
        // (the closing of the journal at the end of the run does it too), and the first frame of a
        // new -wal file, which SQLite forces to the disk, is written now with a change of nothing.
        if ((failure = db::Execute(handle, "PRAGMA wal_autocheckpoint = 0; PRAGMA wal_checkpoint(PASSIVE)")) ||
            (failure = RewriteVersion()))
            return failure;
        return PrepareWrites();
    }

    Failure PrepareWrites()
    {
        const std::pair<const char*, db::Statement*> statements[] = {
            {"BEGIN IMMEDIATE", &begin}, {"COMMIT", &commit},          {"ROLLBACK", &rollback},
            {kInsertSheet, &insertSheet}, {kInsertRow, &insertRow}};
        for (const auto& [sql, statement] : statements) {
            if (Failure failure = db::Prepare(database.get(), sql, *statement))
                return failure;
        }
        return {};
    }

    // Runs change in a write transaction on the schema as it is inside it, checked: another instance
    // may be changing the schema at the same moment. Nothing stays of a change that fails.
    Failure UnderCheckedSchema(const std::function<Failure(const db::SchemaState&)>& change)
    {
        sqlite3* handle = database.get();
        Failure failure = db::Execute(handle, "BEGIN IMMEDIATE");
        if (failure)
            return failure;
        db::SchemaState state;
        if (!(failure = db::ReadSchemaState(handle, state)) && !(failure = db::CheckSchema(state, true)) &&
            !(failure = change(state)) && !(failure = db::Execute(handle, "COMMIT")))
            return {};
        sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
        return failure;
    }

    // Only the first of several instances creates the schema.
    Failure CreateSchema()
    {
        sqlite3* handle = database.get();
        return UnderCheckedSchema([handle](const db::SchemaState& state) {
            if (state.version != 0)
                return db::CheckOwnSchema(handle); // made meanwhile, by whoever it was
            if (Failure failure = db::Execute(handle, db::kCreateSchema))
                return failure;
            return db::SetVersion(handle, kNewVersion);
        });
    }

    // WAL: a reader never waits for a writer, and a commit is one append to the -wal file. A journal
    // is switched once, when it is new; the switch needs the file to itself and does not wait for a
    // lock as other statements do, so it is tried again while another instance holds the file.
    Failure SwitchToWal()
    {
        for (int attempt = 0;; ++attempt) {
            db::Statement mode;
            if (Failure failure = db::Prepare(database.get(), "PRAGMA journal_mode = WAL", mode))
                return failure;
            const int code = sqlite3_step(mode.get());
            if (code == SQLITE_ROW)
                return {}; // WAL, or the mode the file must keep (a file system without shared memory)
            if ((code & 0xFF) != SQLITE_BUSY || attempt * kWalRetryMs >= kBusyTimeoutMs)
                return db::FailureOf(database.get(), code);
            std::this_thread::sleep_for(std::chrono::milliseconds(kWalRetryMs));
        }
    }

    // The change of nothing: the version as it is, read in the transaction that writes it, since
    // another instance may be adding the outbox meanwhile.
    Failure RewriteVersion()
    {
        sqlite3* handle = database.get();
        return UnderCheckedSchema([handle](const db::SchemaState& state) { return db::SetVersion(handle, state.version); });
    }

    // Inside the write transaction of the first sheet for a class: makes the outbox in a journal that
    // has none yet, unless another instance made it meanwhile, and prepares its insert.
    Failure PrepareOutbox()
    {
        sqlite3* handle = database.get();
        db::SchemaState state;
        Failure failure;
        if ((failure = db::ReadSchemaState(handle, state)) || (failure = db::CheckSchema(state, true)))
            return failure;
        if (state.version >= db::kOutboxVersion)
            failure = db::CheckOwnSchema(handle); // made meanwhile, by whoever it was
        else if (!(failure = db::Execute(handle, db::kCreateOutbox)))
            failure = db::SetVersion(handle, db::kOutboxVersion);
        if (!failure)
            failure = db::Prepare(handle, kInsertOutbox, insertOutbox);
        return failure;
    }

    Failure Step(sqlite3_stmt* statement)
    {
        const int code = sqlite3_step(statement);
        sqlite3_reset(statement);
        return code == SQLITE_DONE ? Failure{} : db::FailureOf(database.get(), code);
    }

    Failure WriteRows(const SheetRecord& sheet)
    {
        sqlite3_stmt* s = insertSheet.get();
        db::BindText(s, 1, sheet.run);
        db::BindText(s, 2, sheet.account);
        db::BindText(s, 3, StoredLevelName(sheet.level));
        sqlite3_bind_int(s, 4, sheet.sheet);
        db::BindText(s, 5, sheet.shownAt);
        db::BindText(s, 6, sheet.gradedAt);
        sqlite3_bind_int(s, 7, sheet.right);
        sqlite3_bind_int(s, 8, sheet.wrong);
        if (Failure failure = Step(s))
            return failure;
        const sqlite3_int64 id = sqlite3_last_insert_rowid(database.get());
        sqlite3_stmt* r = insertRow.get();
        for (const RowRecord& row : sheet.rows) {
            sqlite3_bind_int64(r, 1, id);
            sqlite3_bind_int(r, 2, row.row);
            db::BindText(r, 3, row.question);
            db::BindText(r, 4, KindName(row.operation));
            db::BindText(r, 5, engine::FormName(row.form));
            sqlite3_bind_int(r, 6, row.answer[0]);
            sqlite3_bind_int(r, 7, row.answer[1]);
            db::BindText(r, 8, row.typedFirst);
            db::BindText(r, 9, row.typedSecond);
            sqlite3_bind_int(r, 10, row.secondShown ? 1 : 0);
            db::BindText(r, 11, row.right ? "right" : "wrong");
            if (Failure failure = Step(r))
                return failure;
        }
        if (!sheet.forClass)
            return {};
        sqlite3_stmt* o = insertOutbox.get();
        sqlite3_bind_int64(o, 1, id);
        db::BindText(o, 2, sheet.runId);
        db::BindText(o, 3, sheet.gradedAt);
        return Step(o);
    }

    Failure Write(const SheetRecord& sheet)
    {
        Failure failure = Step(begin.get());
        if (failure)
            return failure;
        const bool makesOutbox = sheet.forClass && !insertOutbox;
        if (!(makesOutbox && (failure = PrepareOutbox())) && !(failure = WriteRows(sheet)) &&
            !(failure = Step(commit.get())))
            return failure;
        if (!sqlite3_get_autocommit(database.get())) {
            sqlite3_step(rollback.get());
            sqlite3_reset(rollback.get());
        }
        if (makesOutbox)
            insertOutbox.reset(); // the outbox went with the transaction: made again next time
        return failure;
    }
};

JournalWriter::JournalWriter(std::filesystem::path file)
{
    std::error_code ignored; // a file named relative to the current folder has that folder as its own
    m_file = file.empty() ? file : std::filesystem::absolute(file, ignored);
}

JournalWriter::~JournalWriter() = default;

Failure JournalWriter::Open()
{
    if (!m_refusal && m_file.empty())
        m_refusal = {Failure::Kind::NoPlace, "找不到本用户的主文件夹"};
    if (m_refusal)
        return m_refusal;
    if (m_connection)
        return {};
    std::string folderError;
    Failure failure;
    if (!kousuan::files::preparePrivateFolder(m_file.parent_path(), &folderError)) {
        failure = {Failure::Kind::Transient, folderError};
    } else if (!(failure = MakeFile(m_file))) {
        std::error_code ignored;
        const bool hadWal = std::filesystem::file_size(m_file.string() + "-wal", ignored) > 0 && !ignored;
        auto connection = std::make_unique<Connection>();
        if (!(failure = db::Open(m_file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, connection->database)) &&
            !(failure = connection->SetUp())) {
            m_connection = std::move(connection);
            return {};
        }
        // The last connection to close a file in WAL mode copies its -wal file into it: a file that is
        // refused keeps both as they are (a -wal file that this connection made, empty, goes as usual).
        if (connection->database && hadWal && failure.refusal())
            sqlite3_db_config(connection->database.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    if (failure.refusal())
        m_refusal = failure;
    return failure;
}

Failure JournalWriter::Write(const SheetRecord& sheet)
{
    if (Failure opened = Open())
        return opened;
    Failure failure = m_connection->Write(sheet);
    if (failure.refusal()) {
        m_refusal = failure;
        m_connection.reset();
    }
    return failure;
}

} // namespace journal
