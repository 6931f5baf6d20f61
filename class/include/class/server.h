// What the class tool asks of the server: the schema made or brought up to date, a class and its
// teacher, the teacher's children with their keys, and what a key is.
#pragma once

#include "class/connection.h"

#include <optional>
#include <string>
#include <vector>

namespace kousuan::classroom {

// The newest schema this program knows: the number of its migrations (sql/NNN_*.sql).
int knownSchemaVersion();

// Makes the owner and group roles, the database's restrictions and the schema, then applies each
// migration the database lacks, each in its own transaction. Refuses, changing nothing, a database
// that is not UTF8, an administrator who is not a superuser, and a schema newer than this program.
// *said: what was done, for the terminal.
bool initialize(Connection& admin, std::string* said, std::string* error);

// The schema version of the database a key connects to (0: none), or nullopt with *error.
std::optional<int> schemaVersion(Connection& key, std::string* error);

enum class KeyKind { None, Teacher, Child };
std::optional<KeyKind> keyKind(Connection& key, std::string* error);

// A class named name and its teacher: the teacher's key.
std::optional<std::string> createClass(Connection& admin, const ConnectionText& adminText, const std::string& name,
                                       std::string* error);

// The teacher's: a new child named name (its join text), or a new key for it (the old one stops).
std::optional<std::string> addChild(Connection& teacher, const ConnectionText& teacherText, const std::string& name,
                                    std::string* error);
std::optional<std::string> rekeyChild(Connection& teacher, const ConnectionText& teacherText,
                                      const std::string& name, std::string* error);
// The number of the child's sheets; when apply, the child's rows and role are deleted.
std::optional<long long> removeChild(Connection& teacher, const std::string& name, bool apply, std::string* error);

struct ChildSummary {
    std::string name;
    long long sheets = 0;
    std::string lastSheet; // when the last sheet arrived (the server's clock), empty for none
};
struct ClassSummary {
    std::string name;
    std::vector<ChildSummary> children;
};
std::optional<ClassSummary> listClass(Connection& teacher, std::string* error);

// A new password of 128 random bits, as 32 hexadecimal digits.
std::optional<std::string> newPassword(std::string* error);

} // namespace kousuan::classroom
