// The class's rules as the server enforces them, proved with real roles on a real PostgreSQL: each
// child reaches its own rows only, whatever it tries; a teacher its own class only; the catalogs show
// no child's name and no lapse in the access lists; init refuses what it must and is done once.
#include "class_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace kousuan::class_test {
namespace {

using classroom::Connection;
using classroom::Result;

// Several tests send this one run identifier on purpose, also from different children.
constexpr const char* kRunA = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";

// The tests share one server and one class database, and nothing is cleared between them. Each
// test that needs a class therefore makes its own under its own name, and counts rows through
// roles that see a part of the tables or filters by name.
class ClassServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        server = classServer(&why);
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so tests use
        // server's database without checking again.
        ASSERT_NE(server, nullptr) << why;
    }

    // A failure here is recorded but does not stop the test, and null comes back. For a login that
    // should be refused, tests call connect instead, since this would count the refusal as a
    // failure.
    std::unique_ptr<Connection> open(const std::string& text)
    {
        std::string why;
        auto connection = connect(text, &why);
        EXPECT_TRUE(connection) << why;
        return connection;
    }

    static Result run(Connection& connection, const std::string& sql, const std::vector<classroom::Value>& values = {})
    {
        return values.empty() ? connection.run(sql) : connection.run(sql, values);
    }

    static std::string one(Connection& connection, const std::string& sql, const std::vector<classroom::Value>& values = {})
    {
        const Result result = run(connection, sql, values);
        EXPECT_TRUE(result.ok) << sql << ": " << result.error;
        return result.ok && !result.rows.empty() && result.rows[0][0] ? *result.rows[0][0] : std::string("<none>");
    }

    testing::Postgres* server = nullptr;
};

// What a catalog audit finds wrong in a class database: one line per lapse.
std::set<std::string> lapses(Connection& admin)
{
    // Each branch yields one line per object that breaks its rule, so a database in order yields
    // no rows. Grantee 0 in an access list is PUBLIC. A null list means PostgreSQL's defaults,
    // which let PUBLIC run a function and connect to a database, yet aclexplode gives no rows for
    // it; that is why functions test for NULL and the database has a branch of its own. The
    // regnamespace and regrole casts raise an error when the schema or role is absent, so a
    // database without init fails the query instead of passing as empty.
    const char* const audit = R"sql(
        SELECT 'no forced row rules: ' || c.relname FROM pg_catalog.pg_class c
        WHERE c.relnamespace = 'kousuan'::regnamespace AND c.relkind IN ('r', 'p')
          AND NOT (c.relrowsecurity AND c.relforcerowsecurity)
        UNION ALL
        SELECT 'public grant on ' || c.relname FROM pg_catalog.pg_class c, pg_catalog.aclexplode(c.relacl) a
        WHERE c.relnamespace = 'kousuan'::regnamespace AND a.grantee = 0
        UNION ALL
        SELECT 'not owned by the owner: ' || c.relname FROM pg_catalog.pg_class c
        WHERE c.relnamespace = 'kousuan'::regnamespace AND c.relowner <> 'kousuan_owner'::regrole
        UNION ALL
        SELECT 'not security definer: ' || p.proname FROM pg_catalog.pg_proc p
        WHERE p.pronamespace = 'kousuan'::regnamespace AND NOT p.prosecdef
        UNION ALL
        SELECT 'search path of ' || p.proname FROM pg_catalog.pg_proc p
        WHERE p.pronamespace = 'kousuan'::regnamespace
          AND p.proconfig IS DISTINCT FROM ARRAY['search_path=pg_catalog, kousuan, pg_temp']
        UNION ALL
        SELECT 'public may run ' || p.proname FROM pg_catalog.pg_proc p
        WHERE p.pronamespace IN ('kousuan'::regnamespace, 'pg_catalog'::regnamespace)
          AND (p.pronamespace = 'kousuan'::regnamespace OR p.proname LIKE 'lo\_%'
               OR p.proname IN ('loread', 'lowrite') OR p.proname LIKE 'pg\_%advisory%')
          AND (p.proacl IS NULL OR EXISTS (SELECT 1 FROM pg_catalog.aclexplode(p.proacl) a WHERE a.grantee = 0))
        UNION ALL
        SELECT 'public grant on schema ' || n.nspname || ': ' || a.privilege_type
        FROM pg_catalog.pg_namespace n, pg_catalog.aclexplode(n.nspacl) a
        WHERE (n.nspname = 'kousuan' OR (n.nspname = 'public' AND a.privilege_type = 'CREATE')) AND a.grantee = 0
        UNION ALL
        SELECT 'public grant on the database: ' || a.privilege_type
        FROM pg_catalog.pg_database d, pg_catalog.aclexplode(d.datacl) a
        WHERE d.datname = pg_catalog.current_database() AND a.grantee = 0
        UNION ALL
        SELECT 'the database has the default access list' FROM pg_catalog.pg_database d
        WHERE d.datname = pg_catalog.current_database() AND d.datacl IS NULL
        UNION ALL
        SELECT 'child role without its limits: ' || r.rolname
        FROM pg_catalog.pg_roles r JOIN pg_catalog.pg_auth_members m ON m.member = r.oid
        WHERE m.roleid = 'kousuan_child'::regrole
          AND (r.rolconnlimit <> 3 OR r.rolcreaterole OR r.rolcreatedb OR r.rolsuper
               OR NOT r.rolconfig @> ARRAY['statement_timeout=10s', 'idle_in_transaction_session_timeout=10s',
                                           'temp_file_limit=1MB'])
        UNION ALL
        SELECT 'teacher role may make roles: ' || r.rolname
        FROM pg_catalog.pg_roles r JOIN pg_catalog.pg_auth_members m ON m.member = r.oid
        WHERE m.roleid = 'kousuan_teacher'::regrole AND (r.rolcreaterole OR r.rolsuper OR r.rolcreatedb)
        UNION ALL
        SELECT 'may log in: ' || r.rolname FROM pg_catalog.pg_roles r
        WHERE r.rolname IN ('kousuan_owner', 'kousuan_teacher', 'kousuan_child') AND r.rolcanlogin
    )sql";
    const Result result = admin.run(audit);
    EXPECT_TRUE(result.ok) << result.error;
    // A set makes the order of the branches irrelevant and joins equal lines: SELECT and INSERT
    // granted to PUBLIC on one table give the same line twice, kept once.
    std::set<std::string> found;
    for (const auto& row : result.rows)
        found.insert(row[0].value_or(""));
    return found;
}

