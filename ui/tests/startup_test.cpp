// kousuan started where no window can open: one clear line and the program's fatal status (-1, read
// as 255), not Qt's abort and a core dump.
#include "testing/sandbox.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

class StartupTest : public QObject {
    Q_OBJECT

private slots:
    void withoutADisplay_endsWithOneLineAndTheFatalStatus_data()
    {
        QTest::addColumn<QString>("display"); // empty: DISPLAY not set
        QTest::newRow("DISPLAY not set") << QString();
        // Well formed, but with no X server expected at that number, so connecting fails; the next
        // row fails on the name itself.
        QTest::newRow("DISPLAY naming no server") << QStringLiteral(":4242");
        QTest::newRow("DISPLAY that is no display name") << QStringLiteral("no such display");
    }
    void withoutADisplay_endsWithOneLineAndTheFatalStatus()
    {
        QFETCH(QString, display);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Overrides a platform set for the test run, such as offscreen, on which a window could
        // open without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (display.isEmpty())
            environment.remove(QStringLiteral("DISPLAY"));
        else
            environment.insert(QStringLiteral("DISPLAY"), display);
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(KOUSUAN_PROGRAM), {});
        // Also false when the program could not be started or still runs after 60 seconds.
        QVERIFY(program.waitForFinished(60000));
        const QString errors = QString::fromUtf8(program.readAllStandardError());
        // Comes before the exit code, which means nothing after a crash; a process ended by
        // abort's signal reports CrashExit.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit); // no abort
        QCOMPARE(program.exitCode(), 255);
        // One newline in all, together with the text ending in it, proves a single complete line.
        QCOMPARE(errors.count(u'\n'), 1);
        QVERIFY2(errors.endsWith(u'\n') && errors.contains(QStringLiteral("DISPLAY")), qPrintable(errors));
        QVERIFY2(errors.contains(QStringLiteral("无法打开窗口")), qPrintable(errors));
        QVERIFY(program.readAllStandardOutput().isEmpty());
    }
};

KOUSUAN_TEST_GUILESS_MAIN(StartupTest)
#include "startup_test.moc"
