/*
 * Builds the class database and carries out the administrator's and teacher's requests on it.
 * initialize() brings the schema up to the version this program knows, one migration per
 * transaction, so an interrupted run can be taken up again. The functions that make keys draw a
 * password here, pass the server function only its verifier, and return the text that holds the
 * password. The rest are thin calls to functions in the kousuan schema, whose SQLSTATEs become
 * words for the user. A failure comes back as false or nullopt with *error set.
 */
#include "class/server.h"

#include "class_migrations.h"

#include <cerrno>
#include <cstring>

#include <sys/random.h>

namespace kousuan::classroom {
namespace {

// Made by the administrator's role, before the first migration, in one transaction. The roles are the
// cluster's and may be there already from another class database; the rest is this database's.
constexpr const char* kFoundation = R"sql(
DO $$
DECLARE
    f regprocedure;
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = 'kousuan_owner') THEN
        CREATE ROLE kousuan_owner NOLOGIN CREATEROLE;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = 'kousuan_teacher') THEN
        CREATE ROLE kousuan_teacher NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = 'kousuan_child') THEN
        CREATE ROLE kousuan_child NOLOGIN;
    END IF;
    -- The owner ends the sessions of a child's role before it drops it (rekey, remove).
    IF NOT pg_catalog.pg_has_role('kousuan_owner', 'pg_signal_backend', 'MEMBER') THEN
        GRANT pg_signal_backend TO kousuan_owner;
    END IF;
    -- Nobody connects but the class's roles, and nobody makes temporary objects.
    EXECUTE format('REVOKE ALL ON DATABASE %I FROM PUBLIC', current_database());
    EXECUTE format('GRANT CONNECT ON DATABASE %I TO kousuan_owner, kousuan_teacher, kousuan_child',
                   current_database());
    -- Large objects and advisory locks would let a role store data or hold locks outside every table.
    FOR f IN SELECT p.oid::regprocedure FROM pg_catalog.pg_proc p
             WHERE p.pronamespace = 'pg_catalog'::regnamespace
               AND (p.proname LIKE 'lo\_%' OR p.proname IN ('loread', 'lowrite') OR p.proname LIKE 'pg\_%advisory%')
    LOOP
        EXECUTE format('REVOKE EXECUTE ON FUNCTION %s FROM PUBLIC', f);
    END LOOP;
END
$$;
REVOKE CREATE ON SCHEMA public FROM PUBLIC;
GRANT SET ON PARAMETER temp_file_limit TO kousuan_owner;
CREATE SCHEMA IF NOT EXISTS kousuan AUTHORIZATION kousuan_owner;
ALTER DEFAULT PRIVILEGES FOR ROLE kousuan_owner REVOKE EXECUTE ON FUNCTIONS FROM PUBLIC;
)sql";

// One init at a time: the later one waits, then finds the work done.
constexpr const char* kInitLock = "SELECT pg_catalog.pg_advisory_xact_lock(4729751)";

// Gives 0 both when the table is absent and when it is empty. to_regclass answers NULL for a
// missing table, where selecting from it would be an error and would abort the transaction in
// which initialize() asks.
std::optional<int> installedVersion(Connection& admin, std::string* error)
{
    const Result found = admin.run("SELECT pg_catalog.to_regclass('kousuan.migrations') IS NOT NULL");
    if (!found.ok) {
        *error = "无法读取数据库的结构：" + found.error;
        return std::nullopt;
    }
    if (found.rows.at(0).at(0) != "t")
        return 0;
    const Result version = admin.run("SELECT coalesce(max(version), 0) FROM kousuan.migrations");
    if (!version.ok) {
        *error = "无法读取数据库的结构版本：" + version.error;
        return std::nullopt;
    }
    return std::stoi(*version.rows.at(0).at(0));
}

// Runs the statements in one transaction; false with *error, after a rollback, when one fails.
bool transaction(Connection& connection, const std::vector<std::pair<std::string, std::vector<Value>>>& statements,
                 std::string* error)
{
    // Nothing to roll back when BEGIN itself failed.
    if (const Result begun = connection.run("BEGIN"); !begun.ok) {
        *error = begun.error;
        return false;
    }
    for (const auto& [sql, values] : statements) {
        // kFoundation is many statements in one text, and PostgreSQL takes only a single statement
        // in a query with parameters; a text without values therefore goes through the overload
        // without them.
        const Result done = values.empty() ? connection.run(sql) : connection.run(sql, values);
        if (!done.ok) {
            *error = done.error;
            // *error already holds the statement's own words; the outcome of the rollback does not
            // replace them.
            connection.run("ROLLBACK");
            return false;
        }
    }
    if (const Result committed = connection.run("COMMIT"); !committed.ok) {
        *error = committed.error;
        return false;
    }
    return true;
}