// The teacher and child are made before the audit because its role branches go through role
// members; with no members they would find nothing to examine.
TEST_F(ClassServerTest, TheCatalogsShowNoLapseAndTheAuditSeesEach)
{
    const std::string teacher = newClass("审计班");
    newChild(teacher, "审计");
    auto admin = open(adminText());
    ASSERT_TRUE(admin);
    EXPECT_EQ(lapses(*admin), std::set<std::string>{});

    // Each lapse made in a database of its own, where the audit must see it.
    auto postgres = open(adminText("postgres"));
    ASSERT_TRUE(run(*postgres, "CREATE DATABASE audit_lapses TEMPLATE template0 ENCODING 'UTF8'").ok);
    auto lapsed = open(adminText("audit_lapses"));
    std::string said;
    std::string why;
    ASSERT_TRUE(classroom::initialize(*lapsed, &said, &why)) << why;
    // An empty result before the changes shows that the lines found afterwards come from the
    // statements below.
    EXPECT_EQ(lapses(*lapsed), std::set<std::string>{});
    // Six statements, each matched by one line in the expected set. RESET search_path leaves the
    // function's settings NULL, which the audit notices because it compares with IS DISTINCT FROM;
    // a plain <> would give NULL and drop the row.
    for (const char* sql : {"ALTER TABLE kousuan.sheets NO FORCE ROW LEVEL SECURITY",
                            "GRANT SELECT ON kousuan.children TO PUBLIC",
                            "ALTER FUNCTION kousuan.add_sheet(uuid, integer, text, timestamptz, timestamptz, integer, "
                            "integer, jsonb) RESET search_path",
                            "GRANT EXECUTE ON FUNCTION kousuan.key_kind() TO PUBLIC",
                            "GRANT EXECUTE ON FUNCTION pg_catalog.lo_creat(integer) TO PUBLIC",
                            "GRANT TEMPORARY ON DATABASE audit_lapses TO PUBLIC"})
        ASSERT_TRUE(run(*lapsed, sql).ok) << sql;
    // The whole set is compared, so a lapse the audit misses fails the test, and so does a line
    // nobody caused.
    EXPECT_EQ(lapses(*lapsed),
              (std::set<std::string>{"no forced row rules: sheets", "public grant on children",
                                     "search path of add_sheet", "public may run key_kind", "public may run lo_creat",
                                     "public grant on the database: TEMPORARY"}));
}

