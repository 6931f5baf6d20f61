// A class of many children sending to one PostgreSQL server at once (bench/class runs it):
//   class_bench [--children N] [--sheets N] [--pooled | --fill | --submit COMMAND] [--after COMMAND]
// A server of the bench's own with PostgreSQL's defaults (max_connections 100) is set up as an
// administrator and a teacher set one up (kousuan-class init, create, add), with N children (200).
// Each child is a thread of its own with its own journal, written as the program writes it (a sheet
// for the class, with the run's random id), and its own Sender, woken after each sheet; it grades
// its sheets (50) one every 0.2 to 1 s, at random. The teacher's key polls the server for the
// sheets that are there. When every Sender has drained, the bench prints the sheets per second, the
// median and 99th percentile of the time from a sheet's grading to its being visible on the server,
// and the sheets lost (in a journal, not on the server) and doubled (on the server more than once,
// or without its 20 rows, or in no journal).
//
// --pooled: the children reach the server through a pgbouncer of the bench's own in transaction
// pooling mode, set up as README's pooling section says (the lookup role and function, auth_query).
// --fill: the same sheets written into the journals at once and sent by one pass each, without the
// children's pace and the Senders: the class for timing kousuan-report alone.
// --submit COMMAND: COMMAND (window_bench latency --class FILE) run with the server reachable, refusing
// the child's key, hanging and down (submitRuns).
// --after COMMAND: once the figures are printed, COMMAND is run by /bin/sh while the server is still
// there, with KOUSUAN_TEACHER_KEY_FILE naming a file (0600) that holds the teacher's key.
#include "made_up_sheet.h"

#include "class/connection.h"
#include "class/deadline.h"
#include "class/sending.h"
#include "class/server.h"
#include "journal/clock.h"
#include "journal/outbox.h"
#include "journal/writer.h"
#include "sheets/sheet_run.h"
#include "testing/postgres.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using kousuan::classroom::Connection;
using kousuan::classroom::ConnectionText;
using kousuan::classroom::Result;
using kousuan::classroom::TextUse;
using Clock = std::chrono::steady_clock;

constexpr const char* kDatabase = "kousuan";

struct Options {
    int children = 200;
    int sheets = 50;
    bool pooled = false;
    bool fill = false;
    std::string after;
    std::string submit;
};

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "class_bench: %s\n", what.c_str());
    std::exit(1);
}

ConnectionText readText(const std::string& text, TextUse use)
{
    std::string error;
    std::optional<ConnectionText> read = kousuan::classroom::readConnectionText(text, use, &error);
    if (!read)
        fail("a connection text is refused: " + error);
    return *read;
}

std::unique_ptr<Connection> connect(const ConnectionText& text)
{
    std::string error;
    std::unique_ptr<Connection> connection = Connection::open(text, &error);
    if (!connection)
        fail("cannot connect: " + error);
    return connection;
}

Result must(Connection& connection, const std::string& sql, const std::vector<kousuan::classroom::Value>& values = {})
{
    Result result = values.empty() ? connection.run(sql) : connection.run(sql, values);
    if (!result.ok)
        fail(sql.substr(0, 60) + "...: " + result.error);
    return result;
}

// The text with its server replaced: another socket folder and port.
ConnectionText elsewhere(ConnectionText text, const std::string& folder, int port)
{
    for (auto& [name, value] : text.parameters) {
        if (name == "host")
            value = folder;
        else if (name == "port")
            value = std::to_string(port);
    }
    return text;
}

// The class on the server: the teacher's key and each child's join text.
struct Class {
    std::string teacherKey;
    std::vector<std::string> joinTexts;
};

Class setUpClass(const kousuan::testing::Postgres& server, int children)
{
    must(*connect(readText(server.adminUri(), TextUse::Admin)),
         std::string("CREATE DATABASE ") + kDatabase + " ENCODING 'UTF8' TEMPLATE template0");
    const ConnectionText adminText = readText(server.adminUri(kDatabase), TextUse::Admin);
    const std::unique_ptr<Connection> admin = connect(adminText);
    std::string said;
    std::string error;
    if (!kousuan::classroom::initialize(*admin, &said, &error))
        fail("init: " + error);
    Class made;
    const std::optional<std::string> teacher = kousuan::classroom::createClass(*admin, adminText, "三年级一班", &error);
    if (!teacher)
        fail("create: " + error);
    made.teacherKey = *teacher;
    const ConnectionText teacherText = readText(made.teacherKey, TextUse::Key);
    const std::unique_ptr<Connection> teacherConnection = connect(teacherText);
    for (int child = 1; child <= children; ++child) {
        const std::optional<std::string> join =
            kousuan::classroom::addChild(*teacherConnection, teacherText, "小明" + std::to_string(child), &error);
        if (!join)
            fail("add: " + error);
        made.joinTexts.push_back(*join);
    }
    return made;
}