// The words for what a teacher's function refused.
std::string refusal(const Result& result, const std::string& name)
{
    // 42501 is PostgreSQL's insufficient privilege, P0002 no data found, 23505 a unique violation
    // and 23514 a broken check.
    if (result.sqlstate == "42501")
        return "这个钥匙不是口算班级的老师的：" + result.error;
    if (result.sqlstate == "P0002")
        return "班里没有名叫“" + name + "”的孩子";
    if (result.sqlstate == "23505")
        return "班里已经有名叫“" + name + "”的孩子";
    // rfind from position 0 is a test of the prefix: 22001 (text too long) matches, 42501 does
    // not. All of class 22, the data exceptions, gets the same words as a broken check.
    if (result.sqlstate == "23514" || result.sqlstate.rfind("22", 0) == 0)
        return "名字“" + name + "”不能使用：名字须有 1 到 64 个字符，不能含有控制字符";
    return "服务器拒绝了请求：" + result.error;
}

// A new key on a role made by function (add_child or rekey_child) for name: its text.
std::optional<std::string> newKey(Connection& connection, const ConnectionText& server, const char* function,
                                  const std::string& name, std::string* error)
{
    // The password is made first because the server function takes its verifier; after this call
    // only the returned text carries it.
    const std::optional<std::string> password = newPassword(error);
    if (!password)
        return std::nullopt;
    const std::optional<std::string> verifier = connection.verifier(*password);
    if (!verifier) {
        *error = "无法生成密码的校验值";
        return std::nullopt;
    }
    // function is pasted into the SQL, so it must be a fixed name from this code, as in addChild()
    // and rekeyChild(). The name typed by the user travels as a parameter.
    const Result made = connection.run(std::string("SELECT kousuan.") + function + "($1, $2)", {name, *verifier});
    if (!made.ok) {
        *error = refusal(made, name);
        return std::nullopt;
    }
    return keyText(server, *made.rows.at(0).at(0), *password);
}

} // namespace

