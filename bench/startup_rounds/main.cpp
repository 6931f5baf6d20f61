// Start-up of several programs in interleaved rounds, each round in another order, so that a machine
// that grows busier or quieter while it runs weighs on every program alike.
//
//   startup_rounds image ROUNDS NAME PROGRAM [ARG...] [-- NAME PROGRAM [ARG...]]...
//       On the X server in DISPLAY: from the start of the process to the first image it puts into a
//       top-level window of its own (first_image.h), and its peak resident memory at that moment
//       (VmHWM, read once the process has been stopped). The process is then killed.
//   startup_rounds settle ROUNDS NAME PROGRAM ...
//       As image, but the process runs on for 1.5 s after its first image, doing what it does once
//       it is on screen; its peak resident memory is read then.
//   startup_rounds exit ROUNDS NAME PROGRAM ...
//       For a platform without a server (offscreen): the process is started with
//       KOUSUAN_EXIT_AT_FIRST_PAINT=1 and ends itself at its first paint; from its start to its end,
//       and its peak resident memory as the kernel counted it.
//
// Three rounds that are not counted come first. Prints one line per run, "<name> <round> <ms> <KiB>".
#include "first_image.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr char kProbeVariable[] = "KOUSUAN_EXIT_AT_FIRST_PAINT";
constexpr int kWarmupRounds = 3;
constexpr auto kRunLimit = std::chrono::seconds(30);
constexpr auto kSettleTime = std::chrono::milliseconds(1500);

struct Program {
    std::string name;
    std::vector<std::string> argv;
};

struct Sample {
    double ms = 0;
    long peakKiB = 0;
};

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "startup_rounds: %s\n", what.c_str());
    std::exit(1);
}

// The environment of this process without the probe's variable, and with it when asked.
std::vector<std::string> environmentFor(bool probe)
{
    std::vector<std::string> out;
    const std::string prefix = std::string(kProbeVariable) + "=";
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0)
            out.emplace_back(*entry);
    if (probe)
        out.push_back(prefix + "1");
    return out;
}

std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> out;
    for (std::string& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Starts the program with its output thrown away; returns its process id and the moment just before.
pid_t start(Program& program, std::vector<std::string>& environment, Clock::time_point& startedAt)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd <= 2; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    std::vector<char*> argv = pointers(program.argv);
    std::vector<char*> envp = pointers(environment);
    pid_t pid = 0;
    startedAt = Clock::now();
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        fail("cannot start " + program.argv[0] + ": " + std::strerror(error));
    return pid;
}

double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

long peakResidentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// settle: how long the program runs on after its first image before its memory is read.
Sample untilFirstImage(Program& program, FirstImageWatch& watch, Clock::duration settle)
{
    std::vector<std::string> environment = environmentFor(false);
    watch.reset();
    Clock::time_point startedAt;
    const pid_t pid = start(program, environment, startedAt);
    int status = 0;
    bool ended = false;
    const auto imageAt = watch.waitForImage(startedAt + kRunLimit, [&] {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        return ended;
    });
    if (!imageAt) {
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        fail(program.name + " put no image into a window" + (ended ? " before it ended" : " in time"));
    }
    if (settle > Clock::duration::zero()) {
        watch.idleUntil(*imageAt + settle);
        if (waitpid(pid, &status, WNOHANG) == pid)
            fail(program.name + " ended before its memory had settled");
    }
    kill(pid, SIGSTOP); // no more memory is touched while it is read
    waitpid(pid, &status, WUNTRACED);
    const Sample sample{millisecondsBetween(startedAt, *imageAt), peakResidentKiB(pid)};
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    watch.waitForDeparture(Clock::now() + std::chrono::seconds(5)); // the server has let it go
    return sample;
}

Sample untilExit(Program& program)
{
    std::vector<std::string> environment = environmentFor(true);
    Clock::time_point startedAt;
    const pid_t pid = start(program, environment, startedAt);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        fail("lost " + program.name);
    const Clock::time_point endedAt = Clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(program.name + " did not end at its first paint");
    return {millisecondsBetween(startedAt, endedAt), usage.ru_maxrss};
}

std::vector<Program> programsFrom(int argc, char** argv, int first)
{
    std::vector<Program> programs;
    for (int i = first; i < argc;) {
        Program program{argv[i++], {}};
        while (i < argc && std::strcmp(argv[i], "--") != 0)
            program.argv.emplace_back(argv[i++]);
        ++i; // past "--"
        if (program.argv.empty())
            fail("no program given for " + program.name);
        programs.push_back(std::move(program));
    }
    return programs;
}

} // namespace

int main(int argc, char** argv)
{
    const bool settle = argc > 1 && std::strcmp(argv[1], "settle") == 0;
    const bool image = settle || (argc > 1 && std::strcmp(argv[1], "image") == 0);
    const bool exit = argc > 1 && std::strcmp(argv[1], "exit") == 0;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 0;
    if ((!image && !exit) || rounds <= 0 || argc < 5) {
        std::fprintf(stderr, "usage: startup_rounds image|settle|exit ROUNDS NAME PROGRAM [ARG...] [-- NAME PROGRAM...]...\n");
        return 2;
    }
    std::vector<Program> programs = programsFrom(argc, argv, 3);
    std::unique_ptr<FirstImageWatch> watch;
    if (image)
        watch = std::make_unique<FirstImageWatch>();

    const Clock::duration settleTime = settle ? Clock::duration(kSettleTime) : Clock::duration::zero();
    const int count = static_cast<int>(programs.size());
    for (int round = -kWarmupRounds; round < rounds; ++round) {
        for (int k = 0; k < count; ++k) {
            Program& program = programs[static_cast<std::size_t>((k + std::max(round, 0)) % count)];
            const Sample sample = image ? untilFirstImage(program, *watch, settleTime) : untilExit(program);
            if (round >= 0)
                std::printf("%s %d %.3f %ld\n", program.name.c_str(), round, sample.ms, sample.peakKiB);
        }
    }
    return 0;
}
