// What the two connections to a class server share (class/connection.h, class/deadline.h): the
// parameters libpq is given for a connection text, and the reading of a statement's result.
#pragma once

#include "class/connection.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

struct pg_conn;
struct pg_result;

namespace kousuan::classroom {

// The text's parameters (its sslrootcert replaced by a file libpq can read) and the program's own:
// application_name, client_encoding, gssencmode=disable, and connect_timeout 10 unless the text
// gives one. The authority a text carries is copied to a temporary file of this user's, removed
// with the parameters: keep them until the connection is made.
class Parameters {
public:
    // Null and why when the authority's temporary file cannot be written.
    static std::unique_ptr<Parameters> of(const ConnectionText& text, std::string* error);
    ~Parameters();
    Parameters(const Parameters&) = delete;
    Parameters& operator=(const Parameters&) = delete;

    // Gives name this value, in place of the one it had.
    void set(const std::string& name, const std::string& value);

    // libpq's two lists, ended by a null; good until the next set().
    const char* const* keywords();
    const char* const* values();

private:
    Parameters() = default;
    std::vector<std::pair<std::string, std::string>> m_pairs;
    std::string m_rootFile;
    std::vector<const char*> m_keywords;
    std::vector<const char*> m_values;
};

// What a statement gave, the result cleared: its rows, or the server's SQLSTATE and words (libpq's
// for the connection when there is no result).
Result resultOf(pg_conn* connection, pg_result* result);

// Whether result is one of a statement that succeeded, or the server's SQLSTATE and words as
// resultOf gives them; the result is kept, the rows are not read.
Result statusOf(pg_conn* connection, const pg_result* result);

// text without the line ends at its end.
std::string withoutLineEnd(std::string text);

} // namespace kousuan::classroom
