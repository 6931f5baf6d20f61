// The sender's connection against a server of the test's own that it stops and pauses (SIGSTOP: the
// kernel still accepts connections, nothing answers), and against a socket that listens and never
// accepts: no wait outlasts its deadline, a wake-up ends any wait at once, and a failure says what
// the server said. The bounds on time are loose on purpose: they tell a wait that ended from one
// that went on, nothing finer.
//
// A host-name lookup that hangs needs a name server of the test's own; the lookup's path is taken
// with "localhost" (two addresses, the server on one of them).
#include "class/deadline.h"
#include "testing/postgres.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kousuan::classroom {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;
using testing::Postgres;

// A server with room for three sessions of roles that are not superusers, on a socket and on TCP.
constexpr int kMaxConnections = 6;
constexpr int kOrdinarySessions = kMaxConnections - 3;

Postgres* server()
{
    static std::string why;
    static const std::unique_ptr<Postgres> own = Postgres::own({kMaxConnections, {}, true}, &why);
    EXPECT_TRUE(own) << why;
    return own.get();
}

ConnectionText textOf(const std::string& text)
{
    std::string why;
    const std::optional<ConnectionText> read = readConnectionText(text, TextUse::Admin, &why);
    EXPECT_TRUE(read) << text << ": " << why;
    return read.value_or(ConnectionText{});
}

std::string tcpText(const std::string& host, int port, const std::string& user = Postgres::kSuperuser,
                    const std::string& password = server()->superuserPassword())
{
    return "host=" + host + " port=" + std::to_string(port) + " dbname=postgres user=" + user + " password=" + password;
}

Limits within(Clock::duration time, int wakeFd = -1)
{
    return {Clock::now() + time, wakeFd};
}

// A pipe whose reading end becomes readable after a while, written by a thread of its own.
class LaterWake {
public:
    explicit LaterWake(milliseconds after)
    {
        EXPECT_EQ(::pipe(m_fds), 0);
        m_thread = std::thread([this, after] {
            std::this_thread::sleep_for(after);
            EXPECT_EQ(::write(m_fds[1], "x", 1), 1);
        });
    }
    ~LaterWake()
    {
        m_thread.join();
        ::close(m_fds[0]);
        ::close(m_fds[1]);
    }
    int fd() const { return m_fds[0]; }

private:
    int m_fds[2] = {-1, -1};
    std::thread m_thread;
};

// The server paused for as long as this lives.
class Paused {
public:
    Paused() { EXPECT_TRUE(server()->pause()); }
    ~Paused() { EXPECT_TRUE(server()->resume()); }
};

// A TCP socket of the test's own on 127.0.0.1: listening and never accepting, or closed again at
// once (a port with nothing behind it).
class OwnSocket {
public:
    explicit OwnSocket(bool listening)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof where;
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<const sockaddr*>(&where), sizeof where), 0);
        EXPECT_EQ(::getsockname(m_fd, reinterpret_cast<sockaddr*>(&where), &length), 0);
        m_port = ntohs(where.sin_port);
        if (listening)
            EXPECT_EQ(::listen(m_fd, 4), 0);
        else
            ::close(std::exchange(m_fd, -1));
    }
    ~OwnSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

struct Timed {
    std::unique_ptr<DeadlineConnection> connection;
    Result failure;
    Clock::duration took{};
};

Timed timedOpen(const std::string& text, const Limits& limits)
{
    Timed out;
    const ConnectionText read = textOf(text);
    const auto start = Clock::now();
    out.connection = DeadlineConnection::open(read, limits, &out.failure);
    out.took = Clock::now() - start;
    return out;
}

std::unique_ptr<DeadlineConnection> connected(const std::string& text)
{
    Timed opened = timedOpen(text, within(seconds(20)));
    EXPECT_TRUE(opened.connection) << text << ": " << opened.failure.error;
    return std::move(opened.connection);
}

std::string socketText()
{
    return server()->adminUri();
}

class DeadlineTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(server(), nullptr); }
};

