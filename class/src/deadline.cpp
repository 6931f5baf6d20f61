#include "class/deadline.h"

#include "connecting.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kousuan::classroom {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kUnreachable = "无法连接服务器：";
constexpr int kConnectTimeout = 10; // seconds, at most

// What a wait saw first.
enum class Ready { Fd, Deadline, Woken, Failed };

struct Waited {
    Ready ready = Ready::Failed;
    short events = 0; // of fd, with Ready::Fd
};

// Waits until fd has one of events, the wake-up descriptor is readable, or the deadline comes.
Waited waitFor(int fd, short events, const Limits& limits)
{
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(limits.deadline - Clock::now());
        pollfd fds[2] = {{limits.wakeFd, POLLIN, 0}, {fd, events, 0}};
        const int n = ::poll(fds, 2, static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 60000)));
        if (n < 0 && errno != EINTR)
            return {Ready::Failed, 0};
        if (n > 0 && fds[0].revents != 0)
            return {Ready::Woken, 0};
        if (n > 0 && fds[1].revents != 0)
            return {Ready::Fd, fds[1].revents};
        if (Clock::now() >= limits.deadline)
            return {Ready::Deadline, 0};
    }
}

Stop stopOf(Ready ready)
{
    return ready == Ready::Woken ? Stop::Woken : ready == Ready::Deadline ? Stop::Deadline : Stop::None;
}

Result failed(std::string error, Stop stop = Stop::None, std::string sqlstate = {})
{
    Result out;
    out.error = std::move(error);
    out.stop = stop;
    out.sqlstate = std::move(sqlstate);
    return out;
}

// Why a wait ended before what was waited for came: during says what it was part of ("无法连接服务器："
// or nothing), waiting what was waited for.
Result givenUp(Ready ready, const std::string& during, const std::string& waiting = "等候服务器")
{
    if (ready == Ready::Failed)
        return failed(during + "无法" + waiting + "：" + std::strerror(errno));
    return failed(during + waiting + (ready == Ready::Woken ? "时被叫停" : "超过了时限"), stopOf(ready));
}

// ---- Looking up a host name, on a thread that may be abandoned

// What the lookup thread and its caller share; the last of the two to let go frees it.
struct Lookup {
    int fd = -1; // readable once done
    std::mutex mutex;
    bool done = false;
    int error = 0; // getaddrinfo's
    std::vector<std::string> addresses;
    ~Lookup()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

void lookUp(const std::shared_ptr<Lookup>& lookup, const std::string& host)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int error = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    std::vector<std::string> addresses;
    for (const addrinfo* one = error == 0 ? found : nullptr; one; one = one->ai_next) {
        char text[NI_MAXHOST];
        if (::getnameinfo(one->ai_addr, one->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0
            && std::find(addresses.begin(), addresses.end(), text) == addresses.end())
            addresses.emplace_back(text);
    }
    if (found)
        ::freeaddrinfo(found);
    {
        const std::lock_guard<std::mutex> hold(lookup->mutex);
        lookup->done = true;
        lookup->error = error != 0 ? error : addresses.empty() ? EAI_NONAME : 0;
        lookup->addresses = std::move(addresses);
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(lookup->fd, &one, sizeof one);
}

// A Unix socket's folder or abstract name (or libpq's default socket, for an empty name).
bool isSocket(const std::string& host)
{
    return host.empty() || host.front() == '/' || host.front() == '@';
}

bool isNumeric(const std::string& host)
{
    unsigned char address[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, host.c_str(), address) == 1 || ::inet_pton(AF_INET6, host.c_str(), address) == 1;
}

// The addresses of host, looked up on a thread of its own within limits; the thread is left to
// end by itself when the deadline or the wake-up comes first.
std::optional<std::vector<std::string>> addressesOf(const std::string& host, const Limits& limits, Result* failure)
{
    auto lookup = std::make_shared<Lookup>();
    lookup->fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (lookup->fd < 0) {
        *failure = failed(kUnreachable + std::string("无法查找主机 ") + host + "：" + std::strerror(errno));
        return std::nullopt;
    }
    try {
        std::thread([lookup, host] { lookUp(lookup, host); }).detach();
    }
    catch (const std::system_error& error) {
        *failure = failed(kUnreachable + std::string("无法查找主机 ") + host + "：" + error.what());
        return std::nullopt;
    }
    const Waited waited = waitFor(lookup->fd, POLLIN, limits);
    if (waited.ready != Ready::Fd) {
        *failure = givenUp(waited.ready, kUnreachable, "查找主机 " + host + " 的地址");
        return std::nullopt;
    }
    const std::lock_guard<std::mutex> hold(lookup->mutex);
    if (lookup->error != 0) {
        *failure = failed(kUnreachable + std::string("查不到主机 ") + host + " 的地址：" + ::gai_strerror(lookup->error));
        return std::nullopt;
    }
    return lookup->addresses;
}

std::vector<std::string> split(const std::string& list)
{
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t comma = list.find(',', start);
        parts.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            return parts;
        start = comma + 1;
    }
}

std::string joined(const std::vector<std::string>& parts)
{
    std::string list;
    for (std::size_t i = 0; i < parts.size(); ++i)
        list += (i ? "," : "") + parts[i];
    return list;
}

// Names the text's hosts with their addresses (hostaddr), so that libpq looks up nothing: a name
// with several addresses is given once for each, tried in turn as libpq tries the hosts of a list.
// The names are looked up one after another; one that is not found is left out, unless all are.
bool nameAddresses(const ConnectionText& text, const Limits& limits, Parameters& parameters, Result* failure)
{
    if (!text.has("host"))
        return true; // libpq's default socket
    const std::vector<std::string> hosts = split(text.value("host"));
    const std::vector<std::string> ports = split(text.value("port"));
    const bool portEach = text.has("port") && (ports.size() == 1 || ports.size() == hosts.size());
    std::vector<std::string> names;
    std::vector<std::string> addresses;
    std::vector<std::string> portsOfThem;
    Result notFound;
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        std::vector<std::string> found;
        if (isSocket(hosts[i]))
            found = {""};
        else if (isNumeric(hosts[i]))
            found = {hosts[i]};
        else if (const auto looked = addressesOf(hosts[i], limits, &notFound))
            found = *looked;
        else if (notFound.stop != Stop::None) {
            *failure = notFound;
            return false;
        }
        for (const std::string& address : found) {
            names.push_back(hosts[i]);
            addresses.push_back(address);
            if (portEach)
                portsOfThem.push_back(ports[ports.size() == 1 ? 0 : i]);
        }
    }
    if (names.empty()) {
        *failure = notFound;
        return false;
    }
    parameters.set("host", joined(names));
    parameters.set("hostaddr", joined(addresses));
    if (portEach)
        parameters.set("port", joined(portsOfThem));
    return true;
}

