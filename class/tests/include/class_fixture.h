// What the tests of the class share: the test program's PostgreSQL with a class database made by
// init, connections by text, a graded sheet's rows as the children's insert interface takes them, and the
// programs run as their users run them.
#pragma once

#include "class/connection.h"
#include "class/server.h"
#include "testing/postgres.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kousuan::class_test {

inline constexpr const char* kDatabase = "kousuan_class";

// The server, with the database kDatabase made and set up by initialize(); null and why when not.
testing::Postgres* classServer(std::string* why);
// The same for a server of a test's own: false and why when it cannot be done.
bool makeClassDatabase(testing::Postgres& server, std::string* why);

// A connection by text (an administrator's or a key); null and why when it does not connect.
std::unique_ptr<classroom::Connection> connect(const std::string& text, std::string* why);

// The administrator's text for database.
std::string adminText(const std::string& database = kDatabase);

// A class made through createClass with the administrator's text (by default adminText()): its
// teacher's key.
std::string newClass(const std::string& name, const std::string& admin = {});
// A child added by the teacher: its join text.
std::string newChild(const std::string& teacherKey, const std::string& name);

// The JSON of a sheet's 20 rows with the first `right` rows right; question is every row's question.
std::string sheetRows(int right, const std::string& question = "3 + 4 =");

// add_sheet with the rows given, level 中等, the counts from right.
classroom::Result addSheet(classroom::Connection& child, const std::string& run, int ordinal, int right,
                           const std::string& rows);

// A program run as a user runs it, with input on its standard input and environment added to the
// test program's own; status -1 when it did not start or end in time.
struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& input = {}, const std::map<std::string, std::string>& environment = {});

} // namespace kousuan::class_test