TEST_F(DeadlineTest, StatementsGiveRowsOverEachWayToTheServer)
{
    const std::string texts[] = {socketText(), tcpText("127.0.0.1", server()->tcpPort()),
                                 tcpText("localhost", server()->tcpPort())};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const auto connection = connected(text);
        if (!connection)
            continue;
        const Result rows = connection->run("SELECT n, $1::text, $2::text FROM generate_series(1, 3) n",
                                            {Value("甲"), Value()}, within(seconds(20)));
        ASSERT_TRUE(rows.ok) << rows.error;
        ASSERT_EQ(rows.rows.size(), 3u);
        EXPECT_EQ(rows.rows[2][0], Value("3"));
        EXPECT_EQ(rows.rows[0][1], Value("甲"));
        EXPECT_EQ(rows.rows[0][2], Value());

        const Result refused = connection->run("SELECT 1 / $1::int", {Value("0")}, within(seconds(20)));
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.sqlstate, "22012");
        EXPECT_EQ(refused.stop, Stop::None);
        EXPECT_FALSE(connection->broken());
        EXPECT_EQ(connection->run("SELECT current_setting('application_name')", {}, within(seconds(20))).rows,
                  (std::vector<std::vector<Value>>{{Value("kousuan")}}));
    }
}

struct HangCase {
    const char* name;
    bool wake; // else the deadline ends it
    bool tcp;
};
constexpr HangCase kHangs[] = {
    {"deadline, TCP", false, true},
    {"wake, TCP", true, true},
    {"deadline, socket", false, false},
    {"wake, socket", true, false},
};

// The wait ended by the deadline (1 s) or a wake-up after 300 ms of a deadline of 60 s.
void expectEndedAsAsked(const HangCase& hang, Stop stop, Clock::duration took)
{
    EXPECT_EQ(stop, hang.wake ? Stop::Woken : Stop::Deadline);
    EXPECT_GE(took, milliseconds(hang.wake ? 250 : 900));
    EXPECT_LT(took, seconds(4));
}

TEST_F(DeadlineTest, APausedServerEndsAConnectionAtTheDeadlineOrAtOnceOnAWake)
{
    for (const HangCase& hang : kHangs) {
        SCOPED_TRACE(hang.name);
        const std::string text = hang.tcp ? tcpText("127.0.0.1", server()->tcpPort()) : socketText();
        const Paused paused;
        const LaterWake wake(milliseconds(300));
        const Timed opened = timedOpen(text, hang.wake ? within(seconds(60), wake.fd()) : within(seconds(1)));
        EXPECT_FALSE(opened.connection);
        EXPECT_FALSE(opened.failure.error.empty());
        expectEndedAsAsked(hang, opened.failure.stop, opened.took);
    }
}

TEST_F(DeadlineTest, APausedServerEndsAStatementInFlightAndTheConnectionWithIt)
{
    for (const HangCase& hang : kHangs) {
        SCOPED_TRACE(hang.name);
        const auto connection = connected(hang.tcp ? tcpText("127.0.0.1", server()->tcpPort()) : socketText());
        ASSERT_TRUE(connection);
        const Paused paused;
        const LaterWake wake(milliseconds(300));
        const auto start = Clock::now();
        const Result result =
            connection->run("SELECT 1", {}, hang.wake ? within(seconds(60), wake.fd()) : within(seconds(1)));
        EXPECT_FALSE(result.ok);
        expectEndedAsAsked(hang, result.stop, Clock::now() - start);
        EXPECT_TRUE(connection->broken());

        const auto again = Clock::now();
        const Result later = connection->run("SELECT 1", {}, within(seconds(60)));
        EXPECT_FALSE(later.ok);
        EXPECT_FALSE(later.error.empty());
        EXPECT_LT(Clock::now() - again, seconds(1));
    }
}

TEST_F(DeadlineTest, ASocketThatListensAndNeverAnswersIsAHangToo)
{
    const OwnSocket silent(true);
    const Timed opened = timedOpen(tcpText("127.0.0.1", silent.port()), within(seconds(1)));
    EXPECT_FALSE(opened.connection);
    expectEndedAsAsked({"deadline", false, true}, opened.failure.stop, opened.took);
}

