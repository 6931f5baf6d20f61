#include "journal/writer.h"

#include "database.h"
#include "files/folders.h"

#include <cerrno>
#include <chrono>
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

// Why a file that is there may not be written: a FIFO or a device would make the first 提交 wait for
// ever, and another user's file is never changed (root with a user's HOME would otherwise write it).
std::string ExistingFileProblem(const struct stat& info)
{
    if (!S_ISREG(info.st_mode))
        return "它不是普通文件，程序不会改动它";
    if (info.st_uid != ::geteuid())
        return "它属于用户 " + kousuan::files::userName(info.st_uid) + "：程序不使用也不改动其他用户的文件";
    return {};
}

// Makes the file with mode 0600 when it is missing, so that SQLite, which gives a new database
// 0644 and its -wal and -shm files the database's mode, never makes a file others can read.
bool MakeFile(const std::filesystem::path& file, db::Failure& failure)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    if (errno != EEXIST) {
        failure = {db::Failure::Kind::Transient, std::string("无法创建文件（") + std::strerror(errno) + "）"};
        return false;
    }
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0) {
        failure = {db::Failure::Kind::Transient, std::string("无法打开文件（") + std::strerror(errno) + "）"};
        return false;
    }
    if (std::string why = ExistingFileProblem(info); !why.empty()) {
        failure = {db::Failure::Kind::NotOurs, std::move(why)};
        return false;
    }
    return true;
}

JournalWriter::Result Fail(const db::Failure& failure, std::string* error)
{
    if (error)
        *error = failure.message;
    return failure.kind == db::Failure::Kind::Transient ? JournalWriter::Result::Failed
                                                        : JournalWriter::Result::Refused;
}

} // namespace

std::string JournalPlaceProblem(const std::filesystem::path& file)
{
    const std::filesystem::path folder = file.parent_path();
    switch (kousuan::files::folderState(folder)) {
    case kousuan::files::FolderState::Missing:
        return {};
    case kousuan::files::FolderState::Unsafe:
        return kousuan::files::folderProblem(folder);
    case kousuan::files::FolderState::Private:
        break;
    }
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0)
        return errno == ENOENT ? std::string() : std::string("无法打开文件（") + std::strerror(errno) + "）";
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

    // Sets the journal up on an open database: creates the schema in a file that has none, checks
    // the one that is there, and prepares the statements of a write.
    bool SetUp(db::Failure& failure)
    {
        sqlite3* handle = database.get();
        sqlite3_busy_timeout(handle, kBusyTimeoutMs);
        db::SchemaState state;
        if (!db::ReadSchemaState(handle, state, failure))
            return false;
        if ((failure = db::CheckSchema(state, true)))
            return false;
        // A file that is there is looked at whole before anything is written into it, the switch to
        // WAL included: another program's database or a damaged journal stays exactly as it was.
        const bool isNew = state.version == 0 && state.empty;
        if (!isNew && ((failure = db::CheckOwnSchema(handle)) || (failure = db::QuickCheck(handle))))
            return false;
        if (state.version == 0 && !CreateSchema(failure))
            return false;
        // NORMAL: in WAL mode a commit survives the program being killed; only a power cut can take
        // the last few sheets back, and the file stays whole even then.
        if (!SwitchToWal(failure) || !db::Execute(handle, "PRAGMA synchronous = NORMAL", failure))
            return false;
        // What would make a commit wait for the disk is done here, before any sheet is graded: the
        // -wal file left by a run that was killed is copied into the journal now, never by a commit
        // (the closing of the journal at the end of the run does it too), and the first frame of a
        // new -wal file, which SQLite forces to the disk, is written now with a change of nothing.
        return db::Execute(handle, "PRAGMA wal_autocheckpoint = 0; PRAGMA wal_checkpoint(PASSIVE)", failure) &&
               db::Execute(handle, ("PRAGMA user_version = " + std::to_string(db::kSchemaVersion)).c_str(), failure) &&
               PrepareWrites(failure);
    }

    bool PrepareWrites(db::Failure& failure)
    {
        sqlite3* handle = database.get();
        return (begin = db::Prepare(handle, "BEGIN IMMEDIATE", failure)) &&
               (commit = db::Prepare(handle, "COMMIT", failure)) &&
               (rollback = db::Prepare(handle, "ROLLBACK", failure)) &&
               (insertSheet = db::Prepare(handle, kInsertSheet, failure)) &&
               (insertRow = db::Prepare(handle, kInsertRow, failure));
    }

    // Another instance may be making the schema at the same moment: the check is made again inside
    // the write transaction, and only the first one creates it.
    bool CreateSchema(db::Failure& failure)
    {
        sqlite3* handle = database.get();
        if (!db::Execute(handle, "BEGIN IMMEDIATE", failure))
            return false;
        db::SchemaState state;
        bool ok = db::ReadSchemaState(handle, state, failure) && !(failure = db::CheckSchema(state, true));
        if (ok && state.version == 0) {
            ok = db::Execute(handle, db::kCreateSchema, failure) &&
                 db::Execute(handle, ("PRAGMA user_version = " + std::to_string(db::kSchemaVersion)).c_str(),
                             failure);
        } else if (ok) {
            ok = !(failure = db::CheckOwnSchema(handle)); // made meanwhile, by whoever it was
        }
        if (ok && db::Execute(handle, "COMMIT", failure))
            return true;
        sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }

    // WAL: a reader never waits for a writer, and a commit is one append to the -wal file. A journal
    // is switched once, when it is new; the switch needs the file to itself and does not wait for a
    // lock as other statements do, so it is tried again while another instance holds the file.
    bool SwitchToWal(db::Failure& failure)
    {
        for (int attempt = 0;; ++attempt) {
            db::Statement mode = db::Prepare(database.get(), "PRAGMA journal_mode = WAL", failure);
            if (!mode)
                return false;
            const int code = sqlite3_step(mode.get());
            if (code == SQLITE_ROW)
                return true; // WAL, or the mode the file must keep (a file system without shared memory)
            if ((code & 0xFF) != SQLITE_BUSY || attempt * kWalRetryMs >= kBusyTimeoutMs) {
                failure = db::FailureOf(database.get(), code);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kWalRetryMs));
        }
    }

    bool Step(sqlite3_stmt* statement, db::Failure& failure)
    {
        const int code = sqlite3_step(statement);
        sqlite3_reset(statement);
        if (code == SQLITE_DONE)
            return true;
        failure = db::FailureOf(database.get(), code);
        return false;
    }

    bool WriteRows(const SheetRecord& sheet, db::Failure& failure)
    {
        sqlite3_stmt* s = insertSheet.get();
        db::BindText(s, 1, sheet.run);
        db::BindText(s, 2, sheet.account);
        db::BindText(s, 3, LevelName(sheet.level));
        sqlite3_bind_int(s, 4, sheet.sheet);
        db::BindText(s, 5, sheet.shownAt);
        db::BindText(s, 6, sheet.gradedAt);
        sqlite3_bind_int(s, 7, sheet.right);
        sqlite3_bind_int(s, 8, sheet.wrong);
        if (!Step(s, failure))
            return false;
        const sqlite3_int64 id = sqlite3_last_insert_rowid(database.get());
        sqlite3_stmt* r = insertRow.get();
        for (const RowRecord& row : sheet.rows) {
            sqlite3_bind_int64(r, 1, id);
            sqlite3_bind_int(r, 2, row.row);
            db::BindText(r, 3, row.question);
            db::BindText(r, 4, KindName(KindOf(row.form, row.question)));
            db::BindText(r, 5, FormName(row.form));
            sqlite3_bind_int(r, 6, row.answer[0]);
            sqlite3_bind_int(r, 7, row.answer[1]);
            db::BindText(r, 8, row.typedFirst);
            db::BindText(r, 9, row.typedSecond);
            sqlite3_bind_int(r, 10, row.secondShown ? 1 : 0);
            db::BindText(r, 11, row.right ? "right" : "wrong");
            if (!Step(r, failure))
                return false;
        }
        return true;
    }

    bool Write(const SheetRecord& sheet, db::Failure& failure)
    {
        if (!Step(begin.get(), failure))
            return false;
        if (WriteRows(sheet, failure) && Step(commit.get(), failure))
            return true;
        if (!sqlite3_get_autocommit(database.get())) {
            sqlite3_step(rollback.get());
            sqlite3_reset(rollback.get());
        }
        return false;
    }
};