// Three stages: checks that change nothing, the roles and database rules in one transaction, then
// each migration in its own. With version 2 installed and 5 known, a failure at 4 leaves 3
// committed, and the next run goes on with 4.
bool initialize(Connection& admin, std::string* said, std::string* error)
{
    const Result database = admin.run(
        "SELECT pg_catalog.pg_encoding_to_char(d.encoding), r.rolsuper, pg_catalog.current_database() "
        "FROM pg_catalog.pg_database d, pg_catalog.pg_roles r "
        "WHERE d.datname = pg_catalog.current_database() AND r.rolname = current_user");
    // Anything but one row would leave nothing sound to read below, so it counts as a failure too.
    if (!database.ok || database.rows.size() != 1) {
        *error = "无法读取数据库的设置：" + database.error;
        return false;
    }
    const std::vector<Value>& row = database.rows.front();
    if (row.at(0) != "UTF8") {
        *error = "数据库 " + row.at(2).value_or("") + " 的编码是 " + row.at(0).value_or("") +
                 "，不是 UTF8：口算班级需要一个 UTF8 编码的数据库。什么也没有改动。";
        return false;
    }
    // kFoundation needs it: among other things it revokes rights on functions in pg_catalog, which
    // an ordinary role does not own.
    if (row.at(1) != "t") {
        *error = "连接的角色不是超级用户：建立口算班级需要 PostgreSQL 的超级用户。什么也没有改动。";
        return false;
    }
    const std::optional<int> before = installedVersion(admin, error);
    if (!before)
        return false;
    const int known = knownSchemaVersion();
    // Has to come before the foundation is laid, since the message promises that nothing was
    // changed.
    if (*before > known) {
        *error = "数据库中口算班级的结构是第 " + std::to_string(*before) + " 版，比本程序认识的第 " +
                 std::to_string(known) + " 版新：请使用新版本的 kousuan-class。什么也没有改动。";
        return false;
    }
    // Returns before kFoundation runs, so a change to that text reaches an existing database only
    // together with a new migration.
    if (*before == known) {
        *said = "口算班级的数据库结构已是最新（第 " + std::to_string(known) + " 版），什么也没有改动。";
        return true;
    }
    // The lock belongs to the transaction and goes with its COMMIT, so each migration below must
    // take it again. kFoundation may run on a database that has it already: it looks for each role
    // first and creates the schema only if missing.
    if (!transaction(admin, {{kInitLock, {}}, {kFoundation, {}}}, error)) {
        *error = "无法建立口算班级的角色和数据库规则：" + *error;
        return false;
    }
    int applied = 0;
    // Starts at 1 and not after *before, as only the version read under the lock decides what is
    // still to do.
    for (int version = 1; version <= known; ++version) {
        // Read again under the lock: another init may have applied it meanwhile.
        if (const Result begun = admin.run("BEGIN"); !begun.ok) {
            *error = begun.error;
            return false;
        }
        std::string why;
        const bool locked = admin.run(kInitLock).ok;
        // Must follow the lock: at PostgreSQL's default isolation each statement sees what was
        // committed before it began, so this one sees the work of the init that was waited for.
        const std::optional<int> now = locked ? installedVersion(admin, &why) : std::nullopt;
        if (!now) {
            admin.run("ROLLBACK");
            *error = "无法应用第 " + std::to_string(version) + " 版的数据库结构：" + why;
            return false;
        }
        // Nothing was written; the rollback only ends the transaction and releases the lock.
        if (*now >= version) {
            admin.run("ROLLBACK");
            continue;
        }
        // SET LOCAL makes the new objects kousuan_owner's and lapses with the transaction, so the
        // next round starts as the administrator. Version 1 is kMigrations[0]; as kFoundation
        // makes no migrations table, that first text must create it before the INSERT. Recording
        // the version in the same transaction keeps number and schema in step.
        const std::vector<std::pair<std::string, std::vector<Value>>> steps = {
            {"SET LOCAL ROLE kousuan_owner", {}},
            {std::string(kMigrations[static_cast<std::size_t>(version - 1)]), {}},
            {"INSERT INTO kousuan.migrations (version) VALUES ($1)", {std::to_string(version)}},
        };
        for (const auto& [sql, values] : steps) {
            const Result done = values.empty() ? admin.run(sql) : admin.run(sql, values);
            if (!done.ok) {
                why = done.error;
                break;
            }
        }
        if (why.empty()) {
            // COMMIT can fail as well, and then the version counts as not applied.
            if (const Result committed = admin.run("COMMIT"); !committed.ok)
                why = committed.error;
        }
        else
            admin.run("ROLLBACK");
        if (!why.empty()) {
            *error = "无法应用第 " + std::to_string(version) + " 版的数据库结构：" + why;
            return false;
        }
        // Versions found already installed are passed over above and not counted.
        ++applied;
    }
    *said = "已建立口算班级的数据库结构（第 " + std::to_string(known) + " 版，本次应用了 " + std::to_string(applied) +
            " 版）。";
    return true;
}

// Asks through the function kousuan.schema_version() where installedVersion() reads the table
// itself. A database without that function gives 0, and nullopt is kept for a question that
// failed.
std::optional<int> schemaVersion(Connection& key, std::string* error)
{
    const Result found = key.run("SELECT pg_catalog.to_regprocedure('kousuan.schema_version()') IS NOT NULL");
    if (!found.ok) {
        *error = "无法读取数据库的结构：" + found.error;
        return std::nullopt;
    }
    if (found.rows.at(0).at(0) != "t")
        return 0;
    const Result version = key.run("SELECT kousuan.schema_version()");
    if (!version.ok) {
        *error = "无法读取数据库的结构版本：" + version.error;
        return std::nullopt;
    }
    return std::stoi(version.rows.at(0).at(0).value_or("0"));
}

