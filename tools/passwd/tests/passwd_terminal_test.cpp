// kousuan-passwd on a terminal: a pseudo-terminal of the test's own, and a real job-control shell
// for Ctrl-Z and fg. The password is never echoed, whatever stops or ends the program.
#include "testing/sandbox.h"
#include "credential_fixture.h"
#include "passwd_tool.h"

#include <QFile>
#include <QTest>

#include <csignal>

#include <sys/wait.h>

using kousuan::CredentialCheck;
using namespace kousuan::credential_test;
using namespace kousuan::passwd_test;

class PasswdTerminalTest : public CredentialCase {
    Q_OBJECT

private slots:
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
};

KOUSUAN_TEST_GUILESS_MAIN(PasswdTerminalTest)
#include "passwd_terminal_test.moc"
