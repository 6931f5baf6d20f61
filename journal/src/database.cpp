#include "database.h"

#include "untrusted_open.h"

namespace journal::db {
namespace {

std::string Reason(int code)
{
    switch (code & 0xFF) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return "文件已损坏或不是练习记录，程序不会改动它";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return "文件正被别的程序锁住";
    case SQLITE_FULL:
        return "磁盘已满";
    case SQLITE_READONLY:
        return "文件不能写入";
    case SQLITE_CANTOPEN:
        return "无法打开文件";
    case SQLITE_IOERR:
        return "读写文件出错";
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return "没有权限";
    default:
        return "SQLite 出错";
    }
}

} // namespace

Failure FailureOf(sqlite3* database, int code)
{
    const int primary = code & 0xFF;
    Failure failure;
    failure.kind = primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT ? Failure::Kind::Damaged
                                                                         : Failure::Kind::Transient;
    failure.message = Reason(code) + "（" + (database ? sqlite3_errmsg(database) : sqlite3_errstr(code)) + "）";
    failure.code = code;
    return failure;
}

Database Open(const std::filesystem::path& file, int flags, Failure& failure)
{
    sqlite3* raw = nullptr;
    const int code = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
    Database database(raw);
    if (code != SQLITE_OK) {
        failure = FailureOf(raw, code);
        return nullptr;
    }
    sqlite3_extended_result_codes(raw, 1);
    return database;
}

Statement Prepare(sqlite3* database, std::string_view sql, Failure& failure)
{
    sqlite3_stmt* raw = nullptr;
    const int code = sqlite3_prepare_v3(database, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                        &raw, nullptr);
    if (code != SQLITE_OK) {
        failure = FailureOf(database, code);
        return nullptr;
    }
    return Statement(raw);
}

bool Execute(sqlite3* database, const char* sql, Failure& failure)
{
    const int code = sqlite3_exec(database, sql, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) {
        failure = FailureOf(database, code);
        return false;
    }
    return true;
}

Failure CheckRegularFile(const std::filesystem::path& file)
{
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return {Failure::Kind::Transient, "文件不存在"};
    if (status.type() != std::filesystem::file_type::regular)
        return {Failure::Kind::NotOurs, "它不是普通文件"};
    return {};
}

Database OpenForReading(const std::filesystem::path& file, SchemaState& state, Failure& failure)
{
    return OpenUntrusted(file, state, failure);
}

bool ReadSchemaState(sqlite3* database, SchemaState& state, Failure& failure)
{
    // One statement, so both come from the same moment: another instance may be creating the schema.
    Statement statement =
        Prepare(database, "SELECT (SELECT user_version FROM pragma_user_version), (SELECT count(*) FROM sqlite_schema)",
                failure);
    if (!statement)
        return false;
    const int code = sqlite3_step(statement.get());
    if (code != SQLITE_ROW) {
        failure = FailureOf(database, code);
        return false;
    }
    state.version = sqlite3_column_int(statement.get(), 0);
    state.empty = sqlite3_column_int(statement.get(), 1) == 0;
    return true;
}

Failure CheckSchema(const SchemaState& state, bool forWriting)
{
    Failure failure;
    if (state.version == 0 && !state.empty) {
        failure = {Failure::Kind::NotOurs, "这个 SQLite 文件不是口算的练习记录，程序不会改动它"};
    } else if (state.version > kSchemaVersion && forWriting) {
        failure = {Failure::Kind::Newer, "它由较新版本的口算写成（格式 " + std::to_string(state.version) +
                                             "，这个版本只认识到格式 " + std::to_string(kSchemaVersion) +
                                             "），这个版本不会写入它"};
    }
    return failure;
}

void BindFilter(sqlite3_stmt* statement, const Filter& filter)
{
    sqlite3_clear_bindings(statement);
    if (filter.account)
        BindText(statement, 1, *filter.account);
    if (filter.level)
        BindText(statement, 2, LevelName(*filter.level));
    if (filter.since)
        BindText(statement, 3, *filter.since);
    if (filter.until)
        BindText(statement, 4, *filter.until);
}

} // namespace journal::db
