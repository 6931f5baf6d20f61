// A connection to the class server on which no wait outlasts its deadline, for the sender: the
// program sends from a thread of its own and must be able to end at once, and a server that is
// stopped, hanging (accepting connections and never answering) or behind a lost network would
// otherwise hold the send for as long as TCP keeps trying.
//
// Every wait polls the connection's socket beside a wake-up descriptor: it ends at the deadline, or
// at once when the wake-up descriptor becomes readable. A host name is looked up on a thread of its
// own, which is abandoned at the deadline (a lookup cannot be cancelled), and libpq is handed the
// address it found beside the name, which TLS checks the server's certificate against. libpq's
// connect_timeout and tcp_user_timeout stand behind these deadlines, so that a connection the
// kernel still believes in is given up too.
//
// Nothing here reads the environment: every parameter libpq would take from a PG* variable or a
// service file is named, so that a thread may connect while others run (the programs forget the PG*
// variables at their start, before any thread, as well: forgetEnvironment()).
#pragma once

#include "class/connection.h"
#include "class/environment.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace kousuan::classroom {

struct Limits {
    std::chrono::steady_clock::time_point deadline;
    int wakeFd = -1; // readable: give up now (-1: none)
};

class DeadlineConnection {
public:
    // Connects within limits; null and what went wrong in *failure when it cannot (failure->stop says
    // whether the deadline or the wake-up ended it; failure->sqlstate is the server's, as 28P01 for a
    // key it refuses or 53300 for too many clients, when it gave one).
    static std::unique_ptr<DeadlineConnection> open(const ConnectionText& text, const Limits& limits,
                                                    Result* failure);
    ~DeadlineConnection();
    DeadlineConnection(const DeadlineConnection&) = delete;
    DeadlineConnection& operator=(const DeadlineConnection&) = delete;

    // One statement with its values as $1, $2, ...; a statement that cannot end within limits is
    // given up (result.stop), and the connection with it: every later run fails at once.
    Result run(const std::string& sql, const std::vector<Value>& values, const Limits& limits);

    bool broken() const;

private:
    struct State;
    explicit DeadlineConnection(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace kousuan::classroom
