// kousuan-passwd as a user runs it from a pipe and from scripts: its input, options and exit
// statuses; every refusal and every failure changes nothing and says why, in Chinese.
#include "testing/sandbox.h"
#include "credential_fixture.h"
#include "passwd_tool.h"
#include "testing/small_disk.h"
#include "testing/stand_in.h"
#include "kousuan/version.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using kousuan::CredentialCheck;
using namespace kousuan::credential_test;
using namespace kousuan::passwd_test;

// Each test runs the real program as a child through runTool, or through QProcess where runTool
// has no way to do what is needed. It then judges the run from outside: exit status, both output
// streams, the bytes of the credential file, and what the credential functions say when called in
// the test's own process. Qt Test runs each private slot as a test and calls the slot ending in
// _data first, for its rows. Tests that expect a refusal first store valid_, or check afterwards
// that no login or folder entry appeared.
class PasswdTest : public CredentialCase {
    Q_OBJECT

private slots:
    // The first line ends in "\r\n" and the second in "\n", so one run covers both line endings,
    // and both texts hold Chinese characters that must pass from UTF-8 to GBK.
    void fromAPipe_setsAPrivateFileThatAccepts()
    {
        // Only the line ending goes: the trailing space is part of the account name.
        const Run run = runTool({}, QStringLiteral("小明 \r\nAb 12-x密码\n").toUtf8());
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QVERIFY(run.out.contains(file()));
        QVERIFY2(chineseOnly(run.out), qPrintable(run.out));
        // Exactly 0600 is needed: the --check test below shows that the same file with mode 0644
        // counts as unusable.
        QCOMPARE(modeOf(file()), mode_t(0600));
        QCOMPARE(kousuan::checkCredential(gbk(QStringLiteral("小明 ")), gbk(kPassword)), CredentialCheck::Accepted);
        // Refusing the name without its space shows that the space was really stored. The check
        // above alone would also pass if spaces were trimmed at login.
        QCOMPARE(kousuan::checkCredential(gbk(QStringLiteral("小明")), gbk(kPassword)), CredentialCheck::Refused);
    }

