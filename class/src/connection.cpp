#include "class/connection.h"

#include <libpq-fe.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace kousuan::classroom {
namespace {

// The parameters a connection text may carry.
constexpr std::string_view kAccepted[] = {"host", "port", "dbname", "user", "password", "connect_timeout"};

bool accepted(std::string_view name)
{
    for (const std::string_view one : kAccepted)
        if (name == one)
            return true;
    return false;
}

// A server on this machine: a Unix socket (a folder, or an abstract name), or the loopback names.
bool onThisMachine(std::string_view host)
{
    return host.empty() || host.front() == '/' || host.front() == '@' || host == "localhost" || host == "127.0.0.1"
        || host == "::1";
}

// Clears every PG* variable of the process before each connection, so that libpq finds none: the
// companion programs connect from their one thread, which nothing else reads the environment beside.
void forgetEnvironment()
{
    std::vector<std::string> names;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view variable(*entry);
        if (variable.rfind("PG", 0) == 0)
            names.emplace_back(variable.substr(0, variable.find('=')));
    }
    for (const std::string& name : names)
        unsetenv(name.c_str());
}

// A URI's part with every byte outside the unreserved ones written %XX.
std::string percentEncoded(std::string_view text)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) && byte < 0x80)
            out += c;
        else if (c == '-' || c == '.' || c == '_' || c == '~')
            out += c;
        else {
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 15];
        }
    }
    return out;
}

Result resultOf(PGconn* connection, PGresult* result)
{
    Result out;
    const ExecStatusType status = PQresultStatus(result);
    out.ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!out.ok) {
        if (const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr)
            out.sqlstate = state;
        if (const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr)
            out.error = primary;
        else
            out.error = result ? PQresultErrorMessage(result) : PQerrorMessage(connection);
        while (!out.error.empty() && out.error.back() == '\n')
            out.error.pop_back();
    }
    else {
        const int rows = PQntuples(result);
        const int fields = PQnfields(result);
        out.rows.reserve(static_cast<std::size_t>(rows));
        for (int r = 0; r < rows; ++r) {
            std::vector<Value>& row = out.rows.emplace_back();
            for (int f = 0; f < fields; ++f)
                row.push_back(PQgetisnull(result, r, f) ? Value() : Value(PQgetvalue(result, r, f)));
        }
    }
    PQclear(result);
    return out;
}

} // namespace

std::string ConnectionText::value(std::string_view name) const
{
    for (const auto& [key, value] : parameters)
        if (key == name)
            return value;
    return {};
}

std::optional<ConnectionText> readConnectionText(std::string_view text, TextUse use, std::string* error)
{
    if (!libpqProblem().empty()) {
        *error = "无法使用 libpq：" + libpqProblem();
        return std::nullopt;
    }
    if (text.empty() || text.find('\0') != std::string_view::npos) {
        *error = "连接文字是空的";
        return std::nullopt;
    }
    const std::string owned(text);
    char* why = nullptr;
    PQconninfoOption* options = PQconninfoParse(owned.c_str(), &why);
    if (!options) {
        std::string reason = why ? why : "";
        PQfreemem(why);
        while (!reason.empty() && reason.back() == '\n')
            reason.pop_back();
        *error = "连接文字无法读懂：" + reason;
        return std::nullopt;
    }
    ConnectionText read;
    std::string refused;
    for (const PQconninfoOption* option = options; option->keyword; ++option) {
        if (!option->val)
            continue;
        if (!accepted(option->keyword) && refused.empty())
            refused = option->keyword;
        read.parameters.emplace_back(option->keyword, option->val);
    }
    PQconninfoFree(options);
    if (!refused.empty()) {
        *error = "连接文字中有不接受的参数 " + refused;
        return std::nullopt;
    }
    if (use == TextUse::Key) {
        for (const char* needed : {"dbname", "user", "password"})
            if (read.value(needed).empty()) {
                *error = std::string("连接文字中缺少参数 ") + needed;
                return std::nullopt;
            }
    }
    const std::string hosts = read.value("host");
    for (std::size_t start = 0;;) {
        const std::size_t comma = hosts.find(',', start);
        const std::string host = hosts.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!onThisMachine(host)) {
            *error = "服务器 " + host + " 不在本机上：本版本只连接本机上的服务器（Unix 套接字、localhost、127.0.0.1 或 ::1）";
            return std::nullopt;
        }
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return read;
}

std::string keyText(const ConnectionText& server, std::string_view role, std::string_view password)
{
    std::string uri = "postgresql://" + percentEncoded(role) + ":" + percentEncoded(password) + "@";
    uri += percentEncoded(server.value("host"));
    if (const std::string port = server.value("port"); !port.empty())
        uri += ":" + percentEncoded(port);
    uri += "/" + percentEncoded(server.value("dbname"));
    return uri;
}

std::unique_ptr<Connection> Connection::open(const ConnectionText& text, std::string* error)
{
    if (!libpqProblem().empty()) {
        *error = "无法使用 libpq：" + libpqProblem();
        return nullptr;
    }
    forgetEnvironment();
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    bool timeout = false;
    for (const auto& [key, value] : text.parameters) {
        keywords.push_back(key.c_str());
        values.push_back(value.c_str());
        timeout = timeout || key == "connect_timeout";
    }
    const std::pair<const char*, const char*> own[] = {
        {"application_name", "kousuan"}, {"client_encoding", "UTF8"}, {"gssencmode", "disable"}};
    for (const auto& [key, value] : own) {
        keywords.push_back(key);
        values.push_back(value);
    }
    if (!timeout) {
        keywords.push_back("connect_timeout");
        values.push_back("10");
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* connection = PQconnectdbParams(keywords.data(), values.data(), 0);
    if (!connection) {
        *error = "无法连接服务器：内存不足";
        return nullptr;
    }
    if (PQstatus(connection) != CONNECTION_OK) {
        std::string reason = PQerrorMessage(connection);
        while (!reason.empty() && reason.back() == '\n')
            reason.pop_back();
        PQfinish(connection);
        *error = "无法连接服务器：" + reason;
        return nullptr;
    }
    return std::unique_ptr<Connection>(new Connection(connection));
}

Connection::~Connection()
{
    PQfinish(m_connection);
}

Result Connection::run(const std::string& sql)
{
    return resultOf(m_connection, PQexec(m_connection, sql.c_str()));
}

Result Connection::run(const std::string& sql, const std::vector<Value>& values)
{
    std::vector<const char*> pointers;
    pointers.reserve(values.size());
    for (const Value& value : values)
        pointers.push_back(value ? value->c_str() : nullptr);
    return resultOf(m_connection, PQexecParams(m_connection, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                               pointers.data(), nullptr, nullptr, 0));
}

std::optional<std::string> Connection::verifier(const std::string& password)
{
    // The role's name goes into an MD5 hash only; SCRAM's verifier has a salt of its own.
    char* made = PQencryptPasswordConn(m_connection, password.c_str(), "kousuan", "scram-sha-256");
    if (!made)
        return std::nullopt;
    std::string out(made);
    PQfreemem(made);
    return out;
}

int Connection::serverVersion() const
{
    return PQserverVersion(m_connection);
}

} // namespace kousuan::classroom
