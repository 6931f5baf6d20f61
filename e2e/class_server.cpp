// For the end-to-end run: a PostgreSQL of the run's own (testing/postgres.h), for as long as the run
// needs it. Prints the administrator's connection URI as its first line, then stays until its standard
// input closes (the run ends, or is killed) or it is sent SIGTERM, and stops the server and removes
// its folder then. SIGUSR1 pauses the server (its processes stopped: connections are accepted and
// never answered), SIGUSR2 resumes it; each is acknowledged with a line "paused" or "resumed".
// Exit status 1, with the reason on standard error, when the server cannot start.
#include "testing/postgres.h"

#include <cstdio>
#include <memory>
#include <string>

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

int main()
{
    std::string why;
    const std::unique_ptr<kousuan::testing::Postgres> server = kousuan::testing::Postgres::own({}, &why);
    if (!server) {
        std::fprintf(stderr, "kousuan-e2e-postgres: %s\n", why.c_str());
        return 1;
    }
    // The signals come through a descriptor, beside standard input; blocked only now, so that the
    // server's processes do not start with them blocked. The run sends none before the URI.
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGTERM, SIGUSR1, SIGUSR2})
        sigaddset(&signals, signal);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    const int told = signalfd(-1, &signals, SFD_CLOEXEC);
    if (told < 0) {
        std::perror("kousuan-e2e-postgres: signalfd");
        return 1;
    }
    std::printf("%s\n", server->adminUri("postgres").c_str());
    std::fflush(stdout);
    for (;;) {
        pollfd waits[] = {{STDIN_FILENO, POLLIN, 0}, {told, POLLIN, 0}};
        if (poll(waits, 2, -1) < 0)
            continue;
        if (waits[0].revents) {
            char buffer[256];
            if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
                return 0; // the run is gone
        }
        signalfd_siginfo signal {};
        if (waits[1].revents && read(told, &signal, sizeof signal) == sizeof signal) {
            if (signal.ssi_signo == SIGTERM)
                return 0;
            const bool pausing = signal.ssi_signo == SIGUSR1;
            const bool done = pausing ? server->pause() : server->resume();
            std::printf("%s\n", done ? (pausing ? "paused" : "resumed") : "failed");
            std::fflush(stdout);
        }
    }
}
