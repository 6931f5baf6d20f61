#include "windows/class_sending.h"

#include "class/joined.h"
#include "journal/recorder.h"
#include "windows/journal_calls.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <spawn.h>

extern char** environ;

namespace kousuan {
namespace {

// The recorder's question at each grading. The join file's path is found at the first one (finding
// the configuration folder may read the password database), then each question is one stat.
std::function<bool()> joinedQuestion(std::function<std::filesystem::path()> joinFile)
{
    return [joinFile = std::move(joinFile), file = std::optional<std::filesystem::path>()]() mutable {
        if (!file)
            file = joinFile();
        return classroom::joinedFileThere(*file);
    };
}

} // namespace

ClassSending::ClassSending(journal::Recorder& recorder, classroom::Sender::JournalFile journalFile,
                           std::function<std::filesystem::path()> joinFile, classroom::Sender::Complaint complain)
    : m_recorder(recorder), m_journalFile(std::move(journalFile)), m_joinFile(joinFile), m_complain(std::move(complain))
{
    m_recorder.SetClass(joinedQuestion(std::move(joinFile)), [this] { wake(); });
    installSender(this);
}

ClassSending::~ClassSending()
{
    installSender(nullptr);
    m_recorder.SetClass({}, {}); // the recorder may outlive the sender it would wake
}

void ClassSending::wake()
{
    // Made here rather than with the program: the sender's code is first run once the account has
    // signed in, so none of it is read from the disk before the login window is painted.
    if (!m_sender)
        m_sender.emplace(m_journalFile,
                         [joinFile = m_joinFile](std::string* why) { return classroom::readJoined(joinFile(), why); },
                         m_complain);
    m_sender->wake();
}

bool ClassSending::stop()
{
    installSender(nullptr);
    return m_sender && m_sender->stop();
}

bool startDetached(const std::filesystem::path& program, const std::vector<std::string>& arguments, std::string* why)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    for (const int fd : {0, 1, 2})
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3); // nothing else this program holds open
    // A session of its own, no signal blocked and the usual ones as the system has them: nothing of
    // this program's terminal or handling reaches it.
    sigset_t none, usual;
    sigemptyset(&none);
    sigemptyset(&usual);
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM})
        sigaddset(&usual, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &usual);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> words{program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int error = posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        *why = std::strerror(error);
    return error == 0;
}

void handOverWaitingSheets()
{
    std::error_code failed;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
    const std::filesystem::path sender = self.parent_path() / "kousuan-class";
    std::string why = failed ? failed.message() : std::string();
    if (!failed && startDetached(sender, {"send", "--background"}, &why))
        return;
    std::fprintf(stderr, "kousuan: 无法启动 %s 发送等待的作业（%s）：它们留在练习记录里，下次启动时再发送\n",
                 sender.c_str(), why.c_str());
}

} // namespace kousuan