// A child's sheets of one run, graded now: the records as the program writes them for a class.
std::vector<journal::SheetRecord> childSheets(int child, int count, std::mt19937& random)
{
    const auto start = std::chrono::system_clock::now();
    const std::string run = journal::IsoLocalTime(start);
    const std::string runId = journal::NewRunId();
    sheets::SheetRun generator;
    std::vector<journal::SheetRecord> records;
    for (int i = 0; i < count; ++i) {
        const auto level = static_cast<engine::Level>(random() % 3);
        const auto graded = start + std::chrono::seconds(i);
        journal::SheetRecord record = kousuan::bench::MadeUpRecord(generator.Next(level), level, random,
                                                                   graded - std::chrono::milliseconds(900), graded);
        record.run = run;
        record.runId = runId;
        record.forClass = true;
        record.account = "小明" + std::to_string(child);
        records.push_back(std::move(record));
    }
    return records;
}

// The journal of the child numbered child, in a folder of its own (0700) in work.
fs::path childJournal(const fs::path& work, int child)
{
    const fs::path folder = work / ("child-" + std::to_string(child));
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    return folder / "journal.sqlite3";
}

// A sheet's place on the server: its run's id and its number in the run.
std::string sheetKey(const std::string& runId, int ordinal)
{
    return runId + "/" + std::to_string(ordinal);
}

// A pgbouncer of the bench's own in front of the server, on a socket in folder, in transaction
// pooling mode, its roles looked up through a function of a superuser's as README says. Run as the
// server's user when the bench runs as root (pgbouncer refuses root).
class Pgbouncer {
public:
    static constexpr int kPort = 6432;

