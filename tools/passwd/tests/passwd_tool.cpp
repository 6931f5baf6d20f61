/*
 * Drives a command line tool for tests in two ways: through pipes, with the whole input given at
 * once, or inside a pseudo-terminal, where keys are typed at prompts. A Terminal gathers what the
 * child prints in m_output, and waiting for a prompt searches all of that text. The two helpers at
 * the end play the dialogue in order, waiting for one prompt before typing the next answer.
 */
#include "passwd_tool.h"

#include <QProcess>
#include <QRegularExpression>

#include <csignal>
#include <string>
#include <vector>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace kousuan::passwd_test {

Run runTool(const QStringList& arguments, const QByteArray& input, const QProcessEnvironment& environment)
{
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(kTool, arguments);
    Run run;
    // A tool that does not start, crashes or runs past a minute leaves run as constructed, with
    // out and err unfilled.
    if (!tool.waitForStarted())
        return run;
    tool.write(input);
    // Closing the channel gives the tool end of file once the input is written; a tool that reads
    // to the end would otherwise wait on.
    tool.closeWriteChannel();
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit)
        return run;
    run.status = tool.exitCode();
    run.out = QString::fromUtf8(tool.readAllStandardOutput());
    run.err = QString::fromUtf8(tool.readAllStandardError());
    return run;
}

QByteArray twoLines(const QString& account, const QString& password)
{
    return (account + u'\n' + password + u'\n').toUtf8();
}

bool chineseOnly(const QString& text)
{
    static const QRegularExpression chinese(QStringLiteral("[\u4e00-\u9fff]{2}"));
    // Looks for English in brackets: "(not found)" matches, while "(12)" does not.
    static const QRegularExpression english(QStringLiteral("\\([A-Za-z ,;]+\\)"));
    return text.contains(chinese) && !text.contains(english);
}

Terminal::Terminal(const QStringList& command, const QStringList& extraEnvironment)
{
    // Everything exec needs is made before fork.
    std::vector<std::string> storage;
    for (const QString& word : command)
        storage.push_back(word.toStdString());
    const std::size_t arguments = storage.size();
    for (const QString& entry : QProcess::systemEnvironment() + extraEnvironment)
        storage.push_back(entry.toStdString());
    // The pointers are taken once storage is complete, since a growing vector moves its strings
    // and would leave earlier pointers dangling.
    std::vector<char*> argv;
    std::vector<char*> envp;
    for (std::size_t i = 0; i < storage.size(); ++i)
        (i < arguments ? argv : envp).push_back(storage[i].data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    m_child = ::forkpty(&m_master, nullptr, nullptr, nullptr);
    if (m_child == 0) {
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
}

Terminal::~Terminal()
{
    if (m_child > 0) {
        ::kill(m_child, SIGKILL);
        ::waitpid(m_child, nullptr, 0);
    }
    if (m_master >= 0)
        ::close(m_master);
}

bool Terminal::waitFor(const QByteArray& needle, int count)
{
    // The needle is counted over all output so far, so a prompt that appears a second time needs
    // count 2.
    for (int waited = 0; m_output.count(needle) < count; waited += 50) {
        if (waited >= 20000)
            return false;
        pollfd ready {m_master, POLLIN, 0};
        if (::poll(&ready, 1, 50) == 1) {
            char buffer[512];
            const ssize_t got = ::read(m_master, buffer, sizeof buffer);
            if (got <= 0)
                return false;
            m_output.append(buffer, got);
        }
    }
    return true;
}

bool Terminal::type(const QByteArray& keys)
{
    return ::write(m_master, keys.constData(), size_t(keys.size())) == keys.size();
}

bool Terminal::echoes() const
{
    termios mode {};
    return ::tcgetattr(m_master, &mode) == 0 && (mode.c_lflag & ECHO);
}

bool Terminal::setEcho(bool on)
{
    termios mode {};
    if (::tcgetattr(m_master, &mode) != 0)
        return false;
    mode.c_lflag = on ? (mode.c_lflag | ECHO) : (mode.c_lflag & ~tcflag_t(ECHO));
    return ::tcsetattr(m_master, TCSANOW, &mode) == 0;
}

bool Terminal::waitForEcho(bool on)
{
    for (int waited = 0; echoes() != on; waited += 10) {
        if (waited >= 20000)
            return false;
        ::usleep(10000);
    }
    return true;
}

int Terminal::finish()
{
    int status = -1;
    // Once reaped, the process id may be reused, so it is cleared to keep the destructor from
    // killing a stranger. The result is the raw wait status, not the exit code.
    if (::waitpid(m_child, &status, 0) == m_child)
        m_child = -1;
    return status;
}

bool reachPasswordPrompt(Terminal& terminal)
{
    return terminal.started() && terminal.waitFor(kAccountPrompt) && terminal.type("xiao ming\n")
           && terminal.waitFor(kPasswordPrompt);
}

bool answerPasswords(Terminal& terminal)
{
    return terminal.type("Ab 12-x\n") && terminal.waitFor(kAgainPrompt) && terminal.type("Ab 12-x\n")
           && terminal.waitFor(kStored);
}

} // namespace kousuan::passwd_test