TEST_F(DeadlineTest, NothingBehindThePortOrAStoppedServerFailsAtOnceAsUnreachable)
{
    const OwnSocket closed(false);
    const auto expectUnreachable = [](const std::string& text) {
        const Timed opened = timedOpen(text, within(seconds(30)));
        EXPECT_FALSE(opened.connection);
        EXPECT_EQ(opened.failure.stop, Stop::None);
        EXPECT_EQ(opened.failure.sqlstate, "");
        EXPECT_NE(opened.failure.error.find("无法连接服务器"), std::string::npos) << opened.failure.error;
        EXPECT_LT(opened.took, seconds(5));
    };
    expectUnreachable(tcpText("127.0.0.1", closed.port()));

    ASSERT_TRUE(server()->stop());
    expectUnreachable(tcpText("127.0.0.1", server()->tcpPort()));
    expectUnreachable(socketText());
    ASSERT_TRUE(server()->start()) << server()->log();
    EXPECT_TRUE(connected(tcpText("127.0.0.1", server()->tcpPort())));
}

TEST_F(DeadlineTest, TheServersRefusalCarriesItsSqlstate)
{
    const auto admin = connected(socketText());
    ASSERT_TRUE(admin);
    const Result made = admin->run("CREATE ROLE deadline_child LOGIN PASSWORD 'right'", {}, within(seconds(20)));
    ASSERT_TRUE(made.ok) << made.error;

    const Timed wrong = timedOpen(tcpText("127.0.0.1", server()->tcpPort(), "deadline_child", "wrong"), within(seconds(20)));
    EXPECT_FALSE(wrong.connection);
    EXPECT_EQ(wrong.failure.sqlstate, "28P01") << wrong.failure.error;
    EXPECT_NE(wrong.failure.error.find("deadline_child"), std::string::npos) << wrong.failure.error;
    EXPECT_EQ(wrong.failure.error.find("28P01"), std::string::npos) << wrong.failure.error;

    // Every session the server has room for, held, then one more: first for the role (the last
    // sessions are kept for superusers), then for the superuser too.
    std::vector<std::unique_ptr<DeadlineConnection>> held;
    for (const char* role : {"deadline_child", Postgres::kSuperuser}) {
        SCOPED_TRACE(role);
        const std::string text = role == Postgres::kSuperuser
            ? tcpText("127.0.0.1", server()->tcpPort())
            : tcpText("127.0.0.1", server()->tcpPort(), role, "right");
        Timed more;
        for (std::size_t before = held.size(); held.size() <= before + kMaxConnections;) {
            more = timedOpen(text, within(seconds(20)));
            if (!more.connection)
                break;
            held.push_back(std::move(more.connection));
        }
        EXPECT_LE(held.size(), static_cast<std::size_t>(role == Postgres::kSuperuser ? kMaxConnections : kOrdinarySessions));
        EXPECT_FALSE(more.connection);
        EXPECT_EQ(more.failure.sqlstate, "53300") << more.failure.error;
        EXPECT_EQ(more.failure.stop, Stop::None);
    }
}

struct VariableCase {
    const char* variable;
    const char* value;
    const char* sql;      // what the session shows
    const char* expected; // as if the variable had not been set
};
constexpr VariableCase kVariables[] = {
    {"PGOPTIONS", "-c search_path=elsewhere", "SELECT current_setting('search_path')", "\"$user\", public"},
    {"PGSSLMODE", "require", "SELECT current_setting('application_name')", "kousuan"}, // the server has no TLS
    {"PGAPPNAME", "other", "SELECT current_setting('application_name')", "kousuan"},
};

TEST_F(DeadlineTest, TheEnvironmentHasNoSayAfterItIsForgotten)
{
    for (const VariableCase& one : kVariables) {
        SCOPED_TRACE(one.variable);
        ASSERT_EQ(::setenv(one.variable, one.value, 1), 0);
        forgetEnvironment();
        EXPECT_EQ(std::getenv(one.variable), nullptr);
        const auto connection = connected(tcpText("127.0.0.1", server()->tcpPort()));
        ASSERT_TRUE(connection);
        const Result shown = connection->run(one.sql, {}, within(seconds(20)));
        ASSERT_TRUE(shown.ok) << shown.error;
        EXPECT_EQ(shown.rows.at(0).at(0), Value(one.expected));
    }
}

} // namespace
} // namespace kousuan::classroom