    Pgbouncer(const kousuan::testing::Postgres& server, const fs::path& folder) : m_folder(folder)
    {
        fs::create_directories(folder);
        const std::string password = "bench-" + std::to_string(std::random_device()());
        const std::unique_ptr<Connection> admin = connect(readText(server.adminUri(kDatabase), TextUse::Admin));
        must(*admin, "CREATE ROLE pgbouncer_auth LOGIN PASSWORD '" + password + "'");
        must(*admin, std::string("GRANT CONNECT ON DATABASE ") + kDatabase + " TO pgbouncer_auth");
        must(*admin, R"sql(
CREATE SCHEMA pgbouncer;
REVOKE ALL ON SCHEMA pgbouncer FROM PUBLIC;
GRANT USAGE ON SCHEMA pgbouncer TO pgbouncer_auth;
CREATE FUNCTION pgbouncer.user_lookup(p_user text)
    RETURNS TABLE (usename name, passwd text)
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
    SELECT a.rolname, a.rolpassword
      FROM pg_catalog.pg_authid a
     WHERE a.rolname = p_user AND a.rolcanlogin
       AND a.rolpassword LIKE 'SCRAM-SHA-256$%'
       AND NOT a.rolsuper
       AND EXISTS (SELECT FROM pg_catalog.pg_auth_members m
                     JOIN pg_catalog.pg_authid g ON g.oid = m.roleid
                    WHERE m.member = a.oid AND g.rolname IN ('kousuan_child', 'kousuan_teacher'))
$$;
REVOKE ALL ON FUNCTION pgbouncer.user_lookup(text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION pgbouncer.user_lookup(text) TO pgbouncer_auth;
)sql");
        std::ofstream(folder / "userlist.txt") << "\"pgbouncer_auth\" \"" << password << "\"\n";
        std::ofstream(folder / "pgbouncer.ini")
            << "[databases]\n"
            << kDatabase << " = host=" << server.socketFolder() << " port=" << server.port() << " dbname=" << kDatabase
            << "\n\n[pgbouncer]\n"
            << "unix_socket_dir = " << folder.string() << "\nlisten_port = " << kPort << "\n"
            << "pool_mode = transaction\nauth_type = scram-sha-256\nauth_user = pgbouncer_auth\n"
            << "auth_query = SELECT usename, passwd FROM pgbouncer.user_lookup($1)\n"
            << "auth_file = " << (folder / "userlist.txt").string() << "\n"
            << "max_user_connections = 3\nquery_timeout = 15\nmax_client_conn = 1000\nmax_db_connections = 80\n"
            << "logfile = " << (folder / "pgbouncer.log").string() << "\n"
            << "pidfile = " << (folder / "pgbouncer.pid").string() << "\n";
        std::vector<std::string> words{"/usr/sbin/pgbouncer", "-q"};
        if (geteuid() == 0) {
            const passwd* user = getpwnam("postgres");
            if (!user)
                fail("running as root, and there is no user postgres for pgbouncer to run as");
            const auto give = [user](const fs::path& path) {
                if (chown(path.c_str(), user->pw_uid, user->pw_gid) != 0)
                    fail("cannot give " + path.string() + " to postgres");
            };
            for (const auto& entry : fs::recursive_directory_iterator(folder))
                give(entry.path());
            give(folder);
            words.insert(words.end(), {"-u", "postgres"});
        }
        chmod((folder / "userlist.txt").c_str(), 0600);
        words.push_back((folder / "pgbouncer.ini").string());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            fail("cannot start /usr/sbin/pgbouncer (packaging/bench-deps.txt)");
        const fs::path socket = folder / (".s.PGSQL." + std::to_string(kPort));
        for (int i = 0; i < 200 && !fs::exists(socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        if (!fs::exists(socket))
            fail("pgbouncer did not start; its log:\n" + log());
    }

    ~Pgbouncer()
    {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }

    const fs::path& folder() const { return m_folder; }

    std::string log() const
    {
        std::ifstream in(m_folder / "pgbouncer.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    fs::path m_folder;
    pid_t m_pid = -1;
};

// The teacher's view of the class: which sheets are on the server, and since when (first seen).
class Watcher {
public:
    explicit Watcher(const ConnectionText& teacher) : m_connection(connect(teacher)), m_thread([this] { watch(); }) {}

    ~Watcher() { stop(); }

    void stop()
    {
        if (m_thread.joinable()) {
            m_stop = true;
            m_thread.join();
        }
    }

    std::size_t seen()
    {
        std::lock_guard lock(m_mutex);
        return m_seen.size();
    }

    std::map<std::string, Clock::time_point> firstSeen()
    {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

    int failures() const { return m_failures; }
    int peakBackends() const { return m_peakBackends; }

private:
    // Each poll asks for the sheets received since a little before the last poll began (the server's
    // clock of a sheet is its transaction's start, which no statement outlasts by 10 s).
    void watch()
    {
        std::string since = "-infinity";
        while (!m_stop) {
            const Result result = m_connection->run(
                "SELECT run_id::text, ordinal, NULL FROM kousuan.sheets WHERE received_at > $1::timestamptz"
                " UNION ALL SELECT NULL, (SELECT count(*) FROM pg_stat_activity WHERE datname = current_database()),"
                " (now() - interval '15 seconds')::text",
                {since});
            const Clock::time_point now = Clock::now();
            if (!result.ok) {
                ++m_failures;
            } else {
                std::lock_guard lock(m_mutex);
                for (const auto& row : result.rows) {
                    if (row[0]) {
                        m_seen.emplace(sheetKey(*row[0], std::atoi(row[1]->c_str())), now);
                    } else {
                        since = *row[2];
                        m_peakBackends = std::max(m_peakBackends.load(), std::atoi(row[1]->c_str()));
                    }
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    std::unique_ptr<Connection> m_connection;
    std::mutex m_mutex;
    std::map<std::string, Clock::time_point> m_seen;
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_failures = 0;
    std::atomic<int> m_peakBackends = 0; // the sessions on the class's database, at most, when polled
    std::thread m_thread;
};

// What a child graded: each sheet's key and the moment 提交 recorded it.
struct Graded {
    std::vector<std::pair<std::string, Clock::time_point>> sheets;
    int writeFailures = 0;
};

// The distinct lines the Senders said on standard error, with how many said each.
class Complaints {
public:
    void add(const std::string& line)
    {
        std::lock_guard lock(m_mutex);
        ++m_lines[line];
    }
    void print()
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [line, count] : m_lines)
            std::printf("  sender said (%d×): %s\n", count, line.c_str());
    }

private:
    std::mutex m_mutex;
    std::map<std::string, int> m_lines;
};

// --fill: every child's sheets written into its journal at once and sent in one pass of the
// program's own (sendWaiting), by a few threads.
void fill(const Class& made, const Options& options, const fs::path& work)
{
    std::atomic<int> next = 0;
    std::atomic<int> sent = 0;
    std::vector<std::thread> workers;
    for (int w = 0; w < 8; ++w) {
        workers.emplace_back([&, w] {
            std::mt19937 random(20261225 + w);
            for (int child; (child = next++) < options.children;) {
                const fs::path file = childJournal(work, child + 1);
                journal::JournalWriter writer(file);
                for (const journal::SheetRecord& sheet : childSheets(child + 1, options.sheets, random)) {
                    if (const journal::Failure failure = writer.Write(sheet))
                        fail("the journal: " + failure.message);
                }
                const kousuan::classroom::SendReport report = kousuan::classroom::sendWaiting(
                    file, readText(made.joinTexts[static_cast<std::size_t>(child)], TextUse::Key),
                    {Clock::now() + std::chrono::seconds(60)});
                if (report.trouble != kousuan::classroom::Trouble::None || report.waiting != 0)
                    fail("a pass left sheets waiting: " + report.reason);
                sent += report.sent;
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    if (sent != options.children * options.sheets)
        fail("not every sheet was sent");
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// The children's run: the figures, and whether nothing was lost or doubled and the 99th percentile
// stayed under 5 s.
bool run(const kousuan::testing::Postgres& server, const Class& made, const Options& options, const fs::path& work)
{
    std::unique_ptr<Pgbouncer> pool;
    if (options.pooled)
        pool = std::make_unique<Pgbouncer>(server, work / "pgbouncer");
    Watcher watcher(readText(made.teacherKey, TextUse::Key));
    Complaints complaints;

    std::vector<fs::path> journals;
    std::vector<std::unique_ptr<kousuan::classroom::Sender>> senders;
    for (int child = 1; child <= options.children; ++child) {
        journals.push_back(childJournal(work, child));
        ConnectionText join = readText(made.joinTexts[static_cast<std::size_t>(child - 1)], TextUse::Key);
        if (pool)
            join = elsewhere(join, pool->folder().string(), Pgbouncer::kPort);
        senders.push_back(std::make_unique<kousuan::classroom::Sender>(
            [file = journals.back()] { return file; },
            [join](std::string*) { return std::optional<ConnectionText>(join); },
            [&complaints](const std::string& line) { complaints.add(line); }));
    }

    std::vector<Graded> graded(static_cast<std::size_t>(options.children));
    std::vector<std::thread> children;
    const Clock::time_point start = Clock::now();
    for (int child = 0; child < options.children; ++child) {
        children.emplace_back([&, child] {
            std::mt19937 random(static_cast<unsigned>(child) * 7919u + 1u);
            std::uniform_int_distribution<int> pace(200, 1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(pace(random))); // the children start apart
            journal::JournalWriter writer(journals[static_cast<std::size_t>(child)]);
            Graded& mine = graded[static_cast<std::size_t>(child)];
            for (const journal::SheetRecord& sheet : childSheets(child + 1, options.sheets, random)) {
                const Clock::time_point at = Clock::now();
                if (writer.Write(sheet)) {
                    ++mine.writeFailures;
                } else {
                    mine.sheets.emplace_back(sheetKey(sheet.runId, sheet.sheet), at);
                    senders[static_cast<std::size_t>(child)]->wake();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(pace(random)));
            }
        });
    }
    for (std::thread& child : children)
        child.join();
    const Clock::time_point lastGraded = Clock::now();

    std::size_t total = 0;
    int writeFailures = 0;
    for (const Graded& child : graded) {
        total += child.sheets.size();
        writeFailures += child.writeFailures;
    }
    // The Senders drain what waits: until the teacher sees every sheet, or nothing new came for 60 s.
    std::size_t seen = 0;
    Clock::time_point progress = Clock::now();
    while (seen < total && Clock::now() - progress < std::chrono::seconds(60)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (const std::size_t now = watcher.seen(); now != seen)
            seen = now, progress = Clock::now();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the last poll's sheets are all in
    int mayWait = 0;
    for (const auto& sender : senders)
        mayWait += sender->stop() ? 1 : 0;
    watcher.stop();
    const std::map<std::string, Clock::time_point> visible = watcher.firstSeen();

    // Lost and doubled, from the server's own tables (the administrator reads past the row rules).
    const std::unique_ptr<Connection> admin = connect(readText(server.adminUri(kDatabase), TextUse::Admin));
    const Result onServer = must(*admin,
        "SELECT s.run_id::text, s.ordinal, (SELECT count(*) FROM kousuan.sheet_rows r WHERE r.class_id = s.class_id"
        " AND r.child_id = s.child_id AND r.run_id = s.run_id AND r.ordinal = s.ordinal) FROM kousuan.sheets s");
    std::map<std::string, int> copies;
    int badRows = 0;
    for (const auto& row : onServer.rows) {
        ++copies[sheetKey(*row[0], std::atoi(row[1]->c_str()))];
        badRows += *row[2] != "20" ? 1 : 0;
    }
    // What still waits in the journals' outboxes, by the sheet's place.
    std::set<std::string> waiting;
    std::size_t setAside = 0;
    bool outboxesRead = true;
    for (const fs::path& file : journals) {
        journal::Outbox outbox(file);
        journal::OutboxSummary summary;
        std::vector<journal::OutgoingSheet> sheets;
        if (outbox.Open() || outbox.Summary(summary) || outbox.Waiting(1000000, sheets)) {
            outboxesRead = false;
            continue;
        }
        setAside += summary.setAside.size();
        for (const journal::OutgoingSheet& sheet : sheets)
            waiting.insert(sheetKey(sheet.sheet.runId, sheet.sheet.sheet));
    }
    std::set<std::string> inJournals;
    std::vector<double> latencies;
    Clock::time_point lastVisible = start;
    int lost = 0;
    int stillWaiting = 0;
    for (const Graded& child : graded) {
        for (const auto& [key, at] : child.sheets) {
            inJournals.insert(key);
            if (!copies.count(key)) {
                ++(waiting.count(key) ? stillWaiting : lost);
                continue;
            }
            if (const auto found = visible.find(key); found != visible.end()) {
                latencies.push_back(std::chrono::duration<double>(found->second - at).count());
                lastVisible = std::max(lastVisible, found->second);
            }
        }
    }
    int doubled = badRows;
    for (const auto& [key, count] : copies)
        doubled += (count - 1) + (inJournals.count(key) ? 0 : 1);

    const double seconds = std::chrono::duration<double>(lastVisible - start).count();
    const double p50 = percentile(latencies, 0.50);
    const double p99 = percentile(latencies, 0.99);
    std::printf("%s: %d children x %d sheets, %zu graded (%d writes failed) in %.1f s\n",
                options.pooled ? "through pgbouncer (transaction pooling)" : "server's defaults (max_connections 100)",
                options.children, options.sheets, total, writeFailures,
                std::chrono::duration<double>(lastGraded - start).count());
    std::printf("  sheets per second   %8.1f  (first grading to last visible, %.1f s)\n",
                static_cast<double>(latencies.size()) / seconds, seconds);
    std::printf("  grading -> visible  median %6.3f s   p99 %6.3f s   max %6.3f s   (%zu timed)\n", p50, p99,
                percentile(latencies, 1.0), latencies.size());
    std::printf("  lost %d   doubled %d   on the server %zu   not yet sent (waiting) %d   set aside %zu   senders that may wait %d%s\n",
                lost, doubled, onServer.rows.size(), stillWaiting, setAside, mayWait,
                outboxesRead ? "" : "   (an outbox could not be read)");
    std::printf("  sessions on the class's database at most %d (polled every 50 ms)", watcher.peakBackends());
    if (watcher.failures())
        std::printf(", the teacher's polls that failed %d", watcher.failures());
    std::printf("\n");
    complaints.print();
    const bool met = lost == 0 && doubled == 0 && stillWaiting == 0 && outboxesRead && p99 < 5.0;
    std::printf("  %s (lost 0, doubled 0, every sheet on the server, p99 under 5 s)\n", met ? "met" : "NOT MET");
    return met;
}

// --submit: COMMAND run by /bin/sh once for each state of the server a joined child may meet, with
// KOUSUAN_JOIN_FILE naming a file (0600) that holds the child's join text and KOUSUAN_SERVER_STATE
// saying which state it is: reachable; refusing (the teacher removed the child: its key is
// refused); hanging (every process of the server stopped with SIGSTOP: connections are accepted by
// the kernel and never answered); down (the server stopped).
bool submitRuns(kousuan::testing::Postgres& server, const Class& made, const std::string& command, const fs::path& work)
{
    if (made.joinTexts.size() < 2)
        fail("--submit needs two children");
    const fs::path joinFile = work / "join-text";
    const auto runIn = [&](const char* state, const std::string& join) {
        std::ofstream(joinFile, std::ios::trunc) << join << "\n";
        fs::permissions(joinFile, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
        setenv("KOUSUAN_JOIN_FILE", joinFile.c_str(), 1);
        setenv("KOUSUAN_SERVER_STATE", state, 1);
        std::printf("== %s\n", state);
        std::fflush(stdout);
        return std::system(command.c_str()) == 0;
    };
    bool ran = runIn("reachable", made.joinTexts[0]);
    const Result sent = must(*connect(readText(server.adminUri(kDatabase), TextUse::Admin)),
                             "SELECT count(*) FROM kousuan.sheets");
    std::printf("sheets on the server after the run with the server reachable: %s\n", sent.rows[0][0]->c_str());
    const ConnectionText teacherText = readText(made.teacherKey, TextUse::Key);
    std::string error;
    if (!kousuan::classroom::removeChild(*connect(teacherText), "小明2", true, &error))
        fail("remove: " + error);
    ran = runIn("refusing", made.joinTexts[1]) && ran;
    if (!server.pause())
        fail("the server could not be stopped with SIGSTOP");
    ran = runIn("hanging", made.joinTexts[0]) && ran;
    if (!server.resume() || !server.stop())
        fail("the server could not be resumed and stopped");
    ran = runIn("down", made.joinTexts[0]) && ran;
    return ran;
}

Options readOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        const bool valued = word == "--children" || word == "--sheets" || word == "--after" || word == "--submit";
        if (valued && i + 1 == argc)
            fail(word + " needs a value");
        if (word == "--children")
            options.children = std::max(1, std::atoi(argv[++i]));
        else if (word == "--sheets")
            options.sheets = std::clamp(std::atoi(argv[++i]), 1, 100000);
        else if (word == "--after")
            options.after = argv[++i];
        else if (word == "--submit")
            options.submit = argv[++i];
        else if (word == "--pooled")
            options.pooled = true;
        else if (word == "--fill")
            options.fill = true;
        else
            fail("usage: class_bench [--children N] [--sheets N] [--pooled | --fill | --submit COMMAND] [--after COMMAND]");
    }
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    kousuan::classroom::forgetEnvironment();
    const Options options = readOptions(argc, argv);
    std::string error;
    const std::unique_ptr<kousuan::testing::Postgres> server =
        kousuan::testing::Postgres::own(kousuan::testing::Postgres::Settings{}, &error);
    if (!server)
        fail("no server: " + error);
    char folder[] = "/tmp/kousuan-class-bench-XXXXXX";
    if (!mkdtemp(folder))
        fail("cannot make a folder for the journals");
    const fs::path work = folder;
    if (geteuid() == 0) // pgbouncer's folder inside it is the server's user's
        fs::permissions(work, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);

    const Clock::time_point setUp = Clock::now();
    const Class made = setUpClass(*server, options.children);
    std::printf("set-up: a class of %d children in %.1f s\n", options.children,
                std::chrono::duration<double>(Clock::now() - setUp).count());
    bool met = true;
    if (options.fill) {
        const Clock::time_point filling = Clock::now();
        fill(made, options, work);
        std::printf("filled: %d sheets in %.1f s\n", options.children * options.sheets,
                    std::chrono::duration<double>(Clock::now() - filling).count());
    } else if (!options.submit.empty()) {
        met = submitRuns(*server, made, options.submit, work);
    } else {
        met = run(*server, made, options, work);
    }
    std::fflush(stdout);
    int status = met ? 0 : 1;
    if (!options.after.empty()) {
        const fs::path keyFile = work / "teacher-key";
        std::ofstream(keyFile) << made.teacherKey << "\n";
        fs::permissions(keyFile, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
        setenv("KOUSUAN_TEACHER_KEY_FILE", keyFile.c_str(), 1);
        const int after = std::system(options.after.c_str());
        if (after != 0)
            status = 1;
    }
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return status;
}