// Runs initialize against three databases: one already set up, one with the wrong encoding, and
// one whose recorded version is higher than the program knows. The first must succeed without
// doing the work again, and the other two must be refused before anything in them changes.
TEST_F(ClassServerTest, InitRefusesOtherEncodingsAndNewerSchemasAndIsDoneOnce)
{
    auto postgres = open(adminText("postgres"));
    ASSERT_TRUE(postgres);
    std::string said;
    std::string why;

    auto again = open(adminText());
    ASSERT_TRUE(classroom::initialize(*again, &said, &why)) << why;
    EXPECT_NE(said.find("已是最新"), std::string::npos) << said;
    // Still one row, so the second run recorded no further migration.
    EXPECT_EQ(one(*again, "SELECT count(*) FROM kousuan.migrations"), "1");

    ASSERT_TRUE(run(*postgres, "CREATE DATABASE not_utf8 TEMPLATE template0 ENCODING 'SQL_ASCII'").ok);
    auto ascii = open(adminText("not_utf8"));
    EXPECT_FALSE(classroom::initialize(*ascii, &said, &why));
    EXPECT_NE(why.find("不是 UTF8"), std::string::npos) << why;
    // No schema and a still null access list show that the encoding was checked before the first
    // change to the database.
    EXPECT_EQ(one(*ascii, "SELECT count(*) FROM pg_catalog.pg_namespace WHERE nspname = 'kousuan'"), "0");
    EXPECT_EQ(one(*ascii, "SELECT datacl IS NULL FROM pg_catalog.pg_database WHERE datname = 'not_utf8'"), "t");

    ASSERT_TRUE(run(*postgres, "CREATE DATABASE newer TEMPLATE template0 ENCODING 'UTF8'").ok);
    auto newer = open(adminText("newer"));
    ASSERT_TRUE(classroom::initialize(*newer, &said, &why)) << why;
    // Version 99 plays a schema made by a later program.
    ASSERT_TRUE(run(*newer, "INSERT INTO kousuan.migrations (version) VALUES (99)").ok);
    // This revoke is a probe. If initialize renewed its grants before looking at the version, the
    // privilege would be back and the last query would give t instead of f.
    ASSERT_TRUE(run(*newer, "REVOKE EXECUTE ON FUNCTION kousuan.key_kind() FROM kousuan_child").ok);
    EXPECT_FALSE(classroom::initialize(*newer, &said, &why));
    EXPECT_NE(why.find("第 99 版"), std::string::npos) << why;
    // Left alone: nothing granted again.
    EXPECT_EQ(one(*newer, "SELECT pg_catalog.has_function_privilege('kousuan_child', 'kousuan.key_kind()', 'EXECUTE')"),
              "f");
}