JournalWriter::JournalWriter(std::filesystem::path file)
{
    std::error_code ignored; // a file named relative to the current folder has that folder as its own
    m_file = file.empty() ? file : std::filesystem::absolute(file, ignored);
}

JournalWriter::~JournalWriter() = default;

JournalWriter::Result JournalWriter::Open(std::string* error)
{
    if (m_refusal.empty() && m_file.empty())
        m_refusal = "找不到本用户的主文件夹";
    if (!m_refusal.empty()) {
        if (error)
            *error = m_refusal;
        return Result::Refused;
    }
    if (m_connection)
        return Result::Written;
    db::Failure failure;
    std::string folderError;
    if (!kousuan::files::preparePrivateFolder(m_file.parent_path(), &folderError)) {
        failure = {db::Failure::Kind::Transient, folderError};
    } else if (MakeFile(m_file, failure)) {
        std::error_code ignored;
        const bool hadWal = std::filesystem::file_size(m_file.string() + "-wal", ignored) > 0 && !ignored;
        auto connection = std::make_unique<Connection>();
        connection->database = db::Open(m_file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, failure);
        if (connection->database && connection->SetUp(failure)) {
            m_connection = std::move(connection);
            return Result::Written;
        }
        // The last connection to close a file in WAL mode copies its -wal file into it: a file that is
        // refused keeps both as they are (a -wal file that this connection made, empty, goes as usual).
        if (connection->database && hadWal && failure.kind != db::Failure::Kind::Transient)
            sqlite3_db_config(connection->database.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    const Result result = Fail(failure, error);
    if (result == Result::Refused)
        m_refusal = failure.message;
    return result;
}

JournalWriter::Result JournalWriter::Write(const SheetRecord& sheet, std::string* error)
{
    if (const Result opened = Open(error); opened != Result::Written)
        return opened;
    db::Failure failure;
    if (m_connection->Write(sheet, failure))
        return Result::Written;
    const Result result = Fail(failure, error);
    if (result == Result::Refused) {
        m_refusal = failure.message;
        m_connection.reset();
    }
    return result;
}

} // namespace journal
