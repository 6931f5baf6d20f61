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

// The server's own report that it accepts connections: "ready" on the eighth line of postmaster.pid.
bool ready(const std::string& pidFile)
{
    std::istringstream lines(readFile(pidFile));
    std::string line;
    for (int i = 0; i < 8 && std::getline(lines, line); ++i) {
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

bool Postgres::start(bool tls, std::string* error)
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
    const std::string data = m_folder + "/data";
    const pid_t initdb = spawn(user, std::string(kBinaries) + "initdb",
                               {"-D", data, "-E", "UTF8", "--locale=C", "-U", kSuperuser, "--auth=scram-sha-256",
                                "--pwfile=" + pwfile, "--no-sync", "--no-instructions"},
                               log, false);
    const int made = initdb < 0 ? -2 : waitFor(initdb, std::chrono::seconds(120));
    if (made != 0) {
        if (made == -1)
            kill(initdb, SIGKILL), waitpid(initdb, nullptr, 0);
        *error = "initdb failed (status " + std::to_string(made) + "):\n" + this->log();
        return false;
    }
    std::vector<std::string> settings{"-c", "listen_addresses=", "-F", "-c", "shared_buffers=16MB", "-c",
                                      "max_connections=50"};
    if (tls) {
        if (!makeCertificates(error))
            return false;
        // The socket for the administrator's set-up, TLS with a password for everyone else (a client
        // of 127.0.0.2 may come from any loopback address: the kernel picks 127.0.0.1).
        std::ofstream(data + "/pg_hba.conf", std::ios::trunc)
            << "local all all scram-sha-256\nhostssl all all 127.0.0.0/8 scram-sha-256\n";
        settings = {"-c", std::string("listen_addresses=") + kTlsAddress, "-F", "-c", "shared_buffers=16MB", "-c",
                    "max_connections=50", "-c", "ssl=on", "-c", "ssl_cert_file=" + m_folder + "/server.crt", "-c",
                    "ssl_key_file=" + m_folder + "/server.key"};
    }
    // A free port may be taken by another program between the look and the server's bind: then again.
    for (int attempt = 1;; ++attempt) {
        if (tls && (m_port = freePort(kTlsAddress)) < 0) {
            *error = std::string("no free port on ") + kTlsAddress + ": " + std::strerror(errno);
            return false;
        }
        m_tlsPort = tls ? m_port : 0;
        std::vector<std::string> arguments{"-D", data, "-k", m_folder, "-p", std::to_string(m_port)};
        arguments.insert(arguments.end(), settings.begin(), settings.end());
        m_pid = spawn(user, std::string(kBinaries) + "postgres", arguments, log, true);
        if (m_pid < 0) {
            *error = "cannot start postgres";
            return false;
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int status = -1;
        while (!ready(data + "/postmaster.pid")) {
            status = waitFor(m_pid, std::chrono::milliseconds(20));
            if (status >= 0 || std::chrono::steady_clock::now() >= end)
                break;
        }
        if (status < 0 && ready(data + "/postmaster.pid"))
            return true;
        if (status >= 0)
            m_pid = -1;
        if (!tls || status < 0 || attempt == 3) {
            *error = "postgres did not start (status " + std::to_string(status) + "):\n" + this->log();
            return false;
        }
    }
}

void Postgres::stop()
{
    if (m_pid > 0) {
        kill(m_pid, SIGINT); // a fast shutdown: sessions are ended, nothing is waited for
        if (waitFor(m_pid, std::chrono::seconds(30)) < 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
    }
    if (!m_folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
}

Postgres::~Postgres()
{
    stop();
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