// Both children belong to the same class, so being in different classes cannot be what keeps them
// apart. A's sheet is stored first: without it B's counts of 0 would prove nothing.
TEST_F(ClassServerTest, ASecondChildReadsAndChangesNoneOfTheFirstChildsRows)
{
    const std::string teacher = newClass("三年级一班");
    const std::string keyA = newChild(teacher, "张小明");
    const std::string keyB = newChild(teacher, "李小红");
    auto a = open(keyA);
    auto b = open(keyB);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(one(*a, "SELECT kousuan.add_sheet($1, $2, $3, $4, $5, $6, $7, $8)",
                  {kRunA, "1", "中等", "2026-12-25 10:00+08", "2026-12-25 10:03+08", "18", "2", sheetRows(18)}),
              "t");

    // Reading: B's own rows only, by table and by function.
    EXPECT_EQ(one(*b, "SELECT count(*) FROM kousuan.sheets"), "0");
    // Row rules filter silently: B may read the table, so the query succeeds and counts 0 of the
    // 20 rows that A sees below.
    EXPECT_EQ(one(*b, "SELECT count(*) FROM kousuan.sheet_rows"), "0");
    EXPECT_EQ(one(*b, "SELECT string_agg(name, ',') FROM kousuan.children"), "李小红");
    EXPECT_EQ(one(*a, "SELECT count(*) FROM kousuan.sheet_rows"), "20");
    // 42501 is PostgreSQL's insufficient_privilege. Here the table itself is closed to a child, so
    // the query fails instead of coming back empty.
    for (const char* table : {"kousuan.teachers", "kousuan.migrations"})
        EXPECT_EQ(run(*b, std::string("SELECT * FROM ") + table).sqlstate, "42501") << table;
    EXPECT_EQ(run(*b, "SELECT * FROM kousuan.class_children()").sqlstate, "42501");

    // All a child may touch at all: reading four tables, and five functions that answer for itself.
    EXPECT_EQ(one(*b, "SELECT string_agg(c.relname || ':' || p, ',' ORDER BY c.relname, p) "
                      "FROM pg_catalog.pg_class c, unnest(ARRAY['SELECT', 'INSERT', 'UPDATE', 'DELETE', 'TRUNCATE', "
                      "'REFERENCES', 'TRIGGER']) p "
                      "WHERE c.relnamespace = 'kousuan'::regnamespace AND c.relkind IN ('r', 'p', 'v', 'm', 'f', 'S') "
                      "AND pg_catalog.has_table_privilege(c.oid, p)"),
              "children:SELECT,classes:SELECT,sheet_rows:SELECT,sheets:SELECT");
    // Without a role argument, has_function_privilege asks about the current role and counts what
    // it gets through membership and PUBLIC. The list is exact, so a function newly opened to
    // children fails here until it is added.
    EXPECT_EQ(one(*b, "SELECT string_agg(proname, ',' ORDER BY proname) FROM pg_catalog.pg_proc "
                      "WHERE pronamespace = 'kousuan'::regnamespace AND pg_catalog.has_function_privilege(oid, 'EXECUTE')"),
              "add_sheet,key_kind,schema_version,session_child,session_class");
    EXPECT_EQ(one(*b, "SELECT kousuan.session_child() = child_id FROM kousuan.children"), "t");

    // Changing: nothing, in any table.
    for (const auto& [table, column] : {std::pair{"classes", "name"}, {"teachers", "class_id"}, {"children", "name"},
                                        {"sheets", "right_count"}, {"sheet_rows", "verdict"}, {"migrations", "version"}}) {
        const std::string t = std::string("kousuan.") + table;
        // The statements are built so that a missing privilege is what stops them. Setting a
        // column to itself would change no value, yet still needs UPDATE. An INSERT of defaults is
        // checked for privilege before its constraints, so the code is 42501 and not that of a
        // missing value.
        for (const std::string& sql : {"UPDATE " + t + " SET " + column + " = " + column, "DELETE FROM " + t,
                                       "TRUNCATE " + t, "INSERT INTO " + t + " DEFAULT VALUES"})
            EXPECT_EQ(run(*b, sql).sqlstate, "42501") << sql;
    }
    // Nor through a function that is not a child's.
    for (const std::string& sql :
         {std::string("SELECT kousuan.remove_child('张小明', true)"), std::string("SELECT kousuan.rekey_child('张小明', 'x')"),
          std::string("SELECT kousuan.add_child('x', 'x')"), std::string("SELECT kousuan.create_class('x', 'x')"),
          std::string("SELECT kousuan.teacher_class()"), std::string("SELECT kousuan.make_role('kc_', 'kousuan_child', 'x', 3)"),
          std::string("SELECT kousuan.drop_child_role(r.rolname) FROM pg_catalog.pg_roles r LIMIT 1")})
        EXPECT_EQ(run(*b, sql).sqlstate, "42501") << sql;
    // Asked as A after B's attempts: the 18 right rows sent at the start are still there.
    EXPECT_EQ(one(*a, "SELECT count(*) FROM kousuan.sheet_rows WHERE verdict = 'right'"), "18");

    // No name of a child where every role reads: role names, comments, settings, sessions.
    for (const std::string name : {"张小明", "李小红"})
        EXPECT_EQ(one(*b,
                      "SELECT count(*) FROM (SELECT r::text AS t FROM pg_catalog.pg_roles r "
                      "UNION ALL SELECT d::text FROM pg_catalog.pg_shdescription d "
                      "UNION ALL SELECT s::text FROM pg_catalog.pg_db_role_setting s "
                      "UNION ALL SELECT a::text FROM pg_catalog.pg_stat_activity a) x "
                      "WHERE t LIKE '%' || $1 || '%'",
                      {name}),
                  "0")
            << name;
    // The backslash makes LIKE take the underscore literally, so the filter is on role names that
    // start with kc_. One distinct value means that those sessions give the same application name
    // and none shows a name of its own.
    EXPECT_EQ(one(*b, "SELECT string_agg(DISTINCT application_name, ',') FROM pg_catalog.pg_stat_activity "
                      "WHERE usename LIKE 'kc\\_%'"),
              "kousuan");
}

