#include "journal/reader.h"

#include "database.h"
#include "untrusted_open.h"

namespace journal {
namespace {

std::string SelectedSheets()
{
    return std::string("SELECT id FROM graded_sheets s WHERE") + db::kFilterCondition;
}

// Runs sql (with the filter's parameters) to its end; for a count, its first column.
Failure Run(sqlite3* database, const std::string& sql, const Filter& filter, std::int64_t* value)
{
    db::Statement statement;
    if (Failure failure = db::Prepare(database, sql, statement))
        return failure;
    sqlite3_stmt* s = statement.get();
    db::BindFilter(s, filter);
    int code;
    while ((code = sqlite3_step(s)) == SQLITE_ROW) {
        if (value)
            *value = sqlite3_column_int64(s, 0);
    }
    return code == SQLITE_DONE ? Failure{} : db::FailureOf(database, code);
}

// Opens file to count in it, or to delete from it. For deleting it is hardened and checked like a
// journal that is only read: a file with triggers of its own is refused before anything is deleted,
// and nothing of the file's own runs.
Failure OpenJournal(const std::filesystem::path& file, bool remove, db::SchemaState& state, db::Database& database)
{
    if (!remove)
        return db::OpenForReading(file, state, database);
    Failure failure = db::Open(file, SQLITE_OPEN_READWRITE, database);
    if (!failure) {
        sqlite3_busy_timeout(database.get(), db::kReadBusyTimeoutMs);
        if ((failure = db::Harden(database.get())) || (failure = db::CheckJournal(database.get(), state)))
            database.reset();
    }
    return failure;
}

// Whether the journal has the class's outbox (a journal of version 2 on).
Failure HasOutbox(sqlite3* database, bool& has)
{
    std::int64_t tables = 0;
    const Failure failure =
        Run(database, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'class_outbox'", {}, &tables);
    has = tables > 0;
    return failure;
}

// How many of the selected sheets are on the class server already.
Failure CountSent(sqlite3* database, const Filter& filter, bool hasOutbox, std::int64_t& sent)
{
    sent = 0;
    if (!hasOutbox)
        return {};
    return Run(database,
               "SELECT count(*) FROM class_outbox WHERE state = 'sent' AND sheet_id IN (" + SelectedSheets() + ")",
               filter, &sent);
}

// Deletes the selected sheets, their rows and what of them waits for the class in one transaction;
// the count is that of the sheets the deletion took away, sent that of those the class had.
Failure Delete(sqlite3* handle, const Filter& filter, std::int64_t& count, std::int64_t& sent)
{
    const std::string selected = SelectedSheets();
    // secure_delete overwrites the deleted records in the file, and the checkpoint afterwards copies
    // that into the file and empties the -wal file, where the old pages would otherwise stay a while.
    Failure failure;
    if ((failure = db::Execute(handle, "PRAGMA secure_delete = ON; BEGIN IMMEDIATE")))
        return failure;
    bool hasOutbox = false;
    if (!(failure = HasOutbox(handle, hasOutbox)) && !(failure = CountSent(handle, filter, hasOutbox, sent)) &&
        !(hasOutbox &&
          (failure = Run(handle, "DELETE FROM class_outbox WHERE sheet_id IN (" + selected + ")", filter, nullptr))) &&
        !(failure = Run(handle, "DELETE FROM graded_rows WHERE sheet_id IN (" + selected + ")", filter, nullptr)) &&
        !(failure = Run(handle, "DELETE FROM graded_sheets WHERE id IN (" + selected + ")", filter, nullptr))) {
        count = sqlite3_changes(handle);
        failure = db::Execute(handle, "COMMIT");
    }
    if (failure) {
        sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
        return failure;
    }
    // Another program reading the journal may keep the checkpoint from finishing; it is done later.
    sqlite3_exec(handle, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    return {};
}

} // namespace

Failure ForgetSheets(const std::filesystem::path& file, const Filter& filter, bool remove, std::int64_t& count,
                     std::int64_t* sent)
{
    count = 0;
    std::int64_t sentCount = 0;
    if (sent)
        *sent = 0;
    db::SchemaState state;
    db::Database database;
    Failure failure;
    if ((failure = db::CheckRegularFile(file)) || (failure = OpenJournal(file, remove, state, database)) ||
        (failure = db::CheckSchema(state, remove)) || state.version == 0)
        return failure;
    bool hasOutbox = false;
    if (remove)
        failure = Delete(database.get(), filter, count, sentCount);
    else if (!(failure = Run(database.get(), "SELECT count(*) FROM (" + SelectedSheets() + ")", filter, &count)) &&
             !(failure = HasOutbox(database.get(), hasOutbox)))
        failure = CountSent(database.get(), filter, hasOutbox, sentCount);
    if (failure)
        count = sentCount = 0;
    if (sent)
        *sent = sentCount;
    return failure;
}

} // namespace journal
