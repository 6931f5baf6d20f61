/*
 * Turns a connection text into checked parameters, writes such texts for other roles, and runs
 * statements over a blocking libpq connection. A text is parsed by libpq, held to a list of
 * accepted names, then judged by its hosts: servers on this machine take no TLS settings, while
 * one host beyond it makes the whole text need verified TLS, channel binding and exactly one
 * source of certificate authority. The writer relies on a text having passed these checks. An open
 * connection hands each libpq result either to a copied answer or to a table that owns it and
 * lends views into it.
 */
#include "class/connection.h"

#include "class/deadline.h"
#include "connecting.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

namespace kousuan::classroom {
namespace {

// The parameters a connection text may carry.
constexpr std::string_view kAccepted[] = {"host",           "port",           "dbname",     "user", "password",
                                          "connect_timeout", "sslmode", "channel_binding", "sslrootcert"};

// What a text for a server beyond this machine must say, and its name for the system's authorities.
constexpr std::string_view kVerified = "verify-full";
constexpr std::string_view kBound = "require";
constexpr std::string_view kSystem = "system";
// Searched for anywhere in an authority's text, so words before the certificate do no harm; the
// certificate itself is not parsed here.
constexpr std::string_view kCertificate = "-----BEGIN CERTIFICATE-----";

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Three bytes make four characters, and a short last group is filled with zero bits and "=". For
// "Ma", n is 2 and group 0x4D6100: the sextets 19, 22 and 4 give "TWE", then k = 3 exceeds n and
// gives "=".
std::string base64(std::string_view bytes)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t group = 0;
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        for (std::size_t k = 0; k < 3; ++k)
            group = group << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k)
            out += k <= n ? kBase64[group >> (18 - 6 * k) & 63] : '=';
    }
    return out;
}

// Padded base64 of the standard alphabet; nullopt for anything else.
std::optional<std::string> fromBase64(std::string_view text)
{
    // Empty text is refused too, so a URI that ends in a bare "#" is an error and not a text
    // without an authority.
    if (text.empty() || text.size() % 4 != 0)
        return std::nullopt;
    std::size_t padding = 0;
    // At most two "=" count as padding; a further one stays in the text and is refused below as
    // outside the alphabet.
    while (padding < 2 && text[text.size() - 1 - padding] == '=')
        ++padding;
    std::string out;
    std::uint32_t group = 0;
    int bits = 0;
    for (const char c : text.substr(0, text.size() - padding)) {
        // strchr also finds the terminating null, so a null character has to be ruled out first or
        // it would decode as 64.
        const char* at = c ? std::strchr(kBase64, c) : nullptr;
        if (!at)
            return std::nullopt;
        group = (group << 6 | static_cast<std::uint32_t>(at - kBase64)) & 0xFFFFFFu;
        bits += 6;
        // A byte is taken as soon as eight bits are there, the rest waiting in group. For "TWE=":
        // 19 and 22 make 1238 with 12 bits, and 1238 >> 4 is 77, "M"; adding 4 makes 10 bits, and
        // the next byte is 97, "a". The two bits left over are dropped.
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>(group >> bits & 255);
        }
    }
    return out;
}

std::optional<std::string> readWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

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
    // An empty name is libpq's default, so a text without a host counts as local. The names are
    // compared exactly: another spelling of a loopback address counts as beyond this machine.
    return host.empty() || host.front() == '/' || host.front() == '@' || host == "localhost" || host == "127.0.0.1"
        || host == "::1";
}

// A URI's part with every byte outside the unreserved ones written %XX.
std::string percentEncoded(std::string_view text)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // isalnum needs an unsigned value, and so do the shifts below. The 0x80 bound keeps a
        // locale's own letters from passing unescaped; each byte of a UTF-8 character is written
        // as %XX.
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

} // namespace

// A missing parameter and an empty one both give an empty string; has() tells them apart.
std::string ConnectionText::value(std::string_view name) const
{
    for (const auto& [key, value] : parameters)
        if (key == name)
            return value;
    return {};
}

bool ConnectionText::has(std::string_view name) const
{
    for (const auto& parameter : parameters)
        if (parameter.first == name)
            return true;
    return false;
}

