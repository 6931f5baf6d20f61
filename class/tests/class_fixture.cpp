/*
 * Sets up a class database on a shared PostgreSQL server and gives tests the keys, connections and
 * sheets to work on it, plus a way to run a program. Keys are made in a chain: administrator text
 * lets newClass make a teacher's key, and that key lets newChild make a child's. A test opens a
 * key with connect and sends the JSON of sheetRows through addSheet. The key makers record a test
 * failure and return an empty string when a step fails, while classServer and connect return null
 * with a reason.
 */
#include "class_fixture.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>

namespace kousuan::class_test {

using classroom::Connection;
using classroom::Result;

// The database is created at most once per process, because the work sits in the initializer of a
// static. A failed first attempt is not tried again: later callers get null and the same kept
// reason.
testing::Postgres* classServer(std::string* why)
{
    static std::string failure;
    static testing::Postgres* ready = [] () -> testing::Postgres* {
        testing::Postgres* server = testing::Postgres::shared(&failure);
        return server && makeClassDatabase(*server, &failure) ? server : nullptr;
    }();
    if (!ready)
        *why = failure;
    return ready;
}

bool makeClassDatabase(testing::Postgres& server, std::string* why)
{
    const auto admin = connect(server.adminUri(), why);
    if (!admin)
        return false;
    // PostgreSQL accepts an encoding that differs from the template's only when copying template0.
    const Result made = admin->run(std::string("CREATE DATABASE ") + kDatabase + " ENCODING 'UTF8' TEMPLATE template0");
    if (!made.ok) {
        *why = made.error;
        return false;
    }
    // A PostgreSQL session stays in one database, so the new one needs its own connection.
    const auto database = connect(server.adminUri(kDatabase), why);
    std::string said, error;
    if (!database || !classroom::initialize(*database, &said, &error)) {
        *why = "init: " + error;
        return false;
    }
    return true;
}

std::unique_ptr<Connection> connect(const std::string& text, std::string* why)
{
    // Children's keys from the tests pass through here too, and are also read with TextUse::Admin.
    const auto read = classroom::readConnectionText(text, classroom::TextUse::Admin, why);
    return read ? Connection::open(*read, why) : nullptr;
}

std::string adminText(const std::string& database)
{
    std::string why;
    testing::Postgres* server = testing::Postgres::shared(&why);
    return server ? server->adminUri(database) : std::string();
}

std::string newClass(const std::string& name, const std::string& adminUri)
{
    const std::string administrator = adminUri.empty() ? adminText() : adminUri;
    std::string why;
    const auto admin = connect(administrator, &why);
    EXPECT_TRUE(admin) << why;
    if (!admin)
        return {};
    // connect has just read this same text with the same use, so the result is dereferenced
    // without a check.
    const auto text = classroom::readConnectionText(administrator, classroom::TextUse::Admin, &why);
    const std::optional<std::string> key = classroom::createClass(*admin, *text, name, &why);
    EXPECT_TRUE(key) << why;
    return key.value_or("");
}

std::string newChild(const std::string& teacherKey, const std::string& name)
{
    std::string why;
    const auto text = classroom::readConnectionText(teacherKey, classroom::TextUse::Key, &why);
    EXPECT_TRUE(text) << why;
    const auto teacher = text ? Connection::open(*text, &why) : nullptr;
    EXPECT_TRUE(teacher) << why;
    if (!teacher)
        return {};
    const std::optional<std::string> key = classroom::addChild(*teacher, *text, name, &why);
    EXPECT_TRUE(key) << why;
    return key.value_or("");
}

// Rows 1 to right type the expected 7 and the others type 8: with right = 18, rows 19 and 20 are
// wrong. The question goes into the JSON unescaped, so it must hold no quote or backslash.
std::string sheetRows(int right, const std::string& question)
{
    std::string json = "[";
    for (int row = 1; row <= 20; ++row) {
        const bool isRight = row <= right;
        json += (row > 1 ? "," : "") + std::string("{\"row_number\":") + std::to_string(row) + ",\"question\":\"" +
                question + "\",\"kind\":\"add\",\"form\":\"Single\",\"answer_first\":7,\"answer_second\":0," +
                "\"typed_first\":\"" + (isRight ? "7" : "8") + "\",\"typed_second\":\"\",\"second_shown\":false," +
                "\"verdict\":\"" + (isRight ? "right" : "wrong") + "\"}";
    }
    return json + "]";
}

// The wrong count is 20 - right, so right = 18 sends 2. The rows must carry the same split, or the
// server refuses the sheet.
Result addSheet(Connection& child, const std::string& run, int ordinal, int right, const std::string& rows)
{
    return child.run("SELECT kousuan.add_sheet($1, $2, $3, $4, $5, $6, $7, $8)",
                     {run, std::to_string(ordinal), std::string("中等"), std::string("2026-12-25 10:00:00+08"),
                      std::string("2026-12-25 10:03:00+08"), std::to_string(right), std::to_string(20 - right), rows});
}

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& input,
                      const std::map<std::string, std::string>& environment)
{
    QStringList words;
    for (const std::string& word : arguments)
        words << QString::fromStdString(word);
    QProcess process;
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : environment)
        variables.insert(QString::fromStdString(name), QString::fromStdString(value));
    process.setProcessEnvironment(variables);
    process.start(QString::fromStdString(program), words);
    ProgramRun run;
    if (!process.waitForStarted(10000))
        return run;
    process.write(input.data(), static_cast<qint64>(input.size()));
    // Ends the program's input; one that reads to the end would otherwise wait until the time
    // limit.
    process.closeWriteChannel();
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // After a crash Qt's exit code means nothing, so -1 stands for it.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

} // namespace kousuan::class_test