// Covers what a child's role could leave on the server or hold there: tables, functions, large
// objects, advisory locks and roles, and then the limits set on the role itself.
TEST_F(ClassServerTest, AChildCreatesNothingAndCannotLiftItsLimits)
{
    const std::string key = newChild(newClass("四年级二班"), "王小刚");
    auto child = open(key);
    ASSERT_TRUE(child);
    // The function in pg_temp bears the name of session_class, which a child may run; without the
    // right to temporary objects it cannot be made. The lock calls cover session and transaction
    // locks, shared ones, and both the one-key and two-key forms, because each is a separate
    // function with its own access list.
    for (const char* sql :
         {"CREATE TEMP TABLE t (x int)", "CREATE TABLE public.t (x int)", "CREATE TABLE kousuan.t (x int)",
          "CREATE FUNCTION pg_temp.session_class() RETURNS uuid LANGUAGE sql AS 'SELECT NULL::uuid'",
          "SELECT pg_catalog.lo_creat(-1)", "SELECT pg_catalog.lo_create(0)",
          "SELECT pg_catalog.lo_from_bytea(0, '\\x00')", "SELECT pg_catalog.lo_import('/etc/passwd')",
          "SELECT pg_catalog.pg_advisory_lock(1)", "SELECT pg_catalog.pg_advisory_lock(1, 2)",
          "SELECT pg_catalog.pg_try_advisory_lock(1)", "SELECT pg_catalog.pg_advisory_xact_lock(1)",
          "SELECT pg_catalog.pg_advisory_lock_shared(1)", "SELECT pg_catalog.pg_try_advisory_xact_lock_shared(1, 2)",
          "SET temp_file_limit = '1GB'", "ALTER ROLE CURRENT_USER SET temp_file_limit = '1GB'",
          "ALTER ROLE CURRENT_USER CONNECTION LIMIT 100", "CREATE ROLE someone", "CREATE SCHEMA mine"})
        EXPECT_EQ(run(*child, sql).sqlstate, "42501") << sql;
    // These three values are the ones the audit requires in the settings of each child role; here
    // they are seen in force in a session.
    EXPECT_EQ(one(*child, "SHOW temp_file_limit"), "1MB");
    EXPECT_EQ(one(*child, "SHOW statement_timeout"), "10s");
    EXPECT_EQ(one(*child, "SHOW idle_in_transaction_session_timeout"), "10s");

    // Three sessions at once, not a fourth.
    auto second = open(key);
    auto third = open(key);
    // child, second and third must stay open until the next login is tried: together they fill the
    // role's limit of 3.
    ASSERT_TRUE(second && third);
    std::string why;
    EXPECT_FALSE(connect(key, &why));
    EXPECT_NE(why.find("too many connections"), std::string::npos) << why;
}

