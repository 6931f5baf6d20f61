// The sandbox of every test program: a test program leaves no folder behind, also when it is the
// child of a test and ends at once, as a fatal error ends it, with no destructor run.
#include "testing/sandbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using kousuan::testing::Sandbox;

class SandboxTest : public QObject {
    Q_OBJECT

    // This program started again with how (--end-at-once or --return), with TMPDIR in scratch; the
    // HOME it ran with.
    static QString runChild(const QString& how, const QString& scratch, bool ownSandbox)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), scratch);
        if (ownSandbox)
            environment.remove(QStringLiteral("KOUSUAN_TEST_SANDBOX")); // as ctest starts a test
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {how});
        if (!child.waitForFinished(30000) || child.exitCode() != 0)
            return {};
        return QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
    }

    static QStringList left(const QString& folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    }

private slots:
    void childOfATest_staysInItsParentsFolders_andLeavesNothing()
    {
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        QCOMPARE(runChild(QStringLiteral("--end-at-once"), scratch.path(), false), Sandbox::home());
        QCOMPARE(left(scratch.path()), QStringList{});
    }

    void testStartedOnItsOwn_makesItsFolders_andRemovesThem()
    {
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString home = runChild(QStringLiteral("--return"), scratch.path(), true);
        QVERIFY2(home.startsWith(scratch.path() + QStringLiteral("/kousuan-test-")), qPrintable(home));
        QCOMPARE(left(scratch.path()), QStringList{});
    }
};

int main(int argc, char** argv)
{
    const bool child = argc == 2 && (std::strcmp(argv[1], "--end-at-once") == 0 || std::strcmp(argv[1], "--return") == 0);
    Sandbox sandbox;
    if (child) {
        std::printf("%s\n", qPrintable(Sandbox::home()));
        std::fflush(stdout);
        if (std::strcmp(argv[1], "--end-at-once") == 0)
            std::_Exit(0);
        return 0;
    }
    QCoreApplication app(argc, argv);
    SandboxTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "sandbox_test.moc"
