// Journals from outside: a teacher merges copies from children's machines, and a child may have
// edited one, a disk may have damaged it, another program may own it. Every journal that is read or
// deleted from is opened as SQLite advises for database files of unknown origin, and reading one
// never writes it, nor its -wal file, nor makes or takes away anything beside them.
#pragma once

#include "database.h"

#include <filesystem>

namespace journal::db {

// Sets a connection up for a file from outside, before its first statement: the defensive mode, no
// trust in the functions its schema calls, views and triggers switched off, limits on what a
// statement and a schema may hold, every cell's size checked, no memory mapping. Call it before the
// schema is first read.
Failure Harden(sqlite3* database);

// SQLite's quick check of the whole file, then the schema: the schema state, and a failure unless
// the file is a journal this version reads. A journal's graded_sheets and graded_rows are ordinary
// tables with at least the columns this version reads; indexes, sqlite_stat tables and a later
// version's tables and columns may be there too, views and triggers never.
Failure CheckJournal(sqlite3* database, SchemaState& state);

// Opens a journal to read it: hardened and checked as above, on the file itself when SQLite can read
// it there without writing anything, else on a private copy of it and its -wal file in a temporary
// folder of this process, which is gone again before this returns.
Failure OpenUntrusted(const std::filesystem::path& file, SchemaState& state, Database& database);

} // namespace journal::db