std::optional<ConnectionText> readConnectionText(std::string_view text, TextUse use, std::string* error)
{
    if (!libpqProblem().empty()) {
        *error = "无法使用 libpq：" + libpqProblem();
        return std::nullopt;
    }
    // An embedded null is refused because libpq reads a C string and would silently ignore what
    // follows it.
    if (text.empty() || text.find('\0') != std::string_view::npos) {
        *error = "连接文字是空的";
        return std::nullopt;
    }
    // The certificate authority after a "#" at the end of a URI (a text of key=value pairs has none:
    // there a "#" may be part of a password).
    std::string authority;
    bool carried = false;
    if (text.rfind("postgresql://", 0) == 0 || text.rfind("postgres://", 0) == 0) {
        // The first "#" divides the text, so one inside a password must be written %23, as
        // percentEncoded does. The part after it is cut off before libpq sees the URI.
        if (const std::size_t hash = text.find('#'); hash != std::string_view::npos) {
            const std::optional<std::string> pem = fromBase64(text.substr(hash + 1));
            if (!pem || pem->find(kCertificate) == std::string::npos) {
                *error = "连接文字中“#”后的证书颁发机构无法读懂（应为 PEM 证书的 base64）";
                return std::nullopt;
            }
            authority = *pem;
            carried = true;
            text = text.substr(0, hash);
        }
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
    // Only parameters given in the text have a value here; libpq adds no defaults when parsing.
    // The loop runs on after a refused name, so that the options are freed in one place. hostaddr
    // is not accepted, which keeps the host names checked below the ones that decide where libpq
    // connects.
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
    std::string beyond; // the first server beyond this machine
    const std::string hosts = read.value("host");
    // Every host of the list is tried until one is beyond this machine. "localhost,db" gives
    // "localhost" first, then start becomes 10 and "db" is kept in beyond. An empty list still
    // makes one pass, with an empty, local host.
    for (std::size_t start = 0; beyond.empty();) {
        const std::size_t comma = hosts.find(',', start);
        const std::string host = hosts.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!onThisMachine(host))
            beyond = host;
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    const std::string root = read.value("sslrootcert");
    if (beyond.empty()) {
        // has() and not value(): even an empty TLS parameter is refused for a local server.
        for (const char* tls : {"sslmode", "channel_binding", "sslrootcert"})
            if (read.has(tls)) {
                *error = std::string("连接文字中有不接受的参数 ") + tls + "：本机上的服务器不经 TLS 连接";
                return std::nullopt;
            }
        if (carried) {
            *error = "连接文字带有证书颁发机构，但服务器在本机上：本机上的服务器不经 TLS 连接";
            return std::nullopt;
        }
        return read;
    }
    const std::string where = "服务器 " + beyond + " 不在本机上：";
    if (read.value("sslmode") != kVerified) {
        *error = where + "连接文字须带 sslmode=verify-full（核对服务器的证书和名字）";
        return std::nullopt;
    }
    if (read.value("channel_binding") != kBound) {
        *error = where + "连接文字须带 channel_binding=require（密码交换绑定到这次 TLS 连接）";
        return std::nullopt;
    }
    // Equal means both sources or neither; past this point there is exactly one.
    if (carried == read.has("sslrootcert")) {
        *error = where + (carried ? "连接文字只能用一种方式给出证书颁发机构（“#”之后或 sslrootcert，不能两样都有）"
                                  : "连接文字须带签发服务器证书的证书颁发机构（“#”之后的 base64，或 sslrootcert）");
        return std::nullopt;
    }
    // For "system" the authority stays empty, which keyText later reads as the system's
    // authorities. A file's contents are read now and kept in the text, so that a key can carry
    // them elsewhere.
    if (!carried && root != kSystem) {
        if (root.empty() || root.front() != '/') {
            *error = where + "sslrootcert 须是 system 或证书颁发机构文件的绝对路径";
            return std::nullopt;
        }
        const std::optional<std::string> pem = readWhole(root);
        if (!pem || pem->find(kCertificate) == std::string::npos) {
            *error = "无法从 " + root + " 读取证书颁发机构" + (pem ? "：其中没有 PEM 证书" : std::string("：") + std::strerror(errno));
            return std::nullopt;
        }
        authority = *pem;
    }
    read.authority = std::move(authority);
    return read;
}

// Expects a server text that readConnectionText accepted, and passes on its host, port and
// database but not its user, password or timeout. Encoding the host lets a socket folder stand in
// a URI: "/tmp" becomes "%2Ftmp".
std::string keyText(const ConnectionText& server, std::string_view role, std::string_view password,
                    std::string_view authorityFile)
{
    std::string uri = "postgresql://" + percentEncoded(role) + ":" + percentEncoded(password) + "@";
    uri += percentEncoded(server.value("host"));
    if (const std::string port = server.value("port"); !port.empty())
        uri += ":" + percentEncoded(port);
    uri += "/" + percentEncoded(server.value("dbname"));
    // An accepted text without sslmode is for a local server, so no TLS parameters are written.
    // Otherwise the fixed values are the only ones that could have been accepted.
    if (server.value("sslmode").empty())
        return uri;
    uri += "?sslmode=" + std::string(kVerified) + "&channel_binding=" + std::string(kBound);
    if (server.authority.empty())
        return uri + "&sslrootcert=" + std::string(kSystem);
    // The file is named only when the server text has an authority of its own. Without a file the
    // authority follows "#", where readConnectionText finds it again.
    if (!authorityFile.empty())
        return uri + "&sslrootcert=" + percentEncoded(authorityFile);
    return uri + "#" + base64(server.authority);
}

std::unique_ptr<Connection> Connection::open(const ConnectionText& text, std::string* error)
{
    if (!libpqProblem().empty()) {
        *error = "无法使用 libpq：" + libpqProblem();
        return nullptr;
    }
    forgetEnvironment();
    const std::unique_ptr<Parameters> parameters = Parameters::of(text, error);
    if (!parameters)
        return nullptr;
    // The last 0 keeps libpq from expanding a dbname that looks like a connection text, which
    // could bring in parameters that were never checked. The parameters stay alive throughout this
    // blocking call.
    PGconn* connection = PQconnectdbParams(parameters->keywords(), parameters->values(), 0);
    if (!connection) {
        *error = "无法连接服务器：内存不足";
        return nullptr;
    }
    // A failed attempt still gives a connection object to be freed, and its message belongs to
    // that object, so the words are copied before PQfinish.
    if (PQstatus(connection) != CONNECTION_OK) {
        const std::string reason = withoutLineEnd(PQerrorMessage(connection));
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

// PQexec takes several statements separated by semicolons and gives the result of the last one
// run; a failure stops the rest.
Result Connection::run(const std::string& sql)
{
    return resultOf(m_connection, PQexec(m_connection, sql.c_str()));
}

Result Connection::run(const std::string& sql, const std::vector<Value>& values)
{
    // The pointers borrow from values, which outlive the blocking call. A value that is absent
    // becomes a null pointer, which libpq sends as SQL NULL, unlike an empty string. One statement
    // is allowed here, and values and rows travel as text.
    std::vector<const char*> pointers;
    pointers.reserve(values.size());
    for (const Value& value : values)
        pointers.push_back(value ? value->c_str() : nullptr);
    return resultOf(m_connection, PQexecParams(m_connection, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                               pointers.data(), nullptr, nullptr, 0));
}

Table Connection::table(const std::string& sql)
{
    return Table(m_connection, PQexec(m_connection, sql.c_str()));
}

// Takes over the result. statusOf does not clear it, so a failed one is cleared here and a good
// one in the destructor.
Table::Table(PGconn* connection, PGresult* result) : m_status(statusOf(connection, result))
{
    if (!m_status.ok) {
        PQclear(result);
        return;
    }
    m_result = result;
    m_rows = static_cast<std::size_t>(PQntuples(result));
    m_columns = static_cast<std::size_t>(PQnfields(result));
}

// The source is left with a null result, so that only one of the two tables clears it.
Table::Table(Table&& other) noexcept
    : m_status(std::move(other.m_status)), m_result(std::exchange(other.m_result, nullptr)), m_rows(other.m_rows),
      m_columns(other.m_columns)
{
}

Table::~Table()
{
    if (m_result)
        PQclear(m_result);
}

// The view points into the result and is good only while the table holding that result lives. NULL
// is asked for separately because libpq gives an empty string for it.
std::optional<std::string_view> Table::at(std::size_t row, std::size_t column) const
{
    const int r = static_cast<int>(row);
    const int c = static_cast<int>(column);
    if (PQgetisnull(m_result, r, c))
        return std::nullopt;
    return std::string_view(PQgetvalue(m_result, r, c), static_cast<std::size_t>(PQgetlength(m_result, r, c)));
}

// The hash is computed on the client, so the verifier can be used in SQL in place of the password.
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
    // The major version times 10000 plus the minor, or 0 when the connection is bad.
    return PQserverVersion(m_connection);
}

} // namespace kousuan::classroom
