// For the end-to-end run: a PostgreSQL of the run's own (testing/postgres.h), for as long as the run
// needs it. Prints the administrator's connection URI as its first line, then stays until its standard
// input closes (the run ends, or is killed) or it is sent SIGTERM, and stops the server and removes
// its folder then.
// Exit status 1, with the reason on standard error, when the server cannot start.
#include "testing/postgres.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

#include <signal.h>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t told = 0;
}

int main()
{
    struct sigaction stop {};
    stop.sa_handler = [](int) { told = 1; }; // no SA_RESTART: the read below ends
    sigaction(SIGTERM, &stop, nullptr);
    std::string why;
    kousuan::testing::Postgres* server = kousuan::testing::Postgres::shared(&why);
    if (!server) {
        std::fprintf(stderr, "kousuan-e2e-postgres: %s\n", why.c_str());
        return 1;
    }
    std::printf("%s\n", server->adminUri("postgres").c_str());
    std::fflush(stdout);
    char buffer[256];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got == 0 || (got < 0 && errno != EINTR) || told)
            return 0;
    }
}