// A run and ordinal identify a sheet within one child, not across the class. Two children sending
// the same pair must end up with a sheet each.
TEST_F(ClassServerTest, ASheetWithAnotherChildsIdentifiersCountsForTheInserterOnly)
{
    const std::string teacher = newClass("五年级三班");
    auto a = open(newChild(teacher, "甲"));
    auto b = open(newChild(teacher, "乙"));
    ASSERT_TRUE(a && b);
    // add_sheet answers t when it stored the sheet and f when this child already had it, so
    // sending twice does no harm.
    EXPECT_EQ(addSheet(*a, kRunA, 1, 18, sheetRows(18)).rows.at(0).at(0), "t");
    EXPECT_EQ(addSheet(*a, kRunA, 1, 18, sheetRows(18)).rows.at(0).at(0), "f"); // sent again: already there
    // B sends A's run and ordinal, with other answers: a sheet of B's, A's untouched.
    EXPECT_EQ(addSheet(*b, kRunA, 1, 5, sheetRows(5)).rows.at(0).at(0), "t");
    // A keeps 18 and B has 5, so B's call neither replaced A's sheet nor was dropped as a repeat
    // of it.
    EXPECT_EQ(one(*a, "SELECT right_count FROM kousuan.sheets"), "18");
    EXPECT_EQ(one(*a, "SELECT count(*) FROM kousuan.sheet_rows WHERE verdict = 'right'"), "18");
    EXPECT_EQ(one(*b, "SELECT right_count FROM kousuan.sheets"), "5");
    // received_at is the server's: now, whatever the sheet says.
    EXPECT_EQ(one(*b, "SELECT received_at > now() - interval '1 minute' FROM kousuan.sheets"), "t");

    std::string why;
    auto text = classroom::readConnectionText(teacher, classroom::TextUse::Key, &why);
    auto t = Connection::open(*text, &why);
    ASSERT_TRUE(t) << why;
    const auto listed = classroom::listClass(*t, &why);
    ASSERT_TRUE(listed) << why;
    EXPECT_EQ(listed->name, "五年级三班");
    ASSERT_EQ(listed->children.size(), 2u);
    // Both children have one sheet under the same run and ordinal. Counting by that pair without
    // the child would give each of them 2.
    EXPECT_EQ(listed->children[0].sheets, 1);
    EXPECT_EQ(listed->children[1].sheets, 1);
}

// Each case takes a good sheet of 20 right rows and spoils it in the way its label says. The good
// sheet is sent at the end as the control.
TEST_F(ClassServerTest, CheckConstraintsBoundEverySheet)
{
    auto child = open(newChild(newClass("六年级一班"), "丙"));
    ASSERT_TRUE(child);
    const std::string good = sheetRows(20);
    // Replaces the first match only, so one row is spoiled. The text must occur: otherwise find
    // gives npos and replace throws. The comma in "row_number":2, matters to the callers, as it
    // keeps the match off row 20.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string rows = good;
        rows.replace(rows.find(from), from.size(), to);
        return rows;
    };
    // The last ",{" is where row 20 starts. Cutting there and closing the array leaves rows 1 to
    // 19 as valid JSON.
    const std::string nineteen = good.substr(0, good.rfind(",{")) + "]";
    // Values are kept consistent where they can be, so that the labelled rule is the one at work:
    // 19 rows go with counts 19 and 0, and counts 21 and -1 still add up to 20. Counts 19 and 1
    // are fine by themselves but disagree with 20 right rows. Row number 2 turned into 1 makes a
    // duplicate, and turned into 21 it leaves the range.
    const struct {
        const char* what;
        std::vector<classroom::Value> values;
    } cases[] = {
        {"19 rows", {kRunA, "1", "中等", "2026-12-25 10:00+08", "2026-12-25 10:03+08", "19", "0", nineteen}},
        {"rows not an array", {kRunA, "1", "中等", "2026-12-25 10:00+08", "2026-12-25 10:03+08", "20", "0", "{}"}},
        {"level", {kRunA, "1", "超难", "2026-12-25 10:00+08", "2026-12-25 10:03+08", "20", "0", good}},
        {"counts", {kRunA, "1", "中等", "2026-12-25 10:00+08", "2026-12-25 10:03+08", "21", "-1", good}},
        {"counts disagree with rows", {kRunA, "1", "中等", "2026-12-25 10:00+08", "2026-12-25 10:03+08", "19", "1", good}},
        {"ordinal", {kRunA, "0", "中等", "2026-12-25 10:00+08", "2026-12-25 10:03+08", "20", "0", good}},
        {"graded before shown", {kRunA, "1", "中等", "2026-12-25 10:03+08", "2026-12-25 10:00+08", "20", "0", good}},
        {"year", {kRunA, "1", "中等", "1970-01-01 00:00+00", "1970-01-01 00:03+00", "20", "0", good}},
        {"question length",
         {kRunA, "1", "中等", "2026-12-25 10:00+08", "2026-12-25 10:03+08", "20", "0", sheetRows(20, std::string(65, 'x'))}},
        {"typed length",
         {kRunA, "1", "中等", "2026-12-25 10:00+08", "2026-12-25 10:03+08", "20", "0",
          replaced("\"typed_first\":\"7\"", "\"typed_first\":\"" + std::string(201, '7') + "\"")}},
        {"kind", {kRunA, "1", "中等", "2026-12-25 10:00+08", "2026-12-25 10:03+08", "20", "0",
                  replaced("\"kind\":\"add\"", "\"kind\":\"power\"")}},
        {"row number", {kRunA, "1", "中等", "2026-12-25 10:00+08", "2026-12-25 10:03+08", "20", "0",
                        replaced("\"row_number\":2,", "\"row_number\":1,")}},
        {"row number range", {kRunA, "1", "中等", "2026-12-25 10:00+08", "2026-12-25 10:03+08", "20", "0",
                              replaced("\"row_number\":2,", "\"row_number\":21,")}},
        {"missing verdict", {kRunA, "1", "中等", "2026-12-25 10:00+08", "2026-12-25 10:03+08", "20", "0",
                             replaced(",\"verdict\":\"right\"", "")}},
        {"answer type", {kRunA, "1", "中等", "2026-12-25 10:00+08", "2026-12-25 10:03+08", "20", "0",
                         replaced("\"answer_first\":7", "\"answer_first\":\"seven\"")}},
    };
    for (const auto& c : cases) {
        const Result result = child->run("SELECT kousuan.add_sheet($1, $2, $3, $4, $5, $6, $7, $8)", c.values);
        EXPECT_FALSE(result.ok) << c.what;
        // SQLSTATE class 22 is bad data, such as "seven" for a number, and class 23 is a broken
        // constraint. Either counts as a refusal; a code such as 42501 would mean the sheet was
        // never examined.
        EXPECT_TRUE(result.sqlstate.rfind("22", 0) == 0 || result.sqlstate.rfind("23", 0) == 0)
            << c.what << ": " << result.sqlstate << " " << result.error;
    }
    EXPECT_EQ(one(*child, "SELECT count(*) FROM kousuan.sheets"), "0");
    // The cases used this run and, but for the one about ordinals, ordinal 1 as well. The good
    // sheet is still new under them, so no refused call had left anything behind.
    EXPECT_EQ(one(*child, "SELECT kousuan.add_sheet($1, 1, '中等', '2026-12-25 10:00+08', '2026-12-25 10:03+08', 20, 0, $2)",
                  {kRunA, good}),
              "t");
}

