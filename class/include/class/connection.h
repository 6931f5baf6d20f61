// A connection to a class server, through libpq loaded on first use (src/libpq_on_demand.cpp).
//
// A connection text (a libpq URI or "key=value" list) is read by libpq's own parser and then held to
// a short list of parameters: the server, the database, the role and its password, and how long to
// wait. The environment has no say: the PG* variables and the service files would let anyone who can
// set a variable for the program send its key elsewhere or change its session, so the variables are
// cleared before the first connection and every connection names its own parameters. Each session
// calls itself "kousuan": an application name is visible to every role, a child's name never is.
//
// A server beyond this machine (any host but a Unix socket, localhost, 127.0.0.1 and ::1) is reached
// only over TLS that checks the server's name against its certificate and binds the password
// exchange to that TLS session: the text carries sslmode=verify-full and channel_binding=require, and
// the certificate authority that signed the server's certificate in one of three ways:
//   URI#BASE64      the authority's PEM, base64 (standard alphabet, padded), after a "#" at the end of a
//                   URI: a text of one line that carries everything (the keys this program makes);
//   sslrootcert=F   a PEM file F (an absolute path), read when the text is read;
//   sslrootcert=system  the system's bundle of authorities.
// Anything weaker, or more, is refused.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct pg_conn;
struct pg_result;

namespace kousuan::classroom {

// Why libpq cannot be used (not installed, or lacking a function); empty when it can.
const std::string& libpqProblem();

enum class TextUse {
    Admin, // an administrator's text: the role and password may come from the usual libpq defaults
    Key,   // a teacher's or a child's key: names the database, the role and its password
};

// A connection text that was read and accepted: its parameters in the order given.
struct ConnectionText {
    std::vector<std::pair<std::string, std::string>> parameters;
    std::string authority; // the PEM of the certificate authority, when the text carries or names one
    std::string value(std::string_view name) const; // empty when not given
    bool has(std::string_view name) const;
};

// Reads text for use; nullopt and the reason (Chinese) when it is malformed, carries a parameter that
// is not accepted, lacks one a key needs, or names a server beyond this machine without verify-full,
// channel binding and a certificate authority (or with them for a server on this machine).
std::optional<ConnectionText> readConnectionText(std::string_view text, TextUse use, std::string* error);

// The key for role with password on the server and database of server: a libpq URI that psql
// accepts as it is on this machine; beyond it, the URI carries the TLS parameters and server's
// certificate authority after a "#" (or names the system's bundle), or, with authorityFile, names that
// file as sslrootcert instead (a URI that psql accepts as it is again).
std::string keyText(const ConnectionText& server, std::string_view role, std::string_view password,
                    std::string_view authorityFile = {});

using Value = std::optional<std::string>; // nullopt: SQL NULL

// Why a wait on the server ended before the server answered (class/deadline.h).
enum class Stop { None, Deadline, Woken };

struct Result {
    bool ok = false;
    std::string sqlstate; // for a failure, when the server gave one
    std::string error;    // for a failure: the server's or libpq's words
    std::vector<std::vector<Value>> rows;
    Stop stop = Stop::None; // for a failure: the wait was given up
};

// The rows of a query read in place, as libpq holds them: for a large result, without a copy of
// every value. ok and error as a Result's.
class Table {
public:
    Table(Table&& other) noexcept;
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
    Table& operator=(Table&&) = delete;

    bool ok() const { return m_status.ok; }
    const Result& status() const { return m_status; } // its rows empty
    std::size_t rows() const { return m_rows; }
    std::size_t columns() const { return m_columns; }
    // The value at row and column, nullopt for SQL NULL; good while the table lives.
    std::optional<std::string_view> at(std::size_t row, std::size_t column) const;

private:
    friend class Connection;
    Table(pg_conn* connection, pg_result* result);
    Result m_status;
    pg_result* m_result = nullptr;
    std::size_t m_rows = 0;
    std::size_t m_columns = 0;
};

class Connection {
public:
    // Connects; null and the reason when it cannot.
    static std::unique_ptr<Connection> open(const ConnectionText& text, std::string* error);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // A statement that carries no value (the text of a migration may hold several).
    Result run(const std::string& sql);
    // A statement with its values as $1, $2, ... (PQexecParams: no value is ever part of the text).
    Result run(const std::string& sql, const std::vector<Value>& values);
    // A query that carries no value, its rows kept as libpq gave them.
    Table table(const std::string& sql);

    // The SCRAM-SHA-256 verifier of password, made here: the password itself never reaches the server.
    std::optional<std::string> verifier(const std::string& password);

    int serverVersion() const;

private:
    explicit Connection(pg_conn* connection) : m_connection(connection) {}
    pg_conn* m_connection;
};

} // namespace kousuan::classroom
