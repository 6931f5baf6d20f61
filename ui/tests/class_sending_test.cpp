// The program's side of sending to a class: libpq stays out of the process until a class is joined
// (not at the login window's first paint even then, and not after a graded sheet while none is), and
// what may still wait at the end goes to a program started in a session of its own.
#include "journal_drive.h"
#include "support/ui_support.h"
#include "testing/sandbox.h"

#include "journal/recorder.h"
#include "windows/class_sending.h"
#include "windows/forms.h"
#include "windows/journal_calls.h"
#include "windows/program.h"

#include "engine/sheet_state.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <fstream>
#include <memory>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kousuan;

namespace {

const QString kAccount = QStringLiteral("小明");
const QString kPassword = QStringLiteral("kou suan 123");

// A join text for a server that is not there: a socket folder that does not exist.
const QByteArray kUnreachable = "postgresql://kc_00000000000000000000000000000000:pw@%2Fnonexistent%2Fkousuan/kousuan\n";

bool libpqMapped()
{
    std::ifstream maps("/proc/self/maps");
    std::stringstream all;
    all << maps.rdbuf();
    return all.str().find("libpq.so") != std::string::npos;
}

QString joinFile()
{
    return testing::Sandbox::configHome() + QStringLiteral("/kousuan/class");
}

void writeJoinFile(const QByteArray& text)
{
    QDir().mkpath(testing::Sandbox::configHome() + QStringLiteral("/kousuan"));
    QFile file(joinFile());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
}

QByteArray contents(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class ClassSendingTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        uitest::startToolkit();
        uitest::quietPlatformNotes();
        const std::string error = uitest::storeTestLogin(kAccount, kPassword);
        QVERIFY2(error.empty(), error.c_str());
    }

    void cleanup() { QFile::remove(joinFile()); }

    // The real program, joined, to the login window's first paint: the dynamic loader names every
    // library it loads (LD_DEBUG), and libpq is not among them.
    void firstPaint_evenWhenJoined_loadsNoLibpq()
    {
        writeJoinFile(kUnreachable);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KOUSUAN_EXIT_AT_FIRST_PAINT"), QStringLiteral("1"));
        environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(KOUSUAN_PROGRAM), {});
        QVERIFY(program.waitForFinished(60000));
        const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
        QCOMPARE(program.exitCode(), 0);
        QVERIFY2(errors.contains(QStringLiteral("first-paint")), qPrintable(errors.right(2000)));
        QVERIFY2(errors.contains(QStringLiteral("libQt6Widgets")), "the loader named no library");
        QVERIFY2(!errors.contains(QStringLiteral("libpq")), "libpq was loaded before the first paint");
    }

    // The windows with the program's recorder and sender: signed in and a sheet graded while no class
    // is joined, libpq stays out; once the join file is there, the next graded sheet is sent, which
    // loads it (to fail against the missing server), and at the end sheets still wait.
    void gradedSheets_loadLibpqOnlyOnceJoined()
    {
        QVERIFY(!libpqMapped());
        engine::SheetState state;
        installSheetState(&state);
        QTemporaryDir data;
        const std::filesystem::path journalFile = data.filePath(QStringLiteral("journal.sqlite3")).toStdString();
        QStringList complaints;
        journal::Recorder recorder(journalFile, std::chrono::system_clock::now());
        installJournal(&recorder);
        auto sending = std::make_unique<ClassSending>(
            recorder, [journalFile] { return journalFile; },
            [] { return std::filesystem::path(joinFile().toStdString()); },
            [&complaints](const std::string& line) { complaints << QString::fromStdString(line); });

        uitest::MessageCatcher messages;
        Window* login = uitest::openFresh(loginForm());
        uitest::lineEditOf(uitest::componentNamed(*login, names::kAccountBox, Kind::EditBox))->setText(kAccount);
        uitest::lineEditOf(uitest::componentNamed(*login, names::kPasswordBox, Kind::EditBox))->setText(kPassword);
        uitest::clickButton(loginForm(), QStringLiteral("登陆"));
        uitest::settle();
        QCOMPARE(messages.texts, QStringList{QStringLiteral("登陆成功！")});
        Window* quiz = journaltest::startLevel(QStringLiteral("中等"));
        QVERIFY(quiz);
        journaltest::answerHalfRight(*quiz);
        journaltest::clickQuiz(QStringLiteral("提交"));
        QThread::msleep(500); // the sender's thread has had its time: nothing is joined, nothing loaded
        QVERIFY(!libpqMapped());

        writeJoinFile(kUnreachable);
        journaltest::clickQuiz(QStringLiteral("继续"));
        journaltest::answerHalfRight(*quiz);
        journaltest::clickQuiz(QStringLiteral("提交"));
        QTRY_VERIFY_WITH_TIMEOUT(libpqMapped(), 20000);
        QVERIFY(sending->stop());
        sending.reset();
        uitest::closeAllWindows();
        installJournal(nullptr);
        installSheetState(nullptr);
        QCOMPARE(complaints.size(), 1); // why the sheet waits, said once
    }

    void startDetached_givesTheProgramASessionAndNothingOfThisOnesTerminal()
    {
        QTemporaryDir folder;
        const QString script = folder.filePath(QStringLiteral("record"));
        const QString record = folder.filePath(QStringLiteral("recorded"));
        {
            QFile out(script);
            QVERIFY(out.open(QIODevice::WriteOnly));
            // What it was given, found before it opens anything of its own.
            out.write("#!/bin/sh\n"
                      "given=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
                      "held=closed; [ -e /proc/$$/fd/$KOUSUAN_TEST_FD ] && held=inherited\n"
                      "{ echo $$; cut -d' ' -f6 /proc/$$/stat; echo \"$given\"; echo $held;\n"
                      "  echo \"$KOUSUAN_TEST_MARK\" \"$@\"; } >\"$0.tmp\" && mv \"$0.tmp\" \"${0%/*}/recorded\"\n");
            out.close();
            QVERIFY(out.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        qputenv("KOUSUAN_TEST_MARK", "the environment as it is");
        const int held = ::open(script.toLocal8Bit().constData(), O_RDONLY); // not close-on-exec
        QVERIFY(held > 2);
        qputenv("KOUSUAN_TEST_FD", QByteArray::number(held));
        std::string why;
        const bool started = startDetached(script.toStdString(), {"send", "--background"}, &why);
        ::close(held);
        QVERIFY2(started, why.c_str());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 20000);
        const QStringList lines = QString::fromUtf8(contents(record)).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines[1], lines[0]); // the leader of a session of its own
        QCOMPARE(lines.mid(2, 3), QStringList(3, QStringLiteral("/dev/null")));
        QCOMPARE(lines[5], QStringLiteral("closed")); // nothing else this process holds
        QCOMPARE(lines[6], QStringLiteral("the environment as it is send --background"));

        QVERIFY(!startDetached(folder.filePath(QStringLiteral("missing")).toStdString(), {}, &why));
        QVERIFY2(!why.empty(), why.c_str());
    }
};

KOUSUAN_TEST_MAIN(ClassSendingTest)
#include "class_sending_test.moc"