// The first class gets a child with a sheet, and the second teacher then tries to see and change
// them. Its view must be empty apart from its own class.
TEST_F(ClassServerTest, ATeacherManagesItsOwnClassOnly)
{
    const std::string first = newClass("一年级一班");
    const std::string keyA = newChild(first, "小一");
    auto a = open(keyA);
    ASSERT_EQ(addSheet(*a, kRunA, 1, 20, sheetRows(20)).rows.at(0).at(0), "t");
    auto other = open(newClass("一年级二班"));
    ASSERT_TRUE(other);
    EXPECT_EQ(one(*other, "SELECT count(*) FROM kousuan.sheets"), "0");
    EXPECT_EQ(one(*other, "SELECT count(*) FROM kousuan.children"), "0");
    EXPECT_EQ(one(*other, "SELECT string_agg(name, ',') FROM kousuan.classes"), "一年级二班");
    // P0002 is no_data_found. The teacher may call the function, but a child of another class is
    // not found by name, even though it exists.
    EXPECT_EQ(run(*other, "SELECT kousuan.remove_child('小一', true)").sqlstate, "P0002");
    // The second argument has the form of a password verifier, so the call gets past the check on
    // that form and fails on the child's name.
    EXPECT_EQ(run(*other, "SELECT kousuan.rekey_child('小一', 'SCRAM-SHA-256$4096:AA==$AA=:AA=')").sqlstate, "P0002");
    for (const char* sql : {"CREATE ROLE x LOGIN", "DROP ROLE kousuan_child", "GRANT pg_read_all_data TO CURRENT_USER",
                            "DELETE FROM kousuan.sheets", "UPDATE kousuan.children SET name = 'x'",
                            "SELECT kousuan.create_class('x', 'x')"})
        EXPECT_EQ(run(*other, sql).sqlstate, "42501") << sql;
    // Sending sheets is a child's right alone: the teacher's role may not run add_sheet, even with
    // a well-formed sheet.
    EXPECT_EQ(addSheet(*other, kRunA, 2, 20, sheetRows(20)).sqlstate, "42501");
    // The password reaches the server only as its verifier: a plain text is refused.
    EXPECT_EQ(run(*other, "SELECT kousuan.add_child('小二', 'plain password')").sqlstate, "22023");
    // The other teacher's remove_child was called with true, so A's sheet still being there shows
    // that the call deleted nothing.
    EXPECT_EQ(one(*a, "SELECT count(*) FROM kousuan.sheets"), "1");
}

