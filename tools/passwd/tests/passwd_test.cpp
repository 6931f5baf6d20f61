// kousuan-passwd as a user runs it: from a pipe, on a terminal (a pseudo-terminal, and a real
// job-control shell for Ctrl-Z and fg), with its options and exit statuses; every refusal and every
// failure changes nothing and says why, in Chinese.
#include "testing/sandbox.h"
#include "testing/small_disk.h"
#include "credential_fixture.h"
#include "kousuan/version.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using kousuan::CredentialCheck;
using namespace kousuan::credential_test;

namespace {

const QString kTool = QStringLiteral(KOUSUAN_PASSWD_PATH);
const QByteArray kAccountPrompt = QStringLiteral("账户名：").toUtf8();
const QByteArray kPasswordPrompt = QStringLiteral("密码（输入时不显示）：").toUtf8();
const QByteArray kAgainPrompt = QStringLiteral("再次输入密码：").toUtf8();
const QByteArray kStored = QStringLiteral("已保存").toUtf8();

struct Run {
    int status = -1; // -1: did not start, crashed or hung
    QString out;
    QString err;
};

Run runTool(const QStringList& arguments, const QByteArray& input = {},
            const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(kTool, arguments);
    Run run;
    if (!tool.waitForStarted())
        return run;
    tool.write(input);
    tool.closeWriteChannel();
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit)
        return run;
    run.status = tool.exitCode();
    run.out = QString::fromUtf8(tool.readAllStandardOutput());
    run.err = QString::fromUtf8(tool.readAllStandardError());
    return run;
}

// Every message is Chinese, without the English notes in parentheses that earlier versions added.
bool chineseOnly(const QString& text)
{
    static const QRegularExpression chinese(QStringLiteral("[\u4e00-\u9fff]{2}"));
    static const QRegularExpression english(QStringLiteral("\\([A-Za-z ,;]+\\)"));
    return text.contains(chinese) && !text.contains(english);
}

