#include "hidden_prompt.h"

#include <array>
#include <cerrno>
#include <csignal>

#include <termios.h>
#include <unistd.h>

namespace kousuan::passwd {
namespace {

volatile std::sig_atomic_t caughtSignal = 0; // the last signal that stops or ends the program
volatile std::sig_atomic_t continued = 0;    // a SIGCONT came

void record(int signal)
{
    if (signal == SIGCONT)
        continued = 1;
    else
        caughtSignal = signal;
}

bool stops(int signal)
{
    return signal == SIGTSTP || signal == SIGTTIN || signal == SIGTTOU;
}

// While it lives, the signals that stop or end the program interrupt the reading instead, so that
// the terminal can be put back first; a signal that was ignored stays ignored.
class WatchedSignals {
public:
    WatchedSignals()
    {
        struct sigaction watch {};
        watch.sa_handler = record;
        sigemptyset(&watch.sa_mask);
        for (const int signal : kSignals)
            sigaddset(&watch.sa_mask, signal);
        watch.sa_flags = 0; // no SA_RESTART: read returns with EINTR
        for (std::size_t i = 0; i < kSignals.size(); ++i) {
            ::sigaction(kSignals[i], nullptr, &m_saved[i]);
            m_watched[i] = kSignals[i] == SIGCONT || m_saved[i].sa_handler != SIG_IGN;
            if (m_watched[i])
                ::sigaction(kSignals[i], &watch, nullptr);
        }
    }
    ~WatchedSignals()
    {
        for (std::size_t i = 0; i < kSignals.size(); ++i)
            if (m_watched[i])
                ::sigaction(kSignals[i], &m_saved[i], nullptr);
    }
    WatchedSignals(const WatchedSignals&) = delete;
    WatchedSignals& operator=(const WatchedSignals&) = delete;

private:
    static constexpr std::array kSignals {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT};
    std::array<struct sigaction, kSignals.size()> m_saved {};
    std::array<bool, kSignals.size()> m_watched {};
};

// Puts the terminal back even from the background: with SIGTTOU blocked, the change is allowed.
void restoreTerminal(int fd, const termios& saved)
{
    sigset_t ttou;
    sigset_t before;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    ::pthread_sigmask(SIG_BLOCK, &ttou, &before);
    while (::tcsetattr(fd, TCSANOW, &saved) != 0 && errno == EINTR) {
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void show(std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace

LineReader::Status askHidden(LineReader& reader, int fd, std::string_view prompt, std::string& line)
{
    for (;;) {
        termios saved {};
        if (::tcgetattr(fd, &saved) != 0)
            return LineReader::Status::Failed;
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL; // the Enter still moves to the next line

        caughtSignal = 0;
        continued = 0;
        LineReader::Status status = LineReader::Status::Interrupted;
        {
            WatchedSignals watched;
            // The echo goes off before the prompt shows, so nothing typed after the prompt is echoed;
            // TCSAFLUSH drops what was typed before it, which the echo has shown.
            if (::tcsetattr(fd, TCSAFLUSH, &quiet) == 0) {
                show(prompt);
                while (!caughtSignal) {
                    status = reader.next(line);
                    if (status != LineReader::Status::Interrupted)
                        break;
                    if (continued) {
                        continued = 0;
                        ::tcsetattr(fd, TCSANOW, &quiet);
                    }
                }
            } else if (!caughtSignal) {
                status = LineReader::Status::Failed;
            }
            restoreTerminal(fd, saved);
        }
        const int signal = caughtSignal;
        if (!signal)
            return status;
        wipe(line);
        reader.dropPartialLine();
        // Now with the program's own handling of the signal: it stops or ends as it would have.
        ::raise(signal);
        if (!stops(signal))
            return LineReader::Status::Interrupted;
        show("\n");
    }
}

} // namespace kousuan::passwd
