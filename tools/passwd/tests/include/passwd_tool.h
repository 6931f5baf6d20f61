// What the tests of kousuan-passwd share: the program run as a child, from a pipe or on a
// pseudo-terminal of the test's own, and what it shows.
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace kousuan::passwd_test {

inline const QString kTool = QStringLiteral(KOUSUAN_PASSWD_PATH);
inline const QByteArray kAccountPrompt = QStringLiteral("账户名：").toUtf8();
inline const QByteArray kPasswordPrompt = QStringLiteral("密码（输入时不显示）：").toUtf8();
inline const QByteArray kAgainPrompt = QStringLiteral("再次输入密码：").toUtf8();
inline const QByteArray kStored = QStringLiteral("已保存").toUtf8();

struct Run {
    int status = -1; // -1: did not start, crashed or hung
    QString out;
    QString err;
};

// Runs kousuan-passwd with arguments, input on its standard input, in environment.
Run runTool(const QStringList& arguments, const QByteArray& input = {},
            const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// The two lines of a pipe for the account name and the password.
QByteArray twoLines(const QString& account, const QString& password);

// Every message is Chinese, without the English notes in parentheses that earlier versions added.
bool chineseOnly(const QString& text);

// A program on a pseudo-terminal of the test's own, as in a terminal window: the test types on the
// keyboard side (the master) and reads what the screen would show.
class Terminal {
public:
    explicit Terminal(const QStringList& command, const QStringList& extraEnvironment = {});
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool started() const { return m_child > 0 && m_master >= 0; }
    pid_t pid() const { return m_child; }
    const QByteArray& output() const { return m_output; }

    // Reads until the output holds needle count times in all; false when 20 s go by first.
    bool waitFor(const QByteArray& needle, int count = 1);
    bool type(const QByteArray& keys);

    // Whether the terminal echoes what is typed (the master and the program's side share one setting).
    bool echoes() const;
    bool setEcho(bool on);
    // Waits until the echo is as wanted, which a program sets in its own time.
    bool waitForEcho(bool on);

    // Waits for the program to end; its wait status.
    int finish();

private:
    int m_master = -1;
    pid_t m_child = -1;
    QByteArray m_output;
};

// Answers the account prompt of kousuan-passwd on terminal; true once the password prompt shows.
bool reachPasswordPrompt(Terminal& terminal);

// Types the password at the prompt on screen and again at the next one; true once it is stored.
bool answerPasswords(Terminal& terminal);

} // namespace kousuan::passwd_test
