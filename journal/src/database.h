// What the writer, the reader and --forget share: SQLite handles that close themselves, the schema,
// and the words for what went wrong.
#pragma once

#include "journal/failure.h"
#include "journal/reader.h"

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace journal::db {

// The newest schema this build writes, kept in PRAGMA user_version: 1, the sheets and their rows, and
// 2, the same with the class's outbox (kCreateOutbox), made when the first sheet is graded for a
// class, so that a journal of a family that never joins one stays at 1. A later version may add
// tables and columns but keeps these, so a newer journal is still read; it is never written.
inline constexpr int kSchemaVersion = 2;
inline constexpr int kOutboxVersion = 2;

// How long kousuan-report waits for a program that is writing its sheet (a few milliseconds).
inline constexpr int kReadBusyTimeoutMs = 2000;

// Sheets and their rows; a sheet and its 20 rows are written in one transaction. Foreign keys are
// not enforced (SQLite leaves them off), so the reference only says where a row belongs: --forget
// deletes a sheet's rows itself. Journals of earlier builds say ON DELETE CASCADE after it, which
// did nothing for the same reason; they are read and written alike.
inline constexpr char kCreateSchema[] = R"sql(
CREATE TABLE graded_sheets (
    id INTEGER PRIMARY KEY,
    run TEXT NOT NULL,                -- when the program started (ISO 8601 with offset)
    account TEXT NOT NULL,            -- the account name that signed in
    level TEXT NOT NULL,              -- 简单, 中等 or 困难
    sheet INTEGER NOT NULL,           -- the sheet's number since the program started, from 1
    shown_at TEXT NOT NULL,
    graded_at TEXT NOT NULL,
    right_count INTEGER NOT NULL,
    wrong_count INTEGER NOT NULL
);
CREATE TABLE graded_rows (
    sheet_id INTEGER NOT NULL REFERENCES graded_sheets (id),
    row INTEGER NOT NULL,             -- 1..20
    question TEXT NOT NULL,           -- as shown
    kind TEXT NOT NULL,               -- add, subtract, multiply, divide, fraction-add, fraction-subtract
    form TEXT NOT NULL,               -- Single, QuotientRemainder or Fraction
    answer_first INTEGER NOT NULL,
    answer_second INTEGER NOT NULL,
    typed_first TEXT NOT NULL,        -- as typed
    typed_second TEXT NOT NULL,
    second_shown INTEGER NOT NULL,    -- 1 when the second box was shown and graded
    verdict TEXT NOT NULL,            -- right or wrong
    PRIMARY KEY (sheet_id, row)
) WITHOUT ROWID;
)sql";

// What waits for the class server: a row for each sheet graded while the account was joined to a
// class, made in the sheet's own transaction. The run's random id is the sheet's key on the server
// with its number in the run.
inline constexpr char kCreateOutbox[] = R"sql(
CREATE TABLE class_outbox (
    sheet_id INTEGER PRIMARY KEY REFERENCES graded_sheets (id),
    run_id TEXT NOT NULL,             -- the run's random id (a UUID)
    state TEXT NOT NULL CHECK (state IN ('waiting', 'sent', 'aside')),
    reason TEXT NOT NULL DEFAULT '',  -- why the server refused a sheet that was set aside
    changed_at TEXT                   -- when the state was last set (ISO 8601 with offset)
);
)sql";

// The schema version and whether the file holds any table at all.
struct SchemaState {
    int version = 0;
    bool empty = true;
};
struct Closer {
    void operator()(sqlite3* database) const { sqlite3_close_v2(database); }
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, Closer>;
using Statement = std::unique_ptr<sqlite3_stmt, Closer>;

// The failure of the last call on database, whose result code was code.
Failure FailureOf(sqlite3* database, int code);

// Opens file with flags (SQLITE_OPEN_READONLY or SQLITE_OPEN_READWRITE; never created here).
Failure Open(const std::filesystem::path& file, int flags, Database& database);

// A failure unless file is a regular file (a link to one counts): reading a FIFO or a device would
// wait for ever.
Failure CheckRegularFile(const std::filesystem::path& file);

// Opens an existing journal to read it without changing it, as a file from outside
// (untrusted_open.h), with its schema state.
Failure OpenForReading(const std::filesystem::path& file, SchemaState& state, Database& database);

// Prepares one statement.
Failure Prepare(sqlite3* database, std::string_view sql, Statement& statement);

// Runs statements that return no rows.
Failure Execute(sqlite3* database, const char* sql);

Failure ReadSchemaState(sqlite3* database, SchemaState& state);

// The journal's version (user_version) set to version, as one change of the file.
Failure SetVersion(sqlite3* database, int version);

// A failure when state is no journal this build reads (forWriting: also one it may not write).
Failure CheckSchema(const SchemaState& state, bool forWriting);

// A failure (NotOurs) unless the file holds exactly the tables that a version of this program made,
// kCreateSchema or the earlier one with ON DELETE CASCADE, with kCreateOutbox when its user_version
// is 2 and without it when 1, and nothing beside them: a file is written only then. Spaces and
// comments in the stored statements do not count.
Failure CheckOwnSchema(sqlite3* database);

// SQLite's quick check of the whole file: a failure (Damaged) when its pages do not hold together.
Failure QuickCheck(sqlite3* database);

// The condition on graded_sheets s that a Filter sets, with its parameters ?1 to ?4. BindFilter binds
// them; one that is not bound is NULL and lets every sheet pass.
inline constexpr char kFilterCondition[] =
    " (?1 IS NULL OR s.account = ?1) AND (?2 IS NULL OR s.level = ?2)"
    " AND (?3 IS NULL OR substr(s.graded_at, 1, 10) >= ?3) AND (?4 IS NULL OR substr(s.graded_at, 1, 10) <= ?4)";
void BindFilter(sqlite3_stmt* statement, const Filter& filter);

inline void BindText(sqlite3_stmt* statement, int index, std::string_view text)
{
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

inline std::string ColumnText(sqlite3_stmt* statement, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))) : std::string();
}

} // namespace journal::db
