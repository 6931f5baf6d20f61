/*
 * Turns an accepted connection text into the keyword and value arrays libpq connects with, and
 * libpq's results into Result values. Parameters::of copies the text's pairs first and sets the
 * fixed ones after them, so that a fixed value replaces one the text gave. A certificate authority
 * passes through a temporary file that the Parameters object owns and its destructor removes, so
 * the object has to live until the connection is made.
 */
#include "connecting.h"

#include <libpq-fe.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <unistd.h>

namespace kousuan::classroom {
namespace {

constexpr const char* kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";

// A copy of authority in a new file only this user may read; its path, or empty and why.
std::string authorityFile(const std::string& authority, std::string* error)
{
    // mkstemp writes the chosen name over the XXXXXX in place, so pattern is the file's real path
    // afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "kousuan-ca-XXXXXX").string();
    const int file = mkstemp(pattern.data());
    bool written = file >= 0;
    // A write may take only part of the text: the loop goes on from at, and an interrupted write
    // is repeated from the same place.
    for (std::size_t at = 0; written && at < authority.size();) {
        const ssize_t n = ::write(file, authority.data() + at, authority.size() - at);
        written = n > 0 || (n < 0 && errno == EINTR);
        at += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    if (file >= 0 && ::close(file) != 0)
        written = false;
    if (written)
        return pattern;
    *error = std::string("无法写下证书颁发机构的临时文件：") + std::strerror(errno);
    // The caller gets an empty path and could not remove a half-written file itself.
    if (file >= 0)
        ::unlink(pattern.c_str());
    return {};
}

} // namespace

std::unique_ptr<Parameters> Parameters::of(const ConnectionText& text, std::string* error)
{
    std::unique_ptr<Parameters> made(new Parameters);
    // libpq reads the authority from a file: a copy of the one the text carries (or named, as it was
    // when the text was read), only this user's, for as long as the connection takes to be made.
    if (!text.authority.empty() && (made->m_rootFile = authorityFile(text.authority, error)).empty())
        return nullptr;
    for (const auto& [name, value] : text.parameters)
        if (name != "sslrootcert")
            made->m_pairs.emplace_back(name, value);
    // An empty m_rootFile means here that the text carried no authority, since a failed copy has
    // already returned.
    if (text.has("sslmode"))
        made->set("sslrootcert", made->m_rootFile.empty() ? kSystemBundle : made->m_rootFile);
    made->set("application_name", "kousuan");
    made->set("client_encoding", "UTF8");
    made->set("gssencmode", "disable");
    if (!text.has("connect_timeout"))
        made->set("connect_timeout", "10");
    return made;
}

Parameters::~Parameters()
{
    if (!m_rootFile.empty())
        ::unlink(m_rootFile.c_str());
}

void Parameters::set(const std::string& name, const std::string& value)
{
    for (auto& pair : m_pairs)
        if (pair.first == name) {
            pair.second = value;
            return;
        }
    m_pairs.emplace_back(name, value);
}

// The pointers lead into m_pairs and hold until the next set() or keywords(). Entry i belongs to
// entry i of values(), so no set() may come between the two calls.
const char* const* Parameters::keywords()
{
    m_keywords.clear();
    for (const auto& pair : m_pairs)
        m_keywords.push_back(pair.first.c_str());
    m_keywords.push_back(nullptr);
    return m_keywords.data();
}

const char* const* Parameters::values()
{
    m_values.clear();
    for (const auto& pair : m_pairs)
        m_values.push_back(pair.second.c_str());
    m_values.push_back(nullptr);
    return m_values.data();
}

std::string withoutLineEnd(std::string text)
{
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// A null result counts as a failure, because PQresultStatus gives PGRES_FATAL_ERROR for it; the
// words then come from the connection.
Result statusOf(PGconn* connection, const PGresult* result)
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
            out.error = withoutLineEnd(result ? PQresultErrorMessage(result) : PQerrorMessage(connection));
    }
    return out;
}

// Takes ownership of result and clears it, whether it succeeded or not.
Result resultOf(PGconn* connection, PGresult* result)
{
    Result out = statusOf(connection, result);
    if (out.ok) {
        const int rows = PQntuples(result);
        const int fields = PQnfields(result);
        out.rows.reserve(static_cast<std::size_t>(rows));
        for (int r = 0; r < rows; ++r) {
            std::vector<Value>& row = out.rows.emplace_back();
            // PQgetvalue gives an empty string for NULL too, so only PQgetisnull tells the two
            // apart.
            for (int f = 0; f < fields; ++f)
                row.push_back(PQgetisnull(result, r, f) ? Value() : Value(PQgetvalue(result, r, f)));
        }
    }
    PQclear(result);
    return out;
}

} // namespace kousuan::classroom
