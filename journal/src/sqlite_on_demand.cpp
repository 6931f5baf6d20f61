// The SQLite functions the journal calls, loading libsqlite3 when the first of them is called: the
// program opens its journal on a thread of its own once the first sheet is shown, so its start never
// waits for the library (ondemand/library.h). Each forwarder calls the library's function of its own
// name. Without the library, or with one that lacks any of them (an older or a broken build), opening
// fails with SQLITE_CANTOPEN and the messages say why, naming the function that is missing; no other
// function is reached, since they all need a database that was opened.
#include "ondemand/library.h"

#include <sqlite3.h>

#include <cstdarg>
#include <string>

namespace {

ondemand::Library& sqlite()
{
    static ondemand::Library library("libsqlite3.so.0");
    return library;
}

// Why the library cannot be used: empty when it has every function defined below (a new forwarder
// adds its name here).
const std::string& lacking()
{
    static const std::string why = sqlite().lacking({
        "sqlite3_open_v2", "sqlite3_close_v2", "sqlite3_errmsg", "sqlite3_errstr", "sqlite3_extended_result_codes",
        "sqlite3_busy_timeout", "sqlite3_busy_handler", "sqlite3_exec", "sqlite3_prepare_v3", "sqlite3_finalize",
        "sqlite3_step",
        "sqlite3_reset", "sqlite3_clear_bindings", "sqlite3_bind_int", "sqlite3_bind_int64", "sqlite3_bind_text",
        "sqlite3_column_int", "sqlite3_column_int64", "sqlite3_column_text", "sqlite3_column_bytes",
        "sqlite3_column_type",
        "sqlite3_last_insert_rowid", "sqlite3_get_autocommit", "sqlite3_db_config", "sqlite3_limit",
        "sqlite3_changes", "sqlite3_errcode", "sqlite3_backup_init", "sqlite3_backup_step", "sqlite3_backup_finish",
        "sqlite3_serialize", "sqlite3_free",
    });
    return why;
}

const char* unavailable()
{
    static const std::string message = "SQLite 无法加载：" + lacking();
    return message.c_str();
}

// The library's own function for the forwarder Self, which has the same name, called with args; or
// unavailable.
template <auto Self, typename Result, typename... Args>
auto forward(const char* name, Result unavailable, Args... args)
{
    return ondemand::call<Self>(sqlite(), name, unavailable, args...);
}

} // namespace