    void fromAPipe_refusesBadInput_andChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("message");
        const QString twoLines = QStringLiteral("需要两行输入");
        const QString control = QStringLiteral("控制字符");
        // One byte more than the longest line main.cpp gives its LineReader, so the reader itself
        // answers TooLong and the text never reaches the GBK conversion.
        const QByteArray tooLong(int(4 * kousuan::kMaxCredentialTextLength + 1), 'a');
        // The account name is read and the second call of next finds the end. With no input at all
        // the first call does, and both give the same advice about two lines.
        QTest::newRow("one line only") << QByteArray("name\n") << twoLines;
        QTest::newRow("no input") << QByteArray() << twoLines;
        // On a pipe an empty line is still a line and accountFailure is not called, so this
        // refusal comes from storeCredential, after both lines were read.
        QTest::newRow("empty account") << QByteArray("\npassword\n") << QStringLiteral("账户名不能为空");
        QTest::newRow("empty password") << QByteArray("name\n\n") << QStringLiteral("密码不能为空");
        QTest::newRow("account GBK cannot hold") << QStringLiteral("한글\npassword\n").toUtf8() << QStringLiteral("GBK");
        // 0xC3 opens a two-byte UTF-8 character, but 0x28 is "(" and cannot continue it, so
        // utf8ToGbk gives nothing.
        QTest::newRow("password that is no UTF-8") << QByteArray("name\n\xC3\x28\n") << QStringLiteral("UTF-8");
        QTest::newRow("password with a tab") << QByteArray("name\npass\tword\n") << control;
        // ESC [ A is what a terminal sends for the Up key, so this is a password typed with a
        // stray arrow key.
        QTest::newRow("password with ESC") << QByteArray("name\n\x1b[Aup\n") << control;
        // The length is given because QByteArray would otherwise stop at the NUL and send the
        // usable password "pass". It counts 5 bytes for "name\n", 4 for "pass", 1 for the NUL and
        // 5 for "word\n": 15.
        QTest::newRow("password with NUL") << QByteArray("name\npass\0word\n", 15) << control;
        QTest::newRow("password with a backspace") << QByteArray("name\npass\bword\n") << control;
        QTest::newRow("account with a tab") << QByteArray("xiao\tming\npassword\n") << control;
        // Counted the same way: 10 bytes up to the first "\n", then 9 for "password\n".
        QTest::newRow("account with NUL") << QByteArray("xiao\0ming\npassword\n", 19) << control;
        QTest::newRow("account far too long") << tooLong + "\npassword\n" << QStringLiteral("账户名太长");
        // No "\n" follows, so the refusal must come from the length alone and not depend on
        // finding the line's end.
        QTest::newRow("password far too long, without its end") << "name\n" + tooLong + tooLong
                                                                << QStringLiteral("密码太长");
        // This passes the reader, which allows four bytes for each character, and is stopped only
        // by the limit on the text itself. The rows above never get as far as that limit.
        QTest::newRow("account one character too long")
            << QByteArray(int(kousuan::kMaxCredentialTextLength) + 1, 'a') + "\npassword\n" << QStringLiteral("账户名太长");
    }
    void fromAPipe_refusesBadInput_andChangesNothing()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, message);
        // A good login is in place first, so that a refusal which emptied, replaced or removed the
        // file would show in the comparison at the end.
        writeFile(file(), valid_, 0600);
        const Run run = runTool({}, input);
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(message) && chineseOnly(run.err), qPrintable(run.err));
        QCOMPARE(readAll(file()), valid_);
    }

    void check_tellsWhetherACredentialIsSet()
    {
        const auto check = [] { return runTool({QStringLiteral("--check")}); };
        // No file has been written yet, so this must be the "not set up" status. The steps after
        // it build on each other and their order matters.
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
        // The file gets its good mode back, so that the folder's mode is the only thing left to
        // complain about.
        writeFile(file(), valid_, 0600);
        QCOMPARE(::chmod(QFile::encodeName(credentialFolder()).constData(), 0777), 0);
        run = check();
        QCOMPARE(run.status, 3);
        QVERIFY2(run.out.contains(QStringLiteral("chmod go-w")), qPrintable(run.out));
        for (const QString& text : {run.out, run.err})
            QVERIFY(text.isEmpty() || chineseOnly(text));
        QCOMPARE(readAll(file()), valid_);
    }

    // A libsodium that cannot be loaded, or one that lacks the functions: both programs say so, with
    // the loader's words or the missing function, and never call the good file damaged.
    void withoutAUsableLibsodium_theLibraryIsBlamedNotTheFile_data()
    {
        QTest::addColumn<QString>("copy"); // what stands in the library's place
        QTest::addColumn<QString>("reason");
        QTest::newRow("a file the loader cannot open") << QString() << QStringLiteral("file too short");
        QTest::newRow("a library without its functions") << QStringLiteral(KOUSUAN_HOLLOW_LIBRARY)
                                                         << QStringLiteral("中没有函数 sodium_init");
    }
    void withoutAUsableLibsodium_theLibraryIsBlamedNotTheFile()
    {
        QFETCH(QString, copy);
        QFETCH(QString, reason);
        QTemporaryDir libraries;
        // The folder in libraries is deleted with its object, and environment below refers into
        // standIn, so both must live until the last run is over.
        const auto standIn = kousuan::testing::withStandInLibrary(libraries, QStringLiteral("libsodium.so.23"), copy);
        QVERIFY(standIn);
        const QProcessEnvironment& environment = *standIn;
        writeFile(file(), valid_, 0600);

        Run run = runTool({QStringLiteral("--check")}, {}, environment);
        QCOMPARE(run.status, 3); // the status of a login that cannot be used now, as the manual allows
        QVERIFY2(run.out.contains(QStringLiteral("libsodium")) && run.out.contains(reason), qPrintable(run.out));
        QVERIFY2(!run.out.contains(QStringLiteral("损坏")), qPrintable(run.out));
        // The same library fault on the way to storing: here it is an ordinary failure with status
        // 1, told on standard error instead of standard output.
        run = runTool({}, twoLines(kAccount, kPassword), environment);
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(QStringLiteral("libsodium")) && run.err.contains(reason), qPrintable(run.err));
        QVERIFY2(!run.err.contains(QStringLiteral("损坏")), qPrintable(run.err));
        QCOMPARE(readAll(file()), valid_);
    }

    void options_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output"); // what standard output holds; standard error then is empty
        // Each row fills just one of output and error. The empty one is a demand too: that stream
        // must stay silent.
        QTest::addColumn<QString>("error");  // what standard error holds; standard output then is empty
        const QString version = QStringLiteral("kousuan-passwd %1\n").arg(QLatin1StringView(kousuan::kVersion));
        const QString unknown = QStringLiteral("未知的选项：");
        const QString extra = QStringLiteral("多余的参数：");
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0 << QStringLiteral("用法：kousuan-passwd") << QString();
        QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << 0 << QStringLiteral("--check") << QString();
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0 << version << QString();
        QTest::newRow("an unknown option") << QStringList{QStringLiteral("--bogus")} << 2 << QString() << unknown + QStringLiteral("--bogus");
        QTest::newRow("an unknown short option") << QStringList{QStringLiteral("-x")} << 2 << QString() << unknown + QStringLiteral("-x");
        // The first mistake ends the reading, so a later --help does not rescue the command line.
        QTest::newRow("an unknown option before --help") << QStringList{QStringLiteral("--bogus"), QStringLiteral("--help")} << 2
                                                        << QString() << unknown;
        QTest::newRow("an argument") << QStringList{QStringLiteral("小明")} << 2 << QString() << extra + QStringLiteral("小明");
        QTest::newRow("a lone -") << QStringList{QStringLiteral("-")} << 2 << QString() << extra + QStringLiteral("-");
        // --check has already been noted when the extra word is met, but run returns on the
        // mistake before it looks at checkOnly.
        QTest::newRow("--check with an argument") << QStringList{QStringLiteral("--check"), QStringLiteral("x")} << 2
                                                  << QString() << extra + QStringLiteral("x");
        QTest::newRow("--help after --") << QStringList{QStringLiteral("--"), QStringLiteral("--help")} << 2 << QString()
                                         << extra + QStringLiteral("--help");
        // Status 1 here is the answer "not set up", not an error: "--" with nothing after it
        // changes nothing.
        QTest::newRow("--check --") << QStringList{QStringLiteral("--check"), QStringLiteral("--")} << 1
                                    << QStringLiteral("尚未设置") << QString();
        QTest::newRow("--check twice") << QStringList{QStringLiteral("--check"), QStringLiteral("--check")} << 2
                                       << QString() << QStringLiteral("选项 --check 只能给一次");
        QTest::newRow("--check with a value") << QStringList{QStringLiteral("--check=yes")} << 2 << QString()
                                              << QStringLiteral("选项 --check 不带值");
    }
    void options()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, output);
        QFETCH(QString, error);
        // Every run gets two usable lines, even those that should not read them. An option that
        // wrongly fell through to setting the login would then store one, and the last check would
        // find it.
        const Run run = runTool(arguments, twoLines(kAccount, kPassword));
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
        // The spaces around the 3 tie the match to the list of exit statuses, as a bare digit
        // could turn up elsewhere, such as in the path.
        for (const QString& word : {QStringLiteral("--check"), QStringLiteral("--version"), QStringLiteral("--"),
                                    QStringLiteral("退出状态"), QStringLiteral("  3  "), file()})
            QVERIFY2(run.out.contains(word), qPrintable(word));
    }

    void doubleDash_endsTheOptions_andTheLoginIsSet()
    {
        const Run run = runTool({QStringLiteral("--")}, twoLines(kAccount, kPassword));
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QCOMPARE(kousuan::checkCredential(gbk(kAccount), gbk(kPassword)), CredentialCheck::Accepted);
    }

    void aResultThatCannotBeWritten_isNoSuccess()
    {
        if (!QFile::exists(QStringLiteral("/dev/full")))
            QSKIP("no /dev/full to write to");
        QProcess tool;
        // Every write to /dev/full fails for lack of space. The version line is short enough to
        // wait in a buffer, so the program must notice a failure that may come only when the
        // buffer is flushed.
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
        // Set in the test's own environment, which runTool copies afresh at each call, so the
        // child and the checks here both use the small disk.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(disk.folder()));
        writeFile(file(), valid_, 0600);
        // The disk is filled only after the old file is on it, otherwise there would be no room
        // for the file that has to survive.
        QVERIFY(disk.fill());
        const Run run = runTool({}, twoLines(QStringLiteral("小红"), QStringLiteral("other")));
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(QStringLiteral("原来的设置没有改变")) && chineseOnly(run.err), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
        QCOMPARE(readAll(file()), valid_);
        // A half-written temporary file would show up here as a second entry.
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
        // With this variable set the settings would not go under HOME, and the other user's folder
        // would never come into play.
        environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        const Run run = runTool({}, twoLines(kAccount, kPassword), environment);
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(QStringLiteral("nobody")) && run.err.contains(QStringLiteral("身份运行")), qPrintable(run.err));
        // Even an empty .config would count as a failure, since root would own it and the user
        // could not write there.
        QCOMPARE(entriesOf(home), QStringList());
    }

    void aLinkedFolder_isNotWrittenThrough()
    {
        const QString real = config_->filePath(QStringLiteral("real"));
        QVERIFY(QDir().mkpath(real));
        // The link leads to a folder that exists and can be written, so only a deliberate refusal
        // keeps the login out of it.
        QVERIFY(QFile::link(real, credentialFolder()));
        const Run run = runTool({}, twoLines(kAccount, kPassword));
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(QStringLiteral("符号链接")), qPrintable(run.err));
        QCOMPARE(entriesOf(real), QStringList());
    }

    // Writers killed at any moment: the login is always the old one or the new one, whole, and no
    // temporary file outlives the next write.
    void killedWriters_leaveTheOldOrTheNewLogin()
    {
        writeFile(file(), valid_, 0600);
        const QByteArray newLogin = twoLines(QStringLiteral("小红"), QStringLiteral("other"));
        static const QRegularExpression temporary(QStringLiteral("^\\.credential\\.[A-Za-z0-9]{6}$"));
        // Twenty rounds, killed after 0, 10 and so on up to 190 ms. The file is not reset between
        // them, so once the new login is stored, later rounds start from it.
        for (int delay = 0; delay < 200; delay += 10) {
            QProcess tool;
            tool.start(kTool, {});
            QVERIFY(tool.waitForStarted());
            tool.write(newLogin);
            tool.closeWriteChannel();
            ::usleep(useconds_t(delay) * 1000);
            // kill sends SIGKILL, which cannot be caught, so the program gets no chance to tidy
            // up.
            tool.kill();
            QVERIFY(tool.waitForFinished(60000));
            const bool old = kousuan::checkCredential(gbk(kAccount), gbk(kPassword)) == CredentialCheck::Accepted;
            const bool now = kousuan::checkCredential(gbk(QStringLiteral("小红")), "other") == CredentialCheck::Accepted;
            // Exactly one login must work. Neither working would mean a lost or torn file, which
            // is what the test is looking for.
            QVERIFY2(old != now, qPrintable(QStringLiteral("killed after %1 ms").arg(delay)));
            // A killed writer may leave its temporary file behind for now, but under no other form
            // of name than this one.
            for (const QString& entry : entriesOf(credentialFolder()))
                QVERIFY2(entry == QStringLiteral("credential") || temporary.match(entry).hasMatch(), qPrintable(entry));
        }
        // One undisturbed run must succeed despite the leftovers and clear them away, leaving the
        // credential file alone in its folder.
        QCOMPARE(runTool({}, newLogin).status, 0);
        QCOMPARE(entriesOf(credentialFolder()), QStringList{QStringLiteral("credential")});
    }
};

// The class is defined in a .cpp file, so the moc output for its Q_OBJECT is included after it,
// where the full definition is known.
KOUSUAN_TEST_GUILESS_MAIN(PasswdTest)
#include "passwd_test.moc"