// KeyKind::None covers a database without the schema, a role that may not call key_kind(), and an
// answer that is neither "child" nor "teacher", NULL included. Only a failure of another kind
// gives nullopt.
std::optional<KeyKind> keyKind(Connection& key, std::string* error)
{
    const std::optional<int> version = schemaVersion(key, error);
    if (!version)
        return std::nullopt;
    // Without the schema the call below would fail with a state other than 42501 and be reported
    // as an error.
    if (*version == 0)
        return KeyKind::None;
    const Result kind = key.run("SELECT kousuan.key_kind()");
    if (!kind.ok) {
        if (kind.sqlstate == "42501")
            return KeyKind::None;
        *error = "无法读取钥匙的身份：" + kind.error;
        return std::nullopt;
    }
    const Value& value = kind.rows.at(0).at(0);
    return value == "child" ? KeyKind::Child : value == "teacher" ? KeyKind::Teacher : KeyKind::None;
}

// Goes the way of newKey(), but with its own words for refusals, since here the name is the
// class's and the schema may not be there yet.
std::optional<std::string> createClass(Connection& admin, const ConnectionText& adminText, const std::string& name,
                                       std::string* error)
{
    const std::optional<std::string> password = newPassword(error);
    if (!password)
        return std::nullopt;
    const std::optional<std::string> verifier = admin.verifier(*password);
    if (!verifier) {
        *error = "无法生成密码的校验值";
        return std::nullopt;
    }
    const Result made = admin.run("SELECT kousuan.create_class($1, $2)", {name, *verifier});
    if (!made.ok) {
        // 3F000 is a schema that does not exist, 42883 a function that does not exist: both mean
        // that init has not run here.
        if (made.sqlstate == "3F000" || made.sqlstate == "42883")
            *error = "数据库中还没有口算班级的结构：请先运行 kousuan-class init";
        else if (made.sqlstate == "23514" || made.sqlstate.rfind("22", 0) == 0)
            *error = "班级名称“" + name + "”不能使用：名称须有 1 到 64 个字符，不能含有控制字符";
        else
            *error = "服务器拒绝了请求：" + made.error;
        return std::nullopt;
    }
    return keyText(adminText, *made.rows.at(0).at(0), *password);
}

std::optional<std::string> addChild(Connection& teacher, const ConnectionText& teacherText, const std::string& name,
                                    std::string* error)
{
    return newKey(teacher, teacherText, "add_child", name, error);
}

std::optional<std::string> rekeyChild(Connection& teacher, const ConnectionText& teacherText,
                                      const std::string& name, std::string* error)
{
    return newKey(teacher, teacherText, "rekey_child", name, error);
}

// The server function is called whether apply is set or not, and the flag tells it which is meant.
// 0 is a valid answer, so callers must test for nullopt and not for zero.
std::optional<long long> removeChild(Connection& teacher, const std::string& name, bool apply, std::string* error)
{
    const Result removed =
        teacher.run("SELECT kousuan.remove_child($1, $2)", {name, std::string(apply ? "true" : "false")});
    if (!removed.ok) {
        *error = refusal(removed, name);
        return std::nullopt;
    }
    return std::stoll(removed.rows.at(0).at(0).value_or("0"));
}

std::optional<ClassSummary> listClass(Connection& teacher, std::string* error)
{
    const Result listed = teacher.run(
        "SELECT class_name, child_name, sheets, "
        "pg_catalog.to_char(last_sheet, 'YYYY-MM-DD HH24:MI:SSTZH:TZM') FROM kousuan.class_children()");
    if (!listed.ok) {
        *error = refusal(listed, {});
        return std::nullopt;
    }
    ClassSummary summary;
    for (const std::vector<Value>& row : listed.rows) {
        // Taken before the skip below, so a class without children still gets its name: a row with
        // a name and a NULL child gives that name and an empty list. With no rows at all the name
        // stays empty.
        summary.name = row.at(0).value_or("");
        if (!row.at(1))
            continue; // the class without children
        summary.children.push_back({*row.at(1), std::stoll(row.at(2).value_or("0")), row.at(3).value_or("")});
    }
    return summary;
}

// 16 random bytes become 32 hexadecimal digits, 128 bits in all.
std::optional<std::string> newPassword(std::string* error)
{
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        // getrandom may give fewer bytes than asked, so each round fills from where the last one
        // stopped; a call broken off by a signal is simply repeated.
        const ssize_t read = getrandom(bytes + got, sizeof bytes - got, 0);
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0) {
            *error = std::string("无法取得随机数：") + std::strerror(errno);
            return std::nullopt;
        }
        got += static_cast<std::size_t>(read);
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : bytes) {
        // High half first: the byte 0x3f gives "3" and then "f".
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

} // namespace kousuan::classroom
