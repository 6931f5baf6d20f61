/*
 * Opens SQLite files, runs statements on them and decides whether a file is a journal that may be
 * read or written. A caller opens the file, reads version and emptiness with ReadSchemaState and
 * gives them to CheckSchema, which judges by these alone; before writing, CheckOwnSchema compares
 * the stored tables with those this program makes, and QuickCheck looks at the pages. Error codes
 * from SQLite become a Failure through FailureOf. Apart from the list of known schemas, built
 * once, no state is kept here between calls.
 */
#include "database.h"

#include "untrusted_open.h"

#include <algorithm>
#include <vector>

namespace journal::db {
namespace {

std::string Reason(int code)
{
    // An extended result code has its primary code in the low byte: SQLITE_BUSY_SNAPSHOT, 517, is
    // 5 here, which is SQLITE_BUSY.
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

constexpr char kNotOurs[] = "这个 SQLite 文件不是口算的练习记录，程序不会改动它";

bool IsSqlPunctuation(char c)
{
    return c == '(' || c == ')' || c == ',' || c == ';';
}

// A statement's text without comments and with one space where SQL needs one, none beside
// punctuation; quoted names and strings are kept as they are.
std::string CanonicalSql(std::string_view sql)
{
    std::string out;
    // A space is only noted when seen and written before the next character that needs it, so none
    // is left at the beginning or the end: "graded_sheets (id) " becomes "graded_sheets(id)".
    bool space = false;
    const auto put = [&](char c) {
        if (space && !out.empty() && !IsSqlPunctuation(out.back()) && !IsSqlPunctuation(c))
            out += ' ';
        space = false;
        out += c;
    };
    for (std::size_t i = 0; i < sql.size();) {
        const char c = sql[i];
        const char next = i + 1 < sql.size() ? sql[i + 1] : '\0';
        if (c == '-' && next == '-') {
            // Stops at the line's end, or at the end of the text when the comment is the last
            // line. A comment counts as a space, as in SQL, so the words on its two sides do not
            // grow together.
            i = std::min(sql.find('\n', i), sql.size());
            space = true;
        } else if (c == '/' && next == '*') {
            const std::size_t end = sql.find("*/", i + 2);
            i = end == std::string_view::npos ? sql.size() : end + 2;
            space = true;
        } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : c;
            // A quote that is never closed runs to the last character. A doubled quote inside a
            // string, as in 'it''s', is read as two quoted pieces side by side and comes out
            // unchanged.
            const std::size_t end = std::min(sql.find(close, i + 1), sql.size() - 1);
            put(c);
            out.append(sql.substr(i + 1, end - i));
            i = end + 1;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            space = true;
            ++i;
        } else {
            put(c);
            ++i;
        }
    }
    return out;
}

// The statements of a schema text, each in its canonical form, sorted.
std::vector<std::string> CanonicalStatements(std::string_view schema)
{
    const std::string text = CanonicalSql(schema);
    std::vector<std::string> statements;
    std::size_t start = 0;
    while (start < text.size()) {
        // The split does not look at quotes, so a schema text given here must have no semicolon
        // inside a quoted name or string. Empty pieces, such as the one between two semicolons,
        // are dropped.
        const std::size_t end = std::min(text.find(';', start), text.size());
        if (end > start)
            statements.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::sort(statements.begin(), statements.end());
    return statements;
}

// The schemas this program's versions made, with the version each has: today's tables, and the
// earlier ones with ON DELETE CASCADE after the rows' reference to their sheet, either of them alone
// (version 1) or with the outbox (version 2).
struct OwnSchema {
    int version;
    std::vector<std::string> statements;
};

const std::vector<OwnSchema>& OwnSchemas()
{
    // Built at the first call and then shared; the language makes this initialisation happen once
    // even when several threads call.
    static const std::vector<OwnSchema> schemas = [] {
        const std::string today = CanonicalSql(kCreateSchema);
        std::string earlier = today;
        constexpr std::string_view reference = "REFERENCES graded_sheets(id)"; // canonical: no space before "("
        // Put in without a space, because the canonical form has none after a closing parenthesis:
        // "REFERENCES graded_sheets(id)ON DELETE CASCADE,". With one, no earlier journal would
        // match.
        earlier.insert(earlier.find(reference) + reference.size(), "ON DELETE CASCADE");
        const std::string outbox = CanonicalSql(kCreateOutbox);
        std::vector<OwnSchema> own;
        for (const std::string& tables : {today, earlier}) {
            own.push_back({1, CanonicalStatements(tables)});
            // The outbox is added after the change above, so its own reference to graded_sheets is
            // the same in both forms.
            own.push_back({kOutboxVersion, CanonicalStatements(tables + ";" + outbox)});
        }
        return own;
    }();
    return schemas;
}

} // namespace

Failure CheckOwnSchema(sqlite3* database)
{
    Statement statement;
    if (Failure failure = Prepare(database, "SELECT type, name, tbl_name, sql FROM sqlite_schema", statement))
        return failure;
    std::vector<std::string> statements;
    bool onlyTables = true;
    int code;
    while ((code = sqlite3_step(statement.get())) == SQLITE_ROW) {
        // An index, a trigger or a view clears the flag and so gets the file refused, whatever its
        // text says.
        onlyTables = onlyTables && ColumnText(statement.get(), 0) == "table" &&
                     ColumnText(statement.get(), 1) == ColumnText(statement.get(), 2);
        statements.push_back(CanonicalSql(ColumnText(statement.get(), 3)));
    }
    if (code != SQLITE_DONE)
        return FailureOf(database, code);
    // The rows come in the order the tables were made, while the known lists are sorted; sorting
    // makes the comparison independent of that order.
    std::sort(statements.begin(), statements.end());
    SchemaState state;
    if (Failure failure = ReadSchemaState(database, state))
        return failure;
    const auto& own = OwnSchemas();
    if (onlyTables && std::any_of(own.begin(), own.end(), [&](const OwnSchema& schema) {
            // Version and tables must fit together: a file with the outbox but user_version 1 is
            // refused. So is an empty new file, whose version 0 is in no known schema; callers
            // must deal with that one before they call.
            return schema.version == state.version && schema.statements == statements;
        }))
        return {};
    return {Failure::Kind::NotOurs, kNotOurs};
}

Failure QuickCheck(sqlite3* database)
{
    // Of the file alone: a check of every schema also opens the connection's temporary database, which
    // then keeps a later checkpoint of the journal from running ("database table is locked").
    Statement statement;
    // One problem is enough to refuse the file, so the check stops at the first, and only the
    // first row is read.
    if (Failure failure = Prepare(database, "PRAGMA main.quick_check(1)", statement))
        return failure;
    const int code = sqlite3_step(statement.get());
    if (code != SQLITE_ROW)
        return FailureOf(database, code);
    std::string verdict = ColumnText(statement.get(), 0);
    if (verdict == "ok")
        return {};
    std::replace(verdict.begin(), verdict.end(), '\n', ' '); // the message is one line
    // Damage found this way comes as a row of text while the step itself succeeds, so kind and
    // code are set by hand instead of by FailureOf.
    return {Failure::Kind::Damaged, "文件已损坏，程序不会改动它（SQLite 的快速检查：" + verdict + "）", SQLITE_CORRUPT};
}

Failure FailureOf(sqlite3* database, int code)
{
    const int primary = code & 0xFF;
    Failure failure;
    failure.kind = primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT ? Failure::Kind::Damaged
                                                                         : Failure::Kind::Transient;
    // sqlite3_errmsg tells of the connection's latest call, so this must run before anything else
    // is done on it. Without a connection the general words for the code are used.
    failure.message = Reason(code) + "（" + (database ? sqlite3_errmsg(database) : sqlite3_errstr(code)) + "）";
    failure.code = code;
    return failure;
}

Failure Open(const std::filesystem::path& file, int flags, Database& database)
{
    sqlite3* raw = nullptr;
    const int code = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
    // SQLite usually gives a handle even when opening fails, and it must be closed; owned at once,
    // it still serves for the message before it is reset.
    database.reset(raw);
    if (code != SQLITE_OK) {
        Failure failure = FailureOf(raw, code);
        database.reset();
        return failure;
    }
    sqlite3_extended_result_codes(raw, 1);
    return {};
}

Failure Prepare(sqlite3* database, std::string_view sql, Statement& statement)
{
    sqlite3_stmt* raw = nullptr;
    // The length is passed along, so sql need not end in a null character. Only the first
    // statement of the text is compiled; Execute is the one for several.
    const int code = sqlite3_prepare_v3(database, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                        &raw, nullptr);
    statement.reset(raw);
    return code == SQLITE_OK ? Failure{} : FailureOf(database, code);
}

Failure Execute(sqlite3* database, const char* sql)
{
    // Runs the statements of sql one after another and stops at the first that fails; what the
    // earlier ones did, such as an open transaction, stays for the caller to end.
    const int code = sqlite3_exec(database, sql, nullptr, nullptr, nullptr);
    return code == SQLITE_OK ? Failure{} : FailureOf(database, code);
}

Failure CheckRegularFile(const std::filesystem::path& file)
{
    std::error_code error;
    // Links are followed, so the type is that of the file a link leads to.
    const auto status = std::filesystem::status(file, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return {Failure::Kind::Transient, "文件不存在"};
    if (status.type() != std::filesystem::file_type::regular)
        return {Failure::Kind::NotOurs, "它不是普通文件"};
    return {};
}

Failure OpenForReading(const std::filesystem::path& file, SchemaState& state, Database& database)
{
    return OpenUntrusted(file, state, database);
}

Failure ReadSchemaState(sqlite3* database, SchemaState& state)
{
    // One statement, so both come from the same moment: another instance may be creating the schema.
    Statement statement;
    if (Failure failure = Prepare(
            database, "SELECT (SELECT user_version FROM pragma_user_version), (SELECT count(*) FROM sqlite_schema)",
            statement))
        return failure;
    const int code = sqlite3_step(statement.get());
    if (code != SQLITE_ROW)
        return FailureOf(database, code);
    state.version = sqlite3_column_int(statement.get(), 0);
    // The count takes in indexes, views and triggers too, not just tables. A file just made has
    // version 0 and is empty.
    state.empty = sqlite3_column_int(statement.get(), 1) == 0;
    return {};
}

Failure SetVersion(sqlite3* database, int version)
{
    return Execute(database, ("PRAGMA user_version = " + std::to_string(version)).c_str());
}

Failure CheckSchema(const SchemaState& state, bool forWriting)
{
    Failure failure;
    // Version 0 with nothing in it passes as a journal still to be filled; version 0 with tables
    // is some other program's database. Version 3 passes for reading and fails as Newer for
    // writing.
    if ((state.version == 0 && !state.empty) || state.version < 0) {
        failure = {Failure::Kind::NotOurs, kNotOurs};
    } else if (state.version > kSchemaVersion && forWriting) {
        failure = {Failure::Kind::Newer, "它由较新版本的口算写成（格式 " + std::to_string(state.version) +
                                             "，这个版本只认识到格式 " + std::to_string(kSchemaVersion) +
                                             "），这个版本不会写入它"};
    }
    return failure;
}

void BindFilter(sqlite3_stmt* statement, const Filter& filter)
{
    // Bindings outlive a reset, so without this a statement used again would keep the conditions
    // of the filter before. BindText does not copy, so the filter's strings must stay as they are
    // until the statement has been stepped to its end.
    sqlite3_clear_bindings(statement);
    if (filter.account)
        BindText(statement, 1, *filter.account);
    if (filter.level)
        BindText(statement, 2, StoredLevelName(*filter.level));
    // Both days are included, and dates in this form sort as text in calendar order: the same day
    // as since and until selects the sheets of that day.
    if (filter.since)
        BindText(statement, 3, *filter.since);
    if (filter.until)
        BindText(statement, 4, *filter.until);
}

} // namespace journal::db
