// A real PostgreSQL server of the test program's own: a new cluster made by initdb (UTF8) in a
// temporary folder, listening only on a Unix socket in that folder, stopped and removed when the
// program ends. PostgreSQL refuses to run as root, so under root (as in CI) the cluster belongs to
// the `postgres` system user and its programs run as that user. A server that cannot start is a
// failure of the test, with the reason, never a skip.
//
// A test of connections beyond this machine has a second server of its own (overTls): it also
// listens on 127.0.0.2, a loopback address that is not one of the names of this machine, on a free
// port, with TLS only (hostssl, SCRAM-SHA-256) and a certificate for that address signed by a
// certificate authority the test made with the openssl program; another authority, which signed
// nothing of the server's, stands beside it.
//
// One server serves the whole test program: start() is called once, by the first test that needs
// it (or a GoogleTest environment), and the server ends with the program. When the test program is
// killed, the server goes too (it is told to quit when its parent dies); only the folder stays then.
//
// A test that stops, pauses or fills its server has one of its own (own): made for that test, with
// its settings, ended and removed when the test lets it go. stop() and start() end it and start it
// again on the same cluster and port; pause() stops the server's processes with SIGSTOP, so that it
// accepts connections (the kernel does, into the listening socket's queue) and never answers, until
// resume().
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kousuan::testing {

class Postgres {
public:
    // The program's one server, started on the first call. Null, with *error set, when it cannot start.
    static Postgres* shared(std::string* error);
    // The program's one server that also listens over TLS on 127.0.0.2, started on the first call.
    static Postgres* overTls(std::string* error);

    struct Settings {
        int maxConnections = 100; // max_connections (3 of them are kept for the superuser)
        // The folder the cluster is made in (a small disk of the test's own, testing/small_disk.h), or
        // empty for the server's temporary folder. Under root the folder is given to the postgres
        // user, and every folder above it must let others through (as /tmp does, and a folder under
        // the sandbox does not).
        std::string dataParent;
        bool tcp = false; // also listen on 127.0.0.1, on a free port (tcpPort())
    };
    // A server of the caller's own, started; null, with *error set, when it cannot start.
    static std::unique_ptr<Postgres> own(const Settings& settings, std::string* error);

    ~Postgres(); // resumes a paused server, stops it and removes its folders
    Postgres(const Postgres&) = delete;
    Postgres& operator=(const Postgres&) = delete;

    // The folder of the server's socket, and its port (the socket's name).
    const std::string& socketFolder() const { return m_folder; }
    int port() const { return m_port; }

    // The cluster's superuser and its password (SCRAM-SHA-256 over the socket, as for every role).
    static constexpr const char* kSuperuser = "kousuan_test_admin";
    const std::string& superuserPassword() const { return m_password; }

    // A libpq connection URI for user with password on database, over the socket.
    std::string uri(const std::string& user, const std::string& password, const std::string& database) const;
    // The superuser's URI on database.
    std::string adminUri(const std::string& database = "postgres") const;

    // Over TLS (overTls only): the address and port, and the certificate authorities in PEM: the one
    // that signed the server's certificate and another one.
    static constexpr const char* kTlsAddress = "127.0.0.2";
    int tlsPort() const { return m_tlsPort; }
    const std::string& authority() const { return m_authority; }
    const std::string& otherAuthority() const { return m_otherAuthority; }

    // What the server wrote to its log so far, for a failing test's message.
    std::string log() const;

    // A server of one's own (own) only. stop(): a fast shutdown (sessions are ended), waited for;
    // start(): the same cluster on the same port again, waited for until it accepts connections;
    // pause(): SIGSTOP to the server and every process of it; resume(): SIGCONT to them. False when it
    // did not happen (log() may say why).
    bool stop();
    bool start();
    bool pause();
    bool resume();
    bool running() const { return m_pid > 0; }
    static constexpr const char* kTcpAddress = "127.0.0.1";
    int tcpPort() const { return m_tcpPort; } // 0 without Settings::tcp

private:
    struct Once;
    Postgres() = default;
    bool start(bool tls, std::string* error);
    bool make(const std::string& dataParent, std::string* error);
    bool giveFolder(const std::string& parent, std::string* error);
    bool launch(std::string* error);
    bool listen(const char* address, const std::vector<std::string>& settings, std::string* error);
    bool makeCertificates(std::string* error);
    bool signalAll(int signal);

    static constexpr int kPort = 5432; // the socket is in a folder of its own: no other server shares it
    int m_port = kPort;
    std::string m_folder;
    std::string m_password;
    int m_pid = -1;
    int m_tlsPort = 0;
    int m_tcpPort = 0;
    std::string m_data;                   // the cluster's folder
    std::string m_given;                  // a folder the server's user was let through, and its mode before
    unsigned m_givenMode = 0;
    std::vector<std::string> m_arguments; // of postgres, for a start again
    bool m_paused = false;
    std::string m_authority;
    std::string m_otherAuthority;
};

} // namespace kousuan::testing