// ---- Why a connection failed

bool sqlstateCharacter(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

// libpq's words for a failed connection, and the server's SQLSTATE when it sent an error. libpq
// keeps no result of a failed connection, but with verbose errors it writes the SQLSTATE after the
// severity ("FATAL:  28P01: password ...", the severity in the server's language) and the place in
// the server's code on a line of its own: both are taken out again, leaving libpq's usual words.
// A server that gave no SQLSTATE is known by its English words for the two failures that matter.
Result connectionFailure(PGconn* connection)
{
    const std::string verbose = withoutLineEnd(PQerrorMessage(connection));
    std::string sqlstate;
    std::string words;
    for (std::size_t start = 0; start < verbose.size();) {
        std::size_t end = verbose.find('\n', start);
        if (end == std::string::npos)
            end = verbose.size();
        std::string line = verbose.substr(start, end - start);
        start = end + 1;
        // The place in the server's code: "LOCATION:  function, file.c:123", the label translated.
        const std::size_t at = line.rfind(".c:");
        if (line.find(":  ") != std::string::npos && at != std::string::npos && at + 3 < line.size()
            && line.find_first_not_of("0123456789", at + 3) == std::string::npos)
            continue;
        for (std::size_t colon = line.find(":  "); colon != std::string::npos; colon = line.find(":  ", colon + 1)) {
            const std::size_t code = colon + 3;
            if (code + 7 <= line.size() && std::all_of(line.begin() + code, line.begin() + code + 5, sqlstateCharacter)
                && line.compare(code + 5, 2, ": ") == 0) {
                if (sqlstate.empty())
                    sqlstate = line.substr(code, 5);
                line.erase(code, 7);
                break;
            }
        }
        words += (words.empty() ? "" : "\n") + line;
    }
    if (sqlstate.empty()) {
        if (words.find("too many clients") != std::string::npos
            || words.find("too many connections for role") != std::string::npos)
            sqlstate = "53300";
        else if (words.find("password authentication failed") != std::string::npos)
            sqlstate = "28P01";
    }
    return failed(kUnreachable + words, Stop::None, sqlstate);
}

int secondsLeft(const Limits& limits)
{
    const auto left = std::chrono::ceil<std::chrono::seconds>(limits.deadline - Clock::now()).count();
    // libpq takes a connect_timeout of 1 as 2.
    return static_cast<int>(std::clamp<std::int64_t>(left, 2, kConnectTimeout));
}

} // namespace

struct DeadlineConnection::State {
    PGconn* connection = nullptr; // null once broken

    void close()
    {
        if (connection)
            PQfinish(connection); // non-blocking: never waits for the server
        connection = nullptr;
    }
    ~State() { close(); }
};

DeadlineConnection::DeadlineConnection(std::unique_ptr<State> state) : m_state(std::move(state)) {}