// A program on a pseudo-terminal of the test's own, as in a terminal window: the test types on the
// keyboard side (the master) and reads what the screen would show.
class Terminal {
public:
    Terminal(const QStringList& command, const QStringList& extraEnvironment = {})
    {
        // Everything exec needs is made before fork.
        std::vector<std::string> storage;
        for (const QString& word : command)
            storage.push_back(word.toStdString());
        const std::size_t arguments = storage.size();
        for (const QString& entry : QProcess::systemEnvironment() + extraEnvironment)
            storage.push_back(entry.toStdString());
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
    ~Terminal()
    {
        if (m_child > 0) {
            ::kill(m_child, SIGKILL);
            ::waitpid(m_child, nullptr, 0);
        }
        if (m_master >= 0)
            ::close(m_master);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool started() const { return m_child > 0 && m_master >= 0; }
    pid_t pid() const { return m_child; }
    const QByteArray& output() const { return m_output; }

    // Reads until the output holds needle count times in all; false when 20 s go by first.
    bool waitFor(const QByteArray& needle, int count = 1)
    {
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

    bool type(const QByteArray& keys) { return ::write(m_master, keys.constData(), size_t(keys.size())) == keys.size(); }

    // Whether the terminal echoes what is typed (the master and the program's side share one setting).
    bool echoes() const
    {
        termios mode {};
        return ::tcgetattr(m_master, &mode) == 0 && (mode.c_lflag & ECHO);
    }
    bool setEcho(bool on)
    {
        termios mode {};
        if (::tcgetattr(m_master, &mode) != 0)
            return false;
        mode.c_lflag = on ? (mode.c_lflag | ECHO) : (mode.c_lflag & ~tcflag_t(ECHO));
        return ::tcsetattr(m_master, TCSANOW, &mode) == 0;
    }
    // Waits until the echo is as wanted, which a program sets in its own time.
    bool waitForEcho(bool on)
    {
        for (int waited = 0; echoes() != on; waited += 10) {
            if (waited >= 20000)
                return false;
            ::usleep(10000);
        }
        return true;
    }

    // Waits for the program to end; its wait status.
    int finish()
    {
        int status = -1;
        if (::waitpid(m_child, &status, 0) == m_child)
            m_child = -1;
        return status;
    }

private:
    int m_master = -1;
    pid_t m_child = -1;
    QByteArray m_output;
};

// Answers the account prompt of kousuan-passwd on terminal; true once the password prompt shows.
bool reachPasswordPrompt(Terminal& terminal)
{
    return terminal.started() && terminal.waitFor(kAccountPrompt) && terminal.type("xiao ming\n")
           && terminal.waitFor(kPasswordPrompt);
}

// Types the password at the prompt on screen and again at the next one; true once it is stored.
bool answerPasswords(Terminal& terminal)
{
    return terminal.type("Ab 12-x\n") && terminal.waitFor(kAgainPrompt) && terminal.type("Ab 12-x\n")
           && terminal.waitFor(kStored);
}

} // namespace

class PasswdTest : public CredentialCase {
    Q_OBJECT

private:
    static QByteArray input(const QString& account, const QString& password)
    {
        return (account + u'\n' + password + u'\n').toUtf8();
    }

private slots:
    void fromAPipe_setsAPrivateFileThatAccepts()
    {
        // Only the line ending goes: the trailing space is part of the account name.
        const Run run = runTool({}, QStringLiteral("小明 \r\nAb 12-x密码\n").toUtf8());
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QVERIFY(run.out.contains(file()));
        QVERIFY2(chineseOnly(run.out), qPrintable(run.out));
        QCOMPARE(modeOf(file()), mode_t(0600));
        QCOMPARE(kousuan::checkCredential(gbk(QStringLiteral("小明 ")), gbk(kPassword)), CredentialCheck::Accepted);
        QCOMPARE(kousuan::checkCredential(gbk(QStringLiteral("小明")), gbk(kPassword)), CredentialCheck::Refused);
    }

    void fromAPipe_refusesBadInput_andChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("message");
        const QString twoLines = QStringLiteral("需要两行输入");
        const QString control = QStringLiteral("控制字符");
        const QByteArray tooLong(int(4 * kousuan::kMaxCredentialTextLength + 1), 'a');
        QTest::newRow("one line only") << QByteArray("name\n") << twoLines;
        QTest::newRow("no input") << QByteArray() << twoLines;
        QTest::newRow("empty account") << QByteArray("\npassword\n") << QStringLiteral("账户名不能为空");
        QTest::newRow("empty password") << QByteArray("name\n\n") << QStringLiteral("密码不能为空");
        QTest::newRow("account GBK cannot hold") << QStringLiteral("한글\npassword\n").toUtf8() << QStringLiteral("GBK");
        QTest::newRow("password that is no UTF-8") << QByteArray("name\n\xC3\x28\n") << QStringLiteral("UTF-8");
        QTest::newRow("password with a tab") << QByteArray("name\npass\tword\n") << control;
        QTest::newRow("password with ESC") << QByteArray("name\n\x1b[Aup\n") << control;
        QTest::newRow("password with NUL") << QByteArray("name\npass\0word\n", 15) << control;
        QTest::newRow("password with a backspace") << QByteArray("name\npass\bword\n") << control;
        QTest::newRow("account with a tab") << QByteArray("xiao\tming\npassword\n") << control;
        QTest::newRow("account with NUL") << QByteArray("xiao\0ming\npassword\n", 19) << control;
        QTest::newRow("account far too long") << tooLong + "\npassword\n" << QStringLiteral("账户名太长");
        QTest::newRow("password far too long, without its end") << "name\n" + tooLong + tooLong
                                                                << QStringLiteral("密码太长");
        QTest::newRow("account one character too long")
            << QByteArray(int(kousuan::kMaxCredentialTextLength) + 1, 'a') + "\npassword\n" << QStringLiteral("账户名太长");
    }
    void fromAPipe_refusesBadInput_andChangesNothing()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, message);
        writeFile(file(), valid_, 0600);
        const Run run = runTool({}, input);
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(message) && chineseOnly(run.err), qPrintable(run.err));
        QCOMPARE(readAll(file()), valid_);
    }

    void onATerminal_asksTwiceWithoutEcho_data()
    {
        QTest::addColumn<QByteArray>("again");
        QTest::addColumn<bool>("stored");
        QTest::newRow("same password twice") << QByteArray("Ab 12-x") << true;
        QTest::newRow("second password differs") << QByteArray("Ab 12-y") << false;
    }
    void onATerminal_asksTwiceWithoutEcho()
    {
        QFETCH(QByteArray, again);
        QFETCH(bool, stored);
        Terminal terminal({kTool});
        QVERIFY(terminal.started());
        // Each answer waits for its prompt: switching the echo off drops what was typed ahead.
        QVERIFY(terminal.waitFor(kAccountPrompt));
        QVERIFY(terminal.echoes());
        QVERIFY(terminal.type("xiao ming\n"));
        QVERIFY(terminal.waitFor(kPasswordPrompt));
        QVERIFY(!terminal.echoes());
        QVERIFY(terminal.type("Ab 12-x\n"));
        QVERIFY(terminal.waitFor(kAgainPrompt));
        QVERIFY(terminal.type(again + "\n"));
        QVERIFY(terminal.waitFor(stored ? kStored : QStringLiteral("不一样").toUtf8()));
        const int status = terminal.finish();
        const QByteArray& output = terminal.output();
        QVERIFY2(WIFEXITED(status) && (WEXITSTATUS(status) == 0) == stored, output.constData());
        QVERIFY(terminal.echoes());
        QVERIFY2(output.contains("xiao ming"), output.constData()); // the account name is echoed
        QVERIFY2(!output.contains("Ab 12-"), output.constData());  // the passwords are not
        QVERIFY2(chineseOnly(QString::fromUtf8(output)), output.constData());
        QCOMPARE(kousuan::checkCredential("xiao ming", "Ab 12-x"),
                 stored ? CredentialCheck::Accepted : CredentialCheck::NotSetUp);
    }

    // Ctrl-Z at the password prompt and fg in a real shell with job control: the echo is on while the
    // program is stopped, and off again for the password typed after fg.
    void onATerminal_afterCtrlZAndFg_theEchoIsOffAgain()
    {
        if (!QFile::exists(QStringLiteral("/bin/bash")))
            QSKIP("this test drives bash's job control, and there is no /bin/bash");
        Terminal shell({QStringLiteral("/bin/bash"), QStringLiteral("--norc"), QStringLiteral("--noprofile"),
                        QStringLiteral("-i")},
                       {QStringLiteral("PS1=$ "), QStringLiteral("TERM=dumb"), QStringLiteral("HISTFILE=/dev/null")});
        QVERIFY(shell.started());
        QVERIFY(shell.waitFor("$ "));
        QVERIFY(shell.type(kTool.toUtf8() + "\n"));
        QVERIFY(reachPasswordPrompt(shell));
        QVERIFY(shell.type("\x1a")); // Ctrl-Z
        QVERIFY2(shell.waitFor("Stopped") && shell.waitFor("$ ", 2), shell.output().constData());
        QVERIFY(shell.type("fg\n"));
        QVERIFY2(shell.waitFor(kPasswordPrompt, 2), shell.output().constData());
        QVERIFY(!shell.echoes());
        QVERIFY2(answerPasswords(shell), shell.output().constData());
        QVERIFY(shell.type("exit\n"));
        shell.finish();
        QVERIFY2(!shell.output().contains("Ab 12-"), shell.output().constData());
        QCOMPARE(kousuan::checkCredential("xiao ming", "Ab 12-x"), CredentialCheck::Accepted);
    }

    // A stop that cannot be caught (SIGSTOP), and a shell that puts the echo back on meanwhile: on
    // SIGCONT the program switches it off again before the password is typed.
    void onATerminal_afterSigstopAndSigcont_theEchoIsOffAgain()
    {
        Terminal terminal({kTool});
        QVERIFY(reachPasswordPrompt(terminal));
        QCOMPARE(::kill(terminal.pid(), SIGSTOP), 0);
        int status = 0;
        QCOMPARE(::waitpid(terminal.pid(), &status, WUNTRACED), terminal.pid());
        QVERIFY(WIFSTOPPED(status));
        QVERIFY(terminal.setEcho(true));
        QCOMPARE(::kill(terminal.pid(), SIGCONT), 0);
        QVERIFY(terminal.waitForEcho(false));
        QVERIFY2(answerPasswords(terminal), terminal.output().constData());
        terminal.finish();
        QVERIFY2(!terminal.output().contains("Ab 12-"), terminal.output().constData());
        QCOMPARE(kousuan::checkCredential("xiao ming", "Ab 12-x"), CredentialCheck::Accepted);
    }

    void onATerminal_ctrlC_endsTheProgramWithTheEchoBackOn()
    {
        Terminal terminal({kTool});
        QVERIFY(reachPasswordPrompt(terminal));
        QVERIFY(!terminal.echoes());
        QVERIFY(terminal.type("\x03")); // Ctrl-C
        const int status = terminal.finish();
        QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
        QVERIFY(terminal.echoes());
        QCOMPARE(kousuan::credentialFileState(), CredentialCheck::NotSetUp);
    }

    void onATerminal_aBadAccountIsRefusedBeforeThePassword()
    {
        Terminal terminal({kTool});
        QVERIFY(terminal.started());
        QVERIFY(terminal.waitFor(kAccountPrompt));
        QVERIFY(terminal.type("xiao\x16\tming\n")); // Ctrl-V makes the tab a character of the line
        QVERIFY(terminal.waitFor(QStringLiteral("控制字符").toUtf8()));
        const int status = terminal.finish();
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 1);
        QVERIFY2(!terminal.output().contains(kPasswordPrompt), terminal.output().constData());
    }

    void check_tellsWhetherACredentialIsSet()
    {
        const auto check = [] { return runTool({QStringLiteral("--check")}); };
        Run run = check();
        QCOMPARE(run.status, 1);
        QVERIFY2(run.out.contains(QStringLiteral("尚未设置")), qPrintable(run.out));
        writeFile(file(), valid_, 0600);
        run = check();
        QCOMPARE(run.status, 0);
        QVERIFY2(run.out.contains(QStringLiteral("已设置")) && run.out.contains(file()), qPrintable(run.out));
        writeFile(file(), valid_, 0644);
        run = check();
        QCOMPARE(run.status, 3); // not 2, which is wrong usage
        QVERIFY2(run.out.contains(QStringLiteral("无法使用")) && run.out.contains(QStringLiteral("600")), qPrintable(run.out));
        writeFile(file(), valid_, 0600);
        QCOMPARE(::chmod(QFile::encodeName(credentialFolder()).constData(), 0777), 0);
        run = check();
        QCOMPARE(run.status, 3);
        QVERIFY2(run.out.contains(QStringLiteral("chmod go-w")), qPrintable(run.out));
        for (const QString& text : {run.out, run.err})
            QVERIFY(text.isEmpty() || chineseOnly(text));
        QCOMPARE(readAll(file()), valid_);
    }

    void options_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output"); // what standard output holds; standard error then is empty
        QTest::addColumn<QString>("error");  // what standard error holds; standard output then is empty
        const QString version = QStringLiteral("kousuan-passwd %1\n").arg(QLatin1StringView(kousuan::kVersion));
        const QString unknown = QStringLiteral("未知的选项：");
        const QString extra = QStringLiteral("多余的参数：");
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0 << QStringLiteral("用法：kousuan-passwd") << QString();
        QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << 0 << QStringLiteral("--check") << QString();
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0 << version << QString();
        QTest::newRow("an unknown option") << QStringList{QStringLiteral("--bogus")} << 2 << QString() << unknown + QStringLiteral("--bogus");
        QTest::newRow("an unknown short option") << QStringList{QStringLiteral("-x")} << 2 << QString() << unknown + QStringLiteral("-x");
        QTest::newRow("an unknown option before --help") << QStringList{QStringLiteral("--bogus"), QStringLiteral("--help")} << 2
                                                        << QString() << unknown;
        QTest::newRow("an argument") << QStringList{QStringLiteral("小明")} << 2 << QString() << extra + QStringLiteral("小明");
        QTest::newRow("a lone -") << QStringList{QStringLiteral("-")} << 2 << QString() << extra + QStringLiteral("-");
        QTest::newRow("--check with an argument") << QStringList{QStringLiteral("--check"), QStringLiteral("x")} << 2
                                                  << QString() << extra + QStringLiteral("x");
        QTest::newRow("--help after --") << QStringList{QStringLiteral("--"), QStringLiteral("--help")} << 2 << QString()
                                         << extra + QStringLiteral("--help");
        QTest::newRow("--check --") << QStringList{QStringLiteral("--check"), QStringLiteral("--")} << 1
                                    << QStringLiteral("尚未设置") << QString();
    }
    void options()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, output);
        QFETCH(QString, error);
        const Run run = runTool(arguments, input(kAccount, kPassword));
        QCOMPARE(run.status, status);
        QVERIFY2(output.isEmpty() ? run.out.isEmpty() : run.out.contains(output), qPrintable(run.out));
        QVERIFY2(error.isEmpty() ? run.err.isEmpty() : run.err.contains(error), qPrintable(run.err));
        if (status == 2)
            QVERIFY2(run.err.contains(QStringLiteral("--help")) && chineseOnly(run.err), qPrintable(run.err));
        QCOMPARE(kousuan::credentialFileState(), CredentialCheck::NotSetUp); // nothing was set
    }

    void help_documentsTheExitStatusesInChinese()
    {
        const Run run = runTool({QStringLiteral("--help")});
        QCOMPARE(run.status, 0);
        QVERIFY(chineseOnly(run.out));
        for (const QString& word : {QStringLiteral("--check"), QStringLiteral("--version"), QStringLiteral("--"),
                                    QStringLiteral("退出状态"), QStringLiteral("  3  "), file()})
            QVERIFY2(run.out.contains(word), qPrintable(word));
    }

    void doubleDash_endsTheOptions_andTheLoginIsSet()
    {
        const Run run = runTool({QStringLiteral("--")}, input(kAccount, kPassword));
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QCOMPARE(kousuan::checkCredential(gbk(kAccount), gbk(kPassword)), CredentialCheck::Accepted);
    }

    void aResultThatCannotBeWritten_isNoSuccess()
    {
        if (!QFile::exists(QStringLiteral("/dev/full")))
            QSKIP("no /dev/full to write to");
        QProcess tool;
        tool.setStandardOutputFile(QStringLiteral("/dev/full"));
        tool.start(kTool, {QStringLiteral("--version")});
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 1);
        QVERIFY(chineseOnly(QString::fromUtf8(tool.readAllStandardError())));
    }

    // A disk that fills up: exit status 1 and a message, the old file as it was, nothing else left.
    void onAFullDisk_failsAndKeepsTheOldFile()
    {
        const kousuan::testing::SmallDisk disk(config_->filePath(QStringLiteral("disk")), 64);
        KOUSUAN_REQUIRE_SMALL_DISK(disk);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(disk.folder()));
        writeFile(file(), valid_, 0600);
        QVERIFY(disk.fill());
        const Run run = runTool({}, input(QStringLiteral("小红"), QStringLiteral("other")));
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(QStringLiteral("原来的设置没有改变")) && chineseOnly(run.err), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
        QCOMPARE(readAll(file()), valid_);
        QCOMPARE(entriesOf(credentialFolder()), QStringList{QStringLiteral("credential")});
    }

    // What sudo -E kousuan-passwd does: root with the user's HOME, before the user has ~/.config.
    void asRootWithAUsersHome_refusesAndMakesNothing()
    {
        const QString home = config_->filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(home));
        if (!giveToNobody(home))
            QSKIP("a home folder of another user needs root to make");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        const Run run = runTool({}, input(kAccount, kPassword), environment);
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(QStringLiteral("nobody")) && run.err.contains(QStringLiteral("身份运行")), qPrintable(run.err));
        QCOMPARE(entriesOf(home), QStringList());
    }

    void aLinkedFolder_isNotWrittenThrough()
    {
        const QString real = config_->filePath(QStringLiteral("real"));
        QVERIFY(QDir().mkpath(real));
        QVERIFY(QFile::link(real, credentialFolder()));
        const Run run = runTool({}, input(kAccount, kPassword));
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(QStringLiteral("符号链接")), qPrintable(run.err));
        QCOMPARE(entriesOf(real), QStringList());
    }

    // Writers killed at any moment: the login is always the old one or the new one, whole, and no
    // temporary file outlives the next write.
    void killedWriters_leaveTheOldOrTheNewLogin()
    {
        writeFile(file(), valid_, 0600);
        const QByteArray newLogin = input(QStringLiteral("小红"), QStringLiteral("other"));
        static const QRegularExpression temporary(QStringLiteral("^\\.credential\\.[A-Za-z0-9]{6}$"));
        for (int delay = 0; delay < 200; delay += 10) {
            QProcess tool;
            tool.start(kTool, {});
            QVERIFY(tool.waitForStarted());
            tool.write(newLogin);
            tool.closeWriteChannel();
            ::usleep(useconds_t(delay) * 1000);
            tool.kill();
            QVERIFY(tool.waitForFinished(60000));
            const bool old = kousuan::checkCredential(gbk(kAccount), gbk(kPassword)) == CredentialCheck::Accepted;
            const bool now = kousuan::checkCredential(gbk(QStringLiteral("小红")), "other") == CredentialCheck::Accepted;
            QVERIFY2(old != now, qPrintable(QStringLiteral("killed after %1 ms").arg(delay)));
            for (const QString& entry : entriesOf(credentialFolder()))
                QVERIFY2(entry == QStringLiteral("credential") || temporary.match(entry).hasMatch(), qPrintable(entry));
        }
        QCOMPARE(runTool({}, newLogin).status, 0);
        QCOMPARE(entriesOf(credentialFolder()), QStringList{QStringLiteral("credential")});
    }
};

KOUSUAN_TEST_GUILESS_MAIN(PasswdTest)
#include "passwd_test.moc"
