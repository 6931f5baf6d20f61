#include "journal/reader.h"

#include "database.h"
#include "untrusted_open.h"

namespace journal {
namespace {

std::string SelectedSheets()
{
    return std::string("SELECT id FROM graded_sheets s WHERE") + db::kFilterCondition;
}

bool Fail(std::string* error, const db::Failure& failure)
{
    if (error)
        *error = failure.message;
    return false;
}

// Runs sql (with the filter's parameters) to its end; for a count, its first column.
bool Run(sqlite3* database, const std::string& sql, const Filter& filter, std::int64_t* value, db::Failure& failure)
{
    db::Statement statement = db::Prepare(database, sql, failure);
    if (!statement)
        return false;
    sqlite3_stmt* s = statement.get();
    db::BindFilter(s, filter);
    int code;
    while ((code = sqlite3_step(s)) == SQLITE_ROW) {
        if (value)
            *value = sqlite3_column_int64(s, 0);
    }
    if (code == SQLITE_DONE)
        return true;
    failure = db::FailureOf(database, code);
    return false;
}

} // namespace

bool ForgetSheets(const std::filesystem::path& file, const Filter& filter, bool remove, std::int64_t& count,
                  std::string* error)
{
    count = 0;
    db::Failure failure = db::CheckRegularFile(file);
    if (failure)
        return Fail(error, failure);
    db::SchemaState state;
    db::Database database;
    if (remove) {
        // Hardened and checked like a journal that is only read: a file with triggers of its own is
        // refused before anything is deleted, and nothing of the file's own runs.
        database = db::Open(file, SQLITE_OPEN_READWRITE, failure);
        if (database) {
            sqlite3_busy_timeout(database.get(), db::kReadBusyTimeoutMs);
            if (!db::Harden(database.get(), failure) || !db::CheckJournal(database.get(), state, failure))
                database.reset();
        }
    } else {
        database = db::OpenForReading(file, state, failure);
    }
    if (!database || (failure = db::CheckSchema(state, remove)))
        return Fail(error, failure);
    sqlite3* handle = database.get();
    if (state.version == 0)
        return true;

    const std::string selected = SelectedSheets();
    const std::string counted = "SELECT count(*) FROM (" + selected + ")";
    if (!remove)
        return Run(handle, counted, filter, &count, failure) || Fail(error, failure);

    // secure_delete overwrites the deleted records in the file, and the checkpoint afterwards copies
    // that into the file and empties the -wal file, where the old pages would otherwise stay a while.
    // The count said is the count of sheets the deletion took away.
    const bool done = db::Execute(handle, "PRAGMA secure_delete = ON; BEGIN IMMEDIATE", failure) &&
                      Run(handle, "DELETE FROM graded_rows WHERE sheet_id IN (" + selected + ")",
                          filter, nullptr, failure) &&
                      Run(handle, "DELETE FROM graded_sheets WHERE id IN (" + selected + ")",
                          filter, nullptr, failure) &&
                      ((count = sqlite3_changes(handle)), db::Execute(handle, "COMMIT", failure));
    if (!done) {
        sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
        count = 0;
        return Fail(error, failure);
    }
    // Another program reading the journal may keep the checkpoint from finishing; it is done later.
    sqlite3_exec(handle, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    return true;
}

} // namespace journal
