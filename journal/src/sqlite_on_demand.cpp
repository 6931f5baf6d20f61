// The SQLite functions the journal calls, loading libsqlite3 when the first of them is called: the
// program opens its journal on a thread of its own once the first sheet is shown, so its start never
// waits for the library (ondemand/library.h). Each forwarder calls the library's function of its own
// name; without the library, opening fails with SQLITE_CANTOPEN and the messages say why, and no
// other function is reached, since they all need a database that was opened.
#include "ondemand/library.h"

#include <sqlite3.h>

#include <string>

namespace {

ondemand::Library& sqlite()
{
    static ondemand::Library library("libsqlite3.so.0");
    return library;
}

const char* unavailable()
{
    static const std::string message = "SQLite 无法加载：" + sqlite().error();
    return message.c_str();
}

// The library's own function for the forwarder Self, which has the same name.
template <auto Self>
auto library(const char* name)
{
    return ondemand::resolve<Self>(sqlite(), name);
}

} // namespace

extern "C" {

int sqlite3_open_v2(const char* filename, sqlite3** database, int flags, const char* vfs)
{
    if (const auto function = library<&sqlite3_open_v2>(__func__))
        return function(filename, database, flags, vfs);
    *database = nullptr;
    return SQLITE_CANTOPEN;
}

int sqlite3_close_v2(sqlite3* database)
{
    const auto function = library<&sqlite3_close_v2>(__func__);
    return function ? function(database) : SQLITE_OK; // nothing can have been opened
}

const char* sqlite3_errmsg(sqlite3* database)
{
    const auto function = library<&sqlite3_errmsg>(__func__);
    return function ? function(database) : unavailable();
}

const char* sqlite3_errstr(int code)
{
    const auto function = library<&sqlite3_errstr>(__func__);
    return function ? function(code) : unavailable();
}

int sqlite3_extended_result_codes(sqlite3* database, int on)
{
    const auto function = library<&sqlite3_extended_result_codes>(__func__);
    return function ? function(database, on) : SQLITE_MISUSE;
}

int sqlite3_busy_timeout(sqlite3* database, int milliseconds)
{
    const auto function = library<&sqlite3_busy_timeout>(__func__);
    return function ? function(database, milliseconds) : SQLITE_MISUSE;
}

int sqlite3_exec(sqlite3* database, const char* sql, int (*callback)(void*, int, char**, char**), void* argument,
                 char** error)
{
    const auto function = library<&sqlite3_exec>(__func__);
    return function ? function(database, sql, callback, argument, error) : SQLITE_MISUSE;
}

int sqlite3_prepare_v3(sqlite3* database, const char* sql, int bytes, unsigned int flags, sqlite3_stmt** statement,
                       const char** tail)
{
    const auto function = library<&sqlite3_prepare_v3>(__func__);
    return function ? function(database, sql, bytes, flags, statement, tail) : SQLITE_MISUSE;
}

int sqlite3_finalize(sqlite3_stmt* statement)
{
    const auto function = library<&sqlite3_finalize>(__func__);
    return function ? function(statement) : SQLITE_OK;
}

int sqlite3_step(sqlite3_stmt* statement)
{
    const auto function = library<&sqlite3_step>(__func__);
    return function ? function(statement) : SQLITE_MISUSE;
}

int sqlite3_reset(sqlite3_stmt* statement)
{
    const auto function = library<&sqlite3_reset>(__func__);
    return function ? function(statement) : SQLITE_MISUSE;
}

int sqlite3_clear_bindings(sqlite3_stmt* statement)
{
    const auto function = library<&sqlite3_clear_bindings>(__func__);
    return function ? function(statement) : SQLITE_MISUSE;
}

int sqlite3_bind_int(sqlite3_stmt* statement, int index, int value)
{
    const auto function = library<&sqlite3_bind_int>(__func__);
    return function ? function(statement, index, value) : SQLITE_MISUSE;
}

int sqlite3_bind_int64(sqlite3_stmt* statement, int index, sqlite3_int64 value)
{
    const auto function = library<&sqlite3_bind_int64>(__func__);
    return function ? function(statement, index, value) : SQLITE_MISUSE;
}

int sqlite3_bind_text(sqlite3_stmt* statement, int index, const char* text, int bytes, void (*destructor)(void*))
{
    const auto function = library<&sqlite3_bind_text>(__func__);
    return function ? function(statement, index, text, bytes, destructor) : SQLITE_MISUSE;
}

int sqlite3_column_int(sqlite3_stmt* statement, int column)
{
    const auto function = library<&sqlite3_column_int>(__func__);
    return function ? function(statement, column) : 0;
}

sqlite3_int64 sqlite3_column_int64(sqlite3_stmt* statement, int column)
{
    const auto function = library<&sqlite3_column_int64>(__func__);
    return function ? function(statement, column) : 0;
}

const unsigned char* sqlite3_column_text(sqlite3_stmt* statement, int column)
{
    const auto function = library<&sqlite3_column_text>(__func__);
    return function ? function(statement, column) : nullptr;
}

int sqlite3_column_bytes(sqlite3_stmt* statement, int column)
{
    const auto function = library<&sqlite3_column_bytes>(__func__);
    return function ? function(statement, column) : 0;
}

sqlite3_int64 sqlite3_last_insert_rowid(sqlite3* database)
{
    const auto function = library<&sqlite3_last_insert_rowid>(__func__);
    return function ? function(database) : 0;
}

int sqlite3_get_autocommit(sqlite3* database)
{
    const auto function = library<&sqlite3_get_autocommit>(__func__);
    return function ? function(database) : 1;
}

} // extern "C"