// Follows one child through a change of key and then removal. The sheet stored at the start shows
// at each stage whether the child's data was kept.
TEST_F(ClassServerTest, RekeyStopsTheOldKeyAndRemoveDeletesOnlyWithApply)
{
    const std::string teacherKey = newClass("二年级一班");
    const std::string old = newChild(teacherKey, "小芳");
    {
        auto child = open(old);
        ASSERT_EQ(addSheet(*child, kRunA, 1, 20, sheetRows(20)).rows.at(0).at(0), "t");
    }
    auto held = open(old); // a session open while the key is changed
    std::string why;
    const auto text = classroom::readConnectionText(teacherKey, classroom::TextUse::Key, &why);
    auto teacher = Connection::open(*text, &why);
    ASSERT_TRUE(teacher) << why;
    const auto fresh = classroom::rekeyChild(*teacher, *text, "小芳", &why);
    ASSERT_TRUE(fresh) << why;
    // The old key fails for a new login, and the next line shows that the session opened with it
    // has been ended too.
    EXPECT_FALSE(connect(old, &why));
    EXPECT_FALSE(run(*held, "SELECT 1").ok);
    auto child = open(*fresh);
    ASSERT_TRUE(child);
    // The new key reaches the sheet sent under the old one: changing the key keeps the child and
    // its rows.
    EXPECT_EQ(one(*child, "SELECT count(*) FROM kousuan.sheets"), "1");

    // With false the call reports 1, as the real removal does below, but deletes nothing: the
    // sheet is still counted afterwards.
    EXPECT_EQ(classroom::removeChild(*teacher, "小芳", false, &why), 1);
    EXPECT_EQ(one(*child, "SELECT count(*) FROM kousuan.sheets"), "1");
    child.reset();
    EXPECT_EQ(classroom::removeChild(*teacher, "小芳", true, &why), 1);
    EXPECT_FALSE(connect(*fresh, &why));
    auto admin = open(adminText());
    EXPECT_EQ(one(*admin, "SELECT count(*) FROM kousuan.children WHERE name = '小芳'"), "0");
    EXPECT_EQ(one(*admin, "SELECT count(*) FROM pg_catalog.pg_roles r JOIN pg_catalog.pg_auth_members m "
                          "ON m.member = r.oid WHERE m.roleid = 'kousuan_child'::regrole AND r.rolname = $1",
                  {text->value("user")}),
              "0");
    // The child is gone, so a second removal gives no value and a reason, where the first gave 1.
    EXPECT_FALSE(classroom::removeChild(*teacher, "小芳", true, &why));
    EXPECT_NE(why.find("没有名叫"), std::string::npos) << why;
}

// libpq takes defaults from PG* variables. Each one set here would alter or break the connection
// if it were heeded, so the child's session must show the values of its key and role instead.
TEST_F(ClassServerTest, TheEnvironmentHasNoSayInAConnection)
{
    const std::string key = newChild(newClass("环境班"), "小环");
    // Set after the key is made, because newClass and newChild open connections of their own.
    setenv("PGOPTIONS", "-c search_path=pg_temp,kousuan -c statement_timeout=0", 1);
    // An application name can be read by other roles in pg_stat_activity, so a child's name set
    // here would become visible to them.
    setenv("PGAPPNAME", "张小明", 1);
    setenv("PGDATABASE", "postgres", 1);
    setenv("PGSSLMODE", "require", 1);
    setenv("PGSERVICE", "nowhere", 1);
    auto child = open(key);
    ASSERT_TRUE(child);
    EXPECT_EQ(one(*child, "SHOW application_name"), "kousuan");
    EXPECT_EQ(one(*child, "SHOW statement_timeout"), "10s");
    EXPECT_EQ(one(*child, "SELECT current_database()"), kDatabase);
    // This is PostgreSQL's default path. It does not include kousuan, which is why the tests write
    // the schema before each table and function.
    EXPECT_EQ(one(*child, "SHOW search_path"), "\"$user\", public");
    // The variable was set above and is gone once the connection has been opened, so it is removed
    // from the process and not merely overridden.
    EXPECT_EQ(std::getenv("PGOPTIONS"), nullptr);
}

} // namespace
} // namespace kousuan::class_test