extern "C" {

int sqlite3_open_v2(const char* filename, sqlite3** database, int flags, const char* vfs)
{
    if (lacking().empty())
        return ondemand::resolve<&sqlite3_open_v2>(sqlite(), __func__)(filename, database, flags, vfs);
    *database = nullptr;
    return SQLITE_CANTOPEN;
}

int sqlite3_close_v2(sqlite3* database)
{
    return forward<&sqlite3_close_v2>(__func__, SQLITE_OK, database); // without it, nothing was opened
}

const char* sqlite3_errmsg(sqlite3* database)
{
    return lacking().empty() ? forward<&sqlite3_errmsg>(__func__, unavailable(), database) : unavailable();
}

const char* sqlite3_errstr(int code)
{
    return lacking().empty() ? forward<&sqlite3_errstr>(__func__, unavailable(), code) : unavailable();
}

int sqlite3_extended_result_codes(sqlite3* database, int on)
{
    return forward<&sqlite3_extended_result_codes>(__func__, SQLITE_MISUSE, database, on);
}

int sqlite3_busy_timeout(sqlite3* database, int milliseconds)
{
    return forward<&sqlite3_busy_timeout>(__func__, SQLITE_MISUSE, database, milliseconds);
}

int sqlite3_busy_handler(sqlite3* database, int (*handler)(void*, int), void* argument)
{
    return forward<&sqlite3_busy_handler>(__func__, SQLITE_MISUSE, database, handler, argument);
}

int sqlite3_exec(sqlite3* database, const char* sql, int (*callback)(void*, int, char**, char**), void* argument,
                 char** error)
{
    return forward<&sqlite3_exec>(__func__, SQLITE_MISUSE, database, sql, callback, argument, error);
}

int sqlite3_prepare_v3(sqlite3* database, const char* sql, int bytes, unsigned int flags, sqlite3_stmt** statement,
                       const char** tail)
{
    return forward<&sqlite3_prepare_v3>(__func__, SQLITE_MISUSE, database, sql, bytes, flags, statement, tail);
}

int sqlite3_finalize(sqlite3_stmt* statement)
{
    return forward<&sqlite3_finalize>(__func__, SQLITE_OK, statement);
}

int sqlite3_step(sqlite3_stmt* statement)
{
    return forward<&sqlite3_step>(__func__, SQLITE_MISUSE, statement);
}

int sqlite3_reset(sqlite3_stmt* statement)
{
    return forward<&sqlite3_reset>(__func__, SQLITE_MISUSE, statement);
}

int sqlite3_clear_bindings(sqlite3_stmt* statement)
{
    return forward<&sqlite3_clear_bindings>(__func__, SQLITE_MISUSE, statement);
}

int sqlite3_bind_int(sqlite3_stmt* statement, int index, int value)
{
    return forward<&sqlite3_bind_int>(__func__, SQLITE_MISUSE, statement, index, value);
}

int sqlite3_bind_int64(sqlite3_stmt* statement, int index, sqlite3_int64 value)
{
    return forward<&sqlite3_bind_int64>(__func__, SQLITE_MISUSE, statement, index, value);
}

int sqlite3_bind_text(sqlite3_stmt* statement, int index, const char* text, int bytes, void (*destructor)(void*))
{
    return forward<&sqlite3_bind_text>(__func__, SQLITE_MISUSE, statement, index, text, bytes, destructor);
}

int sqlite3_column_int(sqlite3_stmt* statement, int column)
{
    return forward<&sqlite3_column_int>(__func__, 0, statement, column);
}

sqlite3_int64 sqlite3_column_int64(sqlite3_stmt* statement, int column)
{
    return forward<&sqlite3_column_int64>(__func__, 0, statement, column);
}

const unsigned char* sqlite3_column_text(sqlite3_stmt* statement, int column)
{
    return forward<&sqlite3_column_text>(__func__, nullptr, statement, column);
}

int sqlite3_column_bytes(sqlite3_stmt* statement, int column)
{
    return forward<&sqlite3_column_bytes>(__func__, 0, statement, column);
}

int sqlite3_column_type(sqlite3_stmt* statement, int column)
{
    return forward<&sqlite3_column_type>(__func__, SQLITE_NULL, statement, column);
}

sqlite3_int64 sqlite3_last_insert_rowid(sqlite3* database)
{
    return forward<&sqlite3_last_insert_rowid>(__func__, 0, database);
}

int sqlite3_get_autocommit(sqlite3* database)
{
    return forward<&sqlite3_get_autocommit>(__func__, 1, database);
}

// Only the switches that take an int and an int* for the setting now in force are used.
int sqlite3_db_config(sqlite3* database, int option, ...)
{
    va_list arguments;
    va_start(arguments, option);
    const int value = va_arg(arguments, int);
    int* now = va_arg(arguments, int*);
    va_end(arguments);
    if (const auto function = ondemand::resolve<&sqlite3_db_config>(sqlite(), __func__))
        return function(database, option, value, now);
    return SQLITE_MISUSE;
}

int sqlite3_limit(sqlite3* database, int limit, int value)
{
    return forward<&sqlite3_limit>(__func__, -1, database, limit, value);
}

int sqlite3_changes(sqlite3* database)
{
    return forward<&sqlite3_changes>(__func__, 0, database);
}

int sqlite3_errcode(sqlite3* database)
{
    return forward<&sqlite3_errcode>(__func__, SQLITE_MISUSE, database);
}

sqlite3_backup* sqlite3_backup_init(sqlite3* to, const char* toName, sqlite3* from, const char* fromName)
{
    return forward<&sqlite3_backup_init>(__func__, nullptr, to, toName, from, fromName);
}

int sqlite3_backup_step(sqlite3_backup* backup, int pages)
{
    return forward<&sqlite3_backup_step>(__func__, SQLITE_MISUSE, backup, pages);
}

int sqlite3_backup_finish(sqlite3_backup* backup)
{
    return forward<&sqlite3_backup_finish>(__func__, SQLITE_OK, backup);
}

unsigned char* sqlite3_serialize(sqlite3* database, const char* name, sqlite3_int64* size, unsigned int flags)
{
    return forward<&sqlite3_serialize>(__func__, nullptr, database, name, size, flags);
}

void sqlite3_free(void* memory)
{
    if (const auto function = ondemand::resolve<&sqlite3_free>(sqlite(), __func__))
        function(memory); // without the library, nothing was allocated by it
}

} // extern "C"