DeadlineConnection::~DeadlineConnection() = default;

std::unique_ptr<DeadlineConnection> DeadlineConnection::open(const ConnectionText& text, const Limits& limits,
                                                             Result* failure)
{
    if (!libpqProblem().empty()) {
        *failure = failed("无法使用 libpq：" + libpqProblem());
        return nullptr;
    }
    std::string error;
    const std::unique_ptr<Parameters> parameters = Parameters::of(text, &error);
    if (!parameters) {
        *failure = failed(error);
        return nullptr;
    }
    if (!nameAddresses(text, limits, *parameters, failure))
        return nullptr;
    parameters->set("connect_timeout", std::to_string(secondsLeft(limits)));
    for (const auto& [name, value] : {std::pair{"tcp_user_timeout", "10000"}, {"keepalives", "1"},
                                      {"keepalives_idle", "5"}, {"keepalives_interval", "2"},
                                      {"keepalives_count", "3"}})
        parameters->set(name, value);

    auto state = std::make_unique<State>();
    state->connection = PQconnectStartParams(parameters->keywords(), parameters->values(), 0);
    if (!state->connection) {
        *failure = failed(kUnreachable + std::string("内存不足"));
        return nullptr;
    }
    PQsetErrorVerbosity(state->connection, PQERRORS_VERBOSE);
    // As if PQconnectPoll had asked to write, as its documentation says to begin.
    PostgresPollingStatusType polled =
        PQstatus(state->connection) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
    while (polled != PGRES_POLLING_OK) {
        if (polled == PGRES_POLLING_FAILED) {
            *failure = connectionFailure(state->connection);
            return nullptr;
        }
        // The socket may be another one after each poll (the next address, or a retry without TLS).
        const Waited waited = waitFor(PQsocket(state->connection),
                                      polled == PGRES_POLLING_READING ? POLLIN : POLLOUT, limits);
        if (waited.ready != Ready::Fd) {
            *failure = givenUp(waited.ready, kUnreachable);
            return nullptr;
        }
        polled = PQconnectPoll(state->connection);
    }
    PQsetErrorVerbosity(state->connection, PQERRORS_DEFAULT);
    if (PQsetnonblocking(state->connection, 1) != 0) {
        *failure = failed(kUnreachable + withoutLineEnd(PQerrorMessage(state->connection)));
        return nullptr;
    }
    return std::unique_ptr<DeadlineConnection>(new DeadlineConnection(std::move(state)));
}

Result DeadlineConnection::run(const std::string& sql, const std::vector<Value>& values, const Limits& limits)
{
    PGconn* const connection = m_state->connection;
    if (!connection)
        return failed("与服务器的连接已断开");
    const auto broken = [&](Result result) {
        m_state->close();
        return result;
    };
    const auto lost = [&] { return broken(failed(withoutLineEnd(PQerrorMessage(connection)))); };
    std::vector<const char*> pointers;
    pointers.reserve(values.size());
    for (const Value& value : values)
        pointers.push_back(value ? value->c_str() : nullptr);
    if (!PQsendQueryParams(connection, sql.c_str(), static_cast<int>(values.size()), nullptr, pointers.data(),
                           nullptr, nullptr, 0))
        return PQstatus(connection) == CONNECTION_BAD ? lost() : failed(withoutLineEnd(PQerrorMessage(connection)));
    // What is left of the statement goes out, reading what comes meanwhile (libpq asks for both).
    for (int flushed; (flushed = PQflush(connection)) != 0;) {
        if (flushed < 0)
            return lost();
        const Waited waited = waitFor(PQsocket(connection), POLLIN | POLLOUT, limits);
        if (waited.ready != Ready::Fd)
            return broken(givenUp(waited.ready, {}));
        if ((waited.events & POLLIN) && !PQconsumeInput(connection))
            return lost();
    }
    // Every result of the statement; the first failure, or else the last result, is its answer.
    std::optional<Result> answer;
    for (;;) {
        while (PQisBusy(connection)) {
            const Waited waited = waitFor(PQsocket(connection), POLLIN, limits);
            if (waited.ready != Ready::Fd)
                return broken(givenUp(waited.ready, {}));
            if (!PQconsumeInput(connection))
                return lost();
        }
        PGresult* result = PQgetResult(connection);
        if (!result)
            break;
        Result one = resultOf(connection, result);
        if (!answer || (answer->ok && !one.ok))
            answer = std::move(one);
    }
    if (!answer)
        answer = failed(withoutLineEnd(PQerrorMessage(connection)));
    if (PQstatus(connection) == CONNECTION_BAD)
        m_state->close();
    return *answer;
}

bool DeadlineConnection::broken() const
{
    return !m_state->connection || PQstatus(m_state->connection) == CONNECTION_BAD;
}

} // namespace kousuan::classroom
