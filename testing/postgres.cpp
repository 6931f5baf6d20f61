#include "testing/postgres.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kousuan::testing {
namespace {

constexpr const char* kBinaries = "/usr/lib/postgresql/15/bin/";

// The user the cluster runs as: postgres under root, else whoever runs the test.
struct ServerUser {
    bool switchUser = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

bool serverUser(ServerUser* user, std::string* error)
{
    if (geteuid() != 0)
        return true;
    const passwd* entry = getpwnam("postgres");
    if (!entry) {
        *error = "running as root, and there is no system user postgres for the server to run as";
        return false;
    }
    *user = {true, entry->pw_uid, entry->pw_gid};
    return true;
}

// Starts program with arguments as user, its output and errors appended to log; the process id, or
// -1. quitWithParent: the process is told to quit at once when the test program dies.
pid_t spawn(const ServerUser& user, const std::string& program, const std::vector<std::string>& arguments,
            const std::string& log, bool quitWithParent)
{
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (out < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(out, STDERR_FILENO) < 0)
        _exit(126);
    const int none = open("/dev/null", O_RDONLY);
    if (none >= 0)
        dup2(none, STDIN_FILENO);
    if (user.switchUser && (setgroups(0, nullptr) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0))
        _exit(126);
    // After the change of user, which clears it; SIGQUIT is the server's immediate shutdown.
    if (quitWithParent && (prctl(PR_SET_PDEATHSIG, SIGQUIT) != 0 || getppid() != parent))
        _exit(126);
    execv(program.c_str(), argv.data());
    _exit(127);
}

// Waits for pid up to timeout; its exit status, or -1 while it runs on.
int waitFor(pid_t pid, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (done < 0)
            return 255;
        if (std::chrono::steady_clock::now() >= end)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string randomHex(std::size_t bytes)
{
    std::ifstream random("/dev/urandom", std::ios::binary);
    std::string hex;
    static constexpr char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes; ++i) {
        const auto byte = static_cast<unsigned char>(random.get());
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

// The server's own report that it accepts connections: its process id on the first line of
// postmaster.pid, "ready" on the eighth (a file left by a server that was killed names another).
bool ready(const std::string& pidFile, pid_t pid)
{
    std::istringstream lines(readFile(pidFile));
    std::string line;
    if (!std::getline(lines, line) || line != std::to_string(pid))
        return false;
    for (int i = 1; i < 8 && std::getline(lines, line); ++i) {
    }
    return line.rfind("ready", 0) == 0;
}

// A TCP port on address that nothing listens on at this instant (the server takes it a moment later).
int freePort(const char* address)
{
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return -1;
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = 0;
    socklen_t length = sizeof where;
    const bool found = inet_pton(AF_INET, address, &where.sin_addr) == 1
        && bind(probe, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0
        && getsockname(probe, reinterpret_cast<sockaddr*>(&where), &length) == 0;
    close(probe);
    return found ? ntohs(where.sin_port) : -1;
}

// The state letter of process pid in /proc/pid/stat, and its parent; false when it is gone.
bool processState(pid_t pid, char* state, pid_t* parent)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return false;
    const std::size_t close = line.rfind(')'); // the command's name may hold anything
    if (close == std::string::npos)
        return false;
    std::istringstream rest(line.substr(close + 1));
    rest >> *state >> *parent;
    return static_cast<bool>(rest);
}

} // namespace

// One server of each kind per test program, started the first time it is asked for; a server that
// could not start is not tried again, and every later caller gets the same reason.
struct Postgres::Once {
    std::unique_ptr<Postgres> server;
    std::string why;
    bool tried = false;

    Postgres* get(bool tls, std::string* error)
    {
        if (!std::exchange(tried, true)) {
            server.reset(new Postgres);
            if (!server->start(tls, &why))
                server.reset();
        }
        if (!server)
            *error = why;
        return server.get();
    }
};

Postgres* Postgres::shared(std::string* error)
{
    static Once plain;
    return plain.get(false, error);
}

Postgres* Postgres::overTls(std::string* error)
{
    static Once tls;
    return tls.get(true, error);
}

// Two certificate authorities and a certificate for kTlsAddress signed by the first, made by the
// openssl program in the server's folder; the server's key is its user's, 0600.
bool Postgres::makeCertificates(std::string* error)
{
    const std::string log = m_folder + "/log";
    const auto openssl = [&](const std::vector<std::string>& arguments) {
        const pid_t pid = spawn(ServerUser{}, "/usr/bin/openssl", arguments, log, false);
        return pid >= 0 && waitFor(pid, std::chrono::seconds(60)) == 0;
    };
    const std::string at = m_folder + "/";
    const std::vector<std::string> ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    const auto authority = [&](const std::string& name) {
        std::vector<std::string> words{"req", "-x509"};
        words.insert(words.end(), ec.begin(), ec.end());
        words.insert(words.end(), {"-keyout", at + name + ".key", "-out", at + name + ".pem", "-days", "3", "-subj",
                                   "/CN=kousuan test authority " + name});
        return openssl(words);
    };
    std::ofstream(at + "server.ext") << "subjectAltName=IP:" << kTlsAddress << "\nbasicConstraints=CA:FALSE\n";
    std::vector<std::string> request{"req"};
    request.insert(request.end(), ec.begin(), ec.end());
    request.insert(request.end(), {"-keyout", at + "server.key", "-out", at + "server.csr", "-subj",
                                   std::string("/CN=") + kTlsAddress});
    if (!authority("ca") || !authority("other") || !openssl(request)
        || !openssl({"x509", "-req", "-in", at + "server.csr", "-CA", at + "ca.pem", "-CAkey", at + "ca.key",
                     "-set_serial", "1", "-days", "3", "-extfile", at + "server.ext", "-out", at + "server.crt"})) {
        *error = "openssl could not make the test's certificates (is the openssl program installed?):\n" + this->log();
        return false;
    }
    ServerUser user;
    if (!serverUser(&user, error))
        return false;
    for (const char* name : {"server.key", "server.crt"}) {
        const std::string path = at + name;
        if (chmod(path.c_str(), 0600) != 0 || (user.switchUser && chown(path.c_str(), user.uid, user.gid) != 0)) {
            *error = "cannot give " + path + " to the server: " + std::strerror(errno);
            return false;
        }
    }
    m_authority = readFile(at + "ca.pem");
    m_otherAuthority = readFile(at + "other.pem");
    return true;
}

// The folder of the server's socket, log and password file, and the cluster made by initdb: in
// that folder, or in dataParent.
bool Postgres::make(const std::string& dataParent, std::string* error)
{
    if (access((std::string(kBinaries) + "initdb").c_str(), X_OK) != 0) {
        *error = std::string("PostgreSQL 15 is not installed (no ") + kBinaries +
                 "initdb): scripts/install-deps packaging/test-deps.txt installs it";
        return false;
    }
    ServerUser user;
    if (!serverUser(&user, error))
        return false;
    char folder[] = "/tmp/kousuan-pg-XXXXXX";
    if (!mkdtemp(folder)) {
        *error = std::string("cannot make the server's folder: ") + std::strerror(errno);
        return false;
    }
    m_folder = folder;
    if (user.switchUser && chown(folder, user.uid, user.gid) != 0) {
        *error = std::string("cannot give the server's folder to postgres: ") + std::strerror(errno);
        return false;
    }
    m_password = randomHex(16);
    const std::string pwfile = m_folder + "/pwfile";
    const std::string log = m_folder + "/log";
    {
        std::ofstream(pwfile) << m_password << "\n";
        std::ofstream(log).flush();
    }
    if (user.switchUser && (chown(pwfile.c_str(), user.uid, user.gid) != 0 || chown(log.c_str(), user.uid, user.gid) != 0)) {
        *error = std::string("cannot give the server's files to postgres: ") + std::strerror(errno);
        return false;
    }
    m_data = m_folder + "/data";
    if (!dataParent.empty() && !giveFolder(dataParent, error))
        return false;
    const pid_t initdb = spawn(user, std::string(kBinaries) + "initdb",
                               {"-D", m_data, "-E", "UTF8", "--locale=C", "-U", kSuperuser, "--auth=scram-sha-256",
                                "--pwfile=" + pwfile, "--no-sync", "--no-instructions"},
                               log, false);
    const int made = initdb < 0 ? -2 : waitFor(initdb, std::chrono::seconds(120));
    if (made != 0) {
        if (made == -1)
            kill(initdb, SIGKILL), waitpid(initdb, nullptr, 0);
        *error = "initdb failed (status " + std::to_string(made) + "):\n" + this->log();
        return false;
    }
    return true;
}

// The cluster's folder in parent, the server's user's; under root, parent lets that user through
// (taken back at the end), and every folder above it must already.
bool Postgres::giveFolder(const std::string& parent, std::string* error)
{
    ServerUser user;
    if (!serverUser(&user, error))
        return false;
    std::filesystem::path folder = std::filesystem::absolute(parent).lexically_normal();
    if (folder.filename().empty())
        folder = folder.parent_path(); // written with a "/" at the end
    if (user.switchUser) {
        for (std::filesystem::path above = folder.parent_path();; above = above.parent_path()) {
            struct stat status{};
            if (stat(above.c_str(), &status) != 0 || !(status.st_mode & S_IXOTH)) {
                *error = "the postgres user cannot reach " + above.string() + ": put dataParent in a folder others may pass through, as /tmp";
                return false;
            }
            if (above == above.root_path())
                break;
        }
        struct stat status{};
        if (stat(folder.c_str(), &status) != 0) {
            *error = "no folder " + folder.string() + ": " + std::strerror(errno);
            return false;
        }
        if (!(status.st_mode & S_IXOTH)) {
            if (chmod(folder.c_str(), (status.st_mode & 07777) | S_IXOTH) != 0) {
                *error = "cannot let postgres through " + folder.string() + ": " + std::strerror(errno);
                return false;
            }
            m_given = folder.string();
            m_givenMode = status.st_mode & 07777;
        }
    }
    m_data = (folder / "kousuan-pg-data").string();
    if (mkdir(m_data.c_str(), 0700) != 0 || (user.switchUser && chown(m_data.c_str(), user.uid, user.gid) != 0)) {
        *error = "cannot make the cluster's folder " + m_data + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Starts postgres with m_arguments and waits until it accepts connections.
bool Postgres::launch(std::string* error)
{
    ServerUser user;
    if (!serverUser(&user, error))
        return false;
    m_pid = spawn(user, std::string(kBinaries) + "postgres", m_arguments, m_folder + "/log", true);
    if (m_pid < 0) {
        *error = "cannot start postgres";
        return false;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = -1;
    while (!ready(m_data + "/postmaster.pid", m_pid)) {
        status = waitFor(m_pid, std::chrono::milliseconds(20));
        if (status >= 0 || std::chrono::steady_clock::now() >= end)
            break;
    }
    if (status < 0 && ready(m_data + "/postmaster.pid", m_pid))
        return true;
    if (status >= 0)
        m_pid = -1;
    *error = "postgres did not start (status " + std::to_string(status) + "):\n" + this->log();
    return false;
}

// Starts the server listening on the socket and, with address, on a free port of that address; a
// free port may be taken by another program between the look and the server's bind: then again.
bool Postgres::listen(const char* address, const std::vector<std::string>& settings, std::string* error)
{
    for (int attempt = 1;; ++attempt) {
        if (address && (m_port = freePort(address)) < 0) {
            *error = std::string("no free port on ") + address + ": " + std::strerror(errno);
            return false;
        }
        m_arguments = {"-D", m_data, "-k", m_folder, "-p", std::to_string(m_port),
                       "-c", std::string("listen_addresses=") + (address ? address : ""), "-F", "-c",
                       "shared_buffers=16MB"};
        m_arguments.insert(m_arguments.end(), settings.begin(), settings.end());
        if (launch(error))
            return true;
        if (!address || m_pid > 0 || attempt == 3)
            return false;
    }
}

bool Postgres::start(bool tls, std::string* error)
{
    if (!make({}, error))
        return false;
    if (!tls)
        return listen(nullptr, {"-c", "max_connections=50"}, error);
    if (!makeCertificates(error))
        return false;
    // The socket for the administrator's set-up, TLS with a password for everyone else (a client
    // of 127.0.0.2 may come from any loopback address: the kernel picks 127.0.0.1).
    std::ofstream(m_data + "/pg_hba.conf", std::ios::trunc)
        << "local all all scram-sha-256\nhostssl all all 127.0.0.0/8 scram-sha-256\n";
    const bool listening = listen(kTlsAddress, {"-c", "max_connections=50", "-c", "ssl=on", "-c",
                                                "ssl_cert_file=" + m_folder + "/server.crt", "-c",
                                                "ssl_key_file=" + m_folder + "/server.key"},
                                  error);
    m_tlsPort = m_port;
    return listening;
}

std::unique_ptr<Postgres> Postgres::own(const Settings& settings, std::string* error)
{
    std::unique_ptr<Postgres> server(new Postgres);
    if (!server->make(settings.dataParent, error)
        || !server->listen(settings.tcp ? kTcpAddress : nullptr,
                           {"-c", "max_connections=" + std::to_string(settings.maxConnections)}, error))
        return nullptr;
    server->m_tcpPort = settings.tcp ? server->m_port : 0;
    return server;
}

bool Postgres::stop()
{
    if (m_pid <= 0)
        return false;
    if (m_paused)
        resume();
    kill(m_pid, SIGINT); // a fast shutdown: sessions are ended, nothing is waited for
    const bool stopped = waitFor(m_pid, std::chrono::seconds(30)) >= 0;
    if (!stopped) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
    return stopped;
}

bool Postgres::start()
{
    std::string error;
    if (m_pid > 0 || m_arguments.empty())
        return false;
    if (launch(&error))
        return true;
    std::ofstream(m_folder + "/log", std::ios::app) << error << "\n";
    return false;
}

// Sends signal to the server and to every process it started: first the server, waited for until
// it is stopped with SIGSTOP (then it starts no more), last with SIGCONT (children first).
bool Postgres::signalAll(int signal)
{
    if (m_pid <= 0)
        return false;
    const auto stopped = [](pid_t pid) {
        char state = 0;
        pid_t parent = 0;
        for (int i = 0; i < 500; ++i) {
            if (!processState(pid, &state, &parent) || state == 'T' || state == 'Z' || state == 'X')
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    };
    if (signal == SIGSTOP && (kill(m_pid, SIGSTOP) != 0 || !stopped(m_pid)))
        return false;
    std::vector<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        char state = 0;
        pid_t parent = 0;
        if (processState(std::stoi(name), &state, &parent) && parent == m_pid)
            children.push_back(std::stoi(name));
    }
    bool all = true;
    for (const pid_t child : children)
        all = kill(child, signal) == 0 && (signal != SIGSTOP || stopped(child)) && all;
    if (signal == SIGCONT)
        all = kill(m_pid, SIGCONT) == 0 && all;
    return all;
}

bool Postgres::pause()
{
    if (m_paused || !signalAll(SIGSTOP))
        return false;
    m_paused = true;
    return true;
}

bool Postgres::resume()
{
    if (!m_paused)
        return false;
    m_paused = false;
    return signalAll(SIGCONT);
}

Postgres::~Postgres()
{
    stop();
    std::error_code ignored;
    if (!m_data.empty() && m_data.rfind(m_folder + "/", 0) != 0)
        std::filesystem::remove_all(m_data, ignored);
    if (!m_given.empty())
        chmod(m_given.c_str(), m_givenMode);
    if (!m_folder.empty())
        std::filesystem::remove_all(m_folder, ignored);
}

std::string Postgres::uri(const std::string& user, const std::string& password, const std::string& database) const
{
    // The folder's name has only letters, digits, "-" and "/", which a URI may carry as they are,
    // except "/", written %2F.
    std::string host;
    for (const char c : m_folder)
        host += c == '/' ? std::string("%2F") : std::string(1, c);
    return "postgresql://" + user + ":" + password + "@" + host + ":" + std::to_string(m_port) + "/" + database;
}

std::string Postgres::adminUri(const std::string& database) const
{
    return uri(kSuperuser, m_password, database);
}

std::string Postgres::log() const
{
    return readFile(m_folder + "/log");
}

} // namespace kousuan::testing
