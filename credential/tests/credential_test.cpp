// The login credential on disk: the check of typed logins, bad files, the bounds of the hash's cost,
// and the rules for the file and its folder, reading and writing.
#include "testing/sandbox.h"
#include "testing/stand_in.h"
#include "credential_fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <memory>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using kousuan::CredentialCheck;
using namespace kousuan::credential_test;

namespace {


// The file's hash line with its cost parameters replaced by parameters, e.g. "m=65535,t=2,p=1".
QByteArray withCost(const QByteArray& file, const QByteArray& parameters)
{
    // Works on a copy, since valid_ serves all tests of the class. The + 1 leaves the opening
    // dollar sign alone: in "$m=65536,t=2,p=1$" the text from m up to the next dollar sign is
    // replaced and both signs stay. Salt and hash are kept too, so a changed cost no longer fits
    // them.
    QByteArray edited = file;
    const qsizetype start = edited.indexOf("$m=") + 1;
    const qsizetype end = edited.indexOf('$', start);
    return edited.replace(start, end - start, parameters);
}

// Why the file cannot be used, in UTF-8. It is empty when the file is in order, which the tests of
// valid files check as well.
QString reasonForState()
{
    std::string reason;
    kousuan::credentialFileState(&reason);
    return utf8(reason);
}

} // namespace

// Most tests here write valid_, or an edited copy of it, straight into the file's place. That
// allows content storeCredential would refuse to write, and spares each row the making of a hash.
class CredentialTest : public CredentialCase {
    Q_OBJECT

private slots:
    // Without a usable libsodium nothing can be checked: the window says it is the library, with the
    // function it lacks, and says nothing against the file, which stays as it was.
    void withoutAUsableLibsodium_theWindowBlamesTheLibrary()
    {
        store(kAccount, kPassword);
        const QByteArray before = readAll(file());
        QTemporaryDir libraries;
        const auto environment = kousuan::testing::withStandInLibrary(libraries, QStringLiteral("libsodium.so.23"),
                                                                      QStringLiteral(KOUSUAN_HOLLOW_LIBRARY));
        QVERIFY(environment);
        QProcess helper;
        helper.setProcessEnvironment(*environment);
        helper.start(QStringLiteral(KOUSUAN_LOGIN_MESSAGE_HELPER), {kAccount, kPassword});
        QVERIFY(helper.waitForFinished(30000));
        QCOMPARE(helper.exitCode(), 0);
        const QString shown = QString::fromUtf8(helper.readAllStandardOutput());
        // sodium_init is the first name lacking() asks the library for, and the one the window is
        // expected to report.
        QVERIFY2(shown.contains(QStringLiteral("libsodium")) && shown.contains(QStringLiteral("中没有函数 sodium_init")),
                 qPrintable(shown));
        // 损坏 is the word used for a damaged file. Seeing it here would mean that the user is sent
        // to repair a file that has nothing wrong with it.
        QVERIFY2(!shown.contains(QStringLiteral("损坏")), qPrintable(shown));
        QCOMPARE(readAll(file()), before);
    }

    void path_followsXdgConfigHomeElseHome()
    {
        QCOMPARE(file(), config_->path() + QStringLiteral("/kousuan/credential"));
        const QByteArray home = qgetenv("HOME");
        // HOME is not renewed by init(), so it must be put back here, also when a comparison fails
        // and leaves the function early.
        const auto restoreHome = qScopeGuard([&] { qputenv("HOME", home); });
        qputenv("HOME", "/home/somebody");
        qputenv("XDG_CONFIG_HOME", "relative/folder"); // not absolute: ignored, as XDG says
        QCOMPARE(kousuan::credentialPath().string(), std::string("/home/somebody/.config/kousuan/credential"));
        // Without the variable the path must be the same as with the relative value above: being
        // ignored and being absent come to the same thing.
        qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(kousuan::credentialPath().string(), std::string("/home/somebody/.config/kousuan/credential"));
    }

    void typedLogin_matchesOnlyByteForByte_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<CredentialCheck>("expected");
        const auto accepted = CredentialCheck::Accepted;
        const auto refused = CredentialCheck::Refused;
        QTest::newRow("both right") << kAccount << kPassword << accepted;
        QTest::newRow("wrong password") << kAccount << QStringLiteral("Ab 12-y密码") << refused;
        QTest::newRow("wrong account") << QStringLiteral("小红 Li") << kPassword << refused;
        // This row and the other rows about spaces guard against trimming or tidying of what was
        // typed. A space is an ordinary character in both texts, so one too many or too few makes
        // another login.
        QTest::newRow("account with a leading space") << QStringLiteral(" ") + kAccount << kPassword << refused;
        QTest::newRow("account with a trailing space") << kAccount + QStringLiteral(" ") << kPassword << refused;
        QTest::newRow("account without its inner space") << QStringLiteral("小明Li") << kPassword << refused;
        QTest::newRow("password with a trailing space") << kAccount << kPassword + QStringLiteral(" ") << refused;
        QTest::newRow("account in other case") << QStringLiteral("小明 LI") << kPassword << refused;
        QTest::newRow("password in other case") << kAccount << QStringLiteral("aB 12-X密码") << refused;
        QTest::newRow("password prefix") << kAccount << QStringLiteral("Ab 12-x") << refused;
        QTest::newRow("password and account swapped") << kPassword << kAccount << refused;
        QTest::newRow("empty password") << kAccount << QString() << refused;
        // If the conversion to GBK simply dropped a character it cannot hold, what is left would
        // equal the right account or password and be accepted. This row and the next make sure
        // that it is not lost silently. The next one uses a character of two UTF-16 units.
        QTest::newRow("account with a character GBK lacks") << kAccount + QStringLiteral("한") << kPassword << refused;
        QTest::newRow("password with a character GBK lacks") << kAccount << kPassword + QString::fromUtf8("\xF0\x9F\x98\x80")
                                                            << refused;
    }
    void typedLogin_matchesOnlyByteForByte()
    {
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(CredentialCheck, expected);
        writeFile(file(), valid_, 0600);
        QCOMPARE(kousuan::checkCredential(gbk(account), gbk(password)), expected);
        // Accepted and Refused both have an empty problem message: a wrong password is no fault of
        // the file, so there is nothing about the set-up to report.
        QVERIFY(kousuan::credentialProblemMessage(expected).empty());
    }

    void longTexts_matchWhole()
    {
        // The account is 10001 bytes in GBK, 5000 times two and one for the x. The differences
        // tried below are in the last character only, so a comparison or a hash that stopped at
        // some shorter length would accept them. The password needs a text limit of at least 10000
        // characters, or the store is refused.
        const QString account = QString(5000, QChar(u'账')) + QStringLiteral("x");
        const QString password = QString(10000, QChar(u'p'));
        store(account, password);
        QCOMPARE(kousuan::checkCredential(gbk(account), gbk(password)), CredentialCheck::Accepted);
        QCOMPARE(kousuan::checkCredential(gbk(account.chopped(1)), gbk(password)), CredentialCheck::Refused);
        QCOMPARE(kousuan::checkCredential(gbk(account), gbk(password + QStringLiteral("p"))), CredentialCheck::Refused);
    }

    void missingFile_isNotSetUp_withAMessageNamingTheTool()
    {
        QCOMPARE(kousuan::checkCredential(gbk(kAccount), gbk(kPassword)), CredentialCheck::NotSetUp);
        QCOMPARE(kousuan::credentialFileState(), CredentialCheck::NotSetUp);
        // mkpath(".") creates the credential folder itself. An empty folder must give the same
        // answer as no folder, since a set-up may have been broken off between making the folder
        // and writing the file.
        QVERIFY(QDir(credentialFolder()).mkpath(QStringLiteral(".")));
        QCOMPARE(kousuan::credentialFileState(), CredentialCheck::NotSetUp); // the folder alone
        for (const CredentialCheck problem : {CredentialCheck::NotSetUp, CredentialCheck::Unusable})
            QVERIFY(!kousuan::holdsNonGbk(kousuan::credentialProblemMessage(problem))); // all GBK
        const QString message = utf8(kousuan::credentialProblemMessage(CredentialCheck::NotSetUp));
        QVERIFY2(message.contains(QStringLiteral("kousuan-passwd")) && message.contains(QStringLiteral("尚未设置")), qPrintable(message));
        const QString unusable = utf8(kousuan::credentialProblemMessage(CredentialCheck::Unusable));
        QVERIFY2(unusable.contains(QStringLiteral("kousuan-passwd")) && unusable.contains(QStringLiteral("无法使用")), qPrintable(unusable));
        // An unusable file is already there, so its message has to speak of setting the login
        // again, where the other one says that it has not been set yet.
        QVERIFY2(unusable.contains(QStringLiteral("重新设置")), qPrintable(unusable));
    }

    void badFile_isUnusable_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("reason"); // what the reason given for it says
        // Cuts the valid file in two at the hash line, so that the rows can put one good line
        // beside one bad one. accountLine runs from "account=" up to "hash=" and leaves out the
        // comment at the top of the file.
        const qsizetype hashAt = valid_.indexOf("hash=");
        const QByteArray accountLine = valid_.mid(valid_.indexOf("account="), hashAt - valid_.indexOf("account="));
        const QByteArray hashLine = valid_.mid(hashAt);
        const QString damaged = QStringLiteral("已损坏");
        const QString others = QStringLiteral("其他用户可以读取或写入");
        QTest::newRow("empty") << QByteArray() << 0600 << damaged;
        QTest::newRow("cut after the account line") << valid_.left(hashAt) << 0600 << damaged;
        // 30 is "hash=" and 25 characters of the hash, which ends the file at "t=" within the
        // cost. The next row adds a line break, so there the missing part of the hash is the only
        // thing wrong.
        QTest::newRow("cut inside the hash") << valid_.left(hashAt + 30) << 0600 << damaged;
        QTest::newRow("cut inside the hash at a line end") << valid_.left(hashAt + 30) + "\n" << 0600 << damaged;
        // The file must end in a line break. Without that rule a file cut short by one byte would
        // pass for a whole one.
        QTest::newRow("no newline at the end") << valid_.chopped(1) << 0600 << damaged;
        QTest::newRow("garbage hash") << accountLine + "hash=not a hash at all\n" << 0600 << damaged;
        QTest::newRow("hash of another algorithm")
            << accountLine + "hash=$argon2i$v=19$m=4096,t=3,p=1$c29tZXNhbHQ$iWh06vD8Fy27wf9npn6FXWiCX4K6pW6Ue1Bnzz07Z8A\n"
            << 0600 << damaged;
        QByteArray costly = hashLine;
        // Replaces only the digits of the memory: it starts 3 after "$m=", behind those
        // characters, and the length up to ",t=" is 5 for "65536". 4194304 KiB are 4 GiB. The hash
        // is still well formed, so the reason expected is the cost and not damage.
        costly.replace(costly.indexOf("$m=") + 3, costly.indexOf(",t=") - costly.indexOf("$m=") - 3, "4194304");
        QTest::newRow("hash asking for 4 GiB") << accountLine + costly << 0600 << QStringLiteral("计算量");
        QByteArray corrupt = hashLine;
        corrupt[corrupt.size() - 10] = '*';
        QTest::newRow("hash with a character outside base64") << accountLine + corrupt << 0600 << damaged;
        QTest::newRow("hash one character short") << accountLine + hashLine.chopped(2) + "\n" << 0600 << damaged;
        QTest::newRow("hash with a space after it") << accountLine + hashLine.chopped(1) + " \n" << 0600 << damaged;
        // The NUL goes into the middle of the account name. Code that treated the content as a C
        // string would stop there, so the row shows that the whole length is looked at; the next
        // row does the same inside a comment, which is otherwise skipped.
        QTest::newRow("NUL inside") << QByteArray(valid_).insert(valid_.indexOf("Li"), '\0') << 0600 << damaged;
        QTest::newRow("NUL in a comment") << QByteArray("#\0\n", 3) + valid_ << 0600 << damaged;
        QTest::newRow("account given twice") << accountLine + valid_ << 0600 << damaged;
        QTest::newRow("unknown key") << valid_ + "colour=blue\n" << 0600 << damaged;
        QTest::newRow("no account") << hashLine << 0600 << damaged;
        QTest::newRow("empty account") << "account=\n" + hashLine << 0600 << damaged;
        // 0xE5 announces a UTF-8 character of three bytes, but only one more follows before the
        // line ends. In the next row the bytes are correct UTF-8 for 한, which GBK lacks, so that
        // line fails at the second conversion and not the first.
        QTest::newRow("account that is no UTF-8") << "account=\xE5\xB0\n" + hashLine << 0600 << damaged;
        QTest::newRow("account GBK cannot hold") << "account=\xED\x95\x9C\n" + hashLine << 0600 << damaged;
        // Hand-edited names that the login box could never take
        QTest::newRow("account with a tab") << "account=xiao\tming\n" + hashLine << 0600 << damaged;
        QTest::newRow("account with ESC") << "account=xiao\x1bming\n" + hashLine << 0600 << damaged;
        QTest::newRow("account line ending in CR") << "account=xiaoming\r\n" + hashLine << 0600 << damaged;
        // The added bytes are one long comment line, which the format allows, so the size is the
        // only thing that can make this file unusable.
        QTest::newRow("over one MiB") << valid_ + QByteArray(int(kousuan::kMaxCredentialFileSize), '#') + "\n" << 0600
                                      << QStringLiteral("太大");
        // The content is valid in these last four rows and each opens a single permission bit, so
        // every bit is shown to matter by itself, reading as well as writing.
        QTest::newRow("readable by others") << valid_ << 0604 << others;
        QTest::newRow("readable by the group") << valid_ << 0640 << others;
        QTest::newRow("writable by others") << valid_ << 0602 << others;
        QTest::newRow("writable by the group") << valid_ << 0620 << others;
    }
    void badFile_isUnusable()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, mode);
        QFETCH(QString, reason);
        writeFile(file(), content, mode_t(mode));
        QCOMPARE(kousuan::checkCredential(gbk(kAccount), gbk(kPassword)), CredentialCheck::Unusable);
        // credentialFileState has to come to the same answer as the login check although it is
        // given no account or password, since what is wrong lies in the file alone.
        QCOMPARE(kousuan::credentialFileState(), CredentialCheck::Unusable);
        const QString given = reasonForState();
        QVERIFY2(given.contains(reason) && given.contains(file()), qPrintable(given));
    }

    // A hand-edited hash may ask for any cost: below libsodium's interactive cost a stolen file is
    // cheap to guess from, above its moderate cost the window freezes at every click of 登陆.
    void hashCost_outsideTheBounds_isUnusable_data()
    {
        QTest::addColumn<QByteArray>("parameters");
        QTest::addColumn<CredentialCheck>("expected");
        const auto unusable = CredentialCheck::Unusable;
        // The edited line keeps the salt and hash made at the first cost. Within the bounds the
        // password is hashed at the new cost, gives another result and is refused; so Refused here
        // means that the cost itself was let through.
        const auto refused = CredentialCheck::Refused; // in bounds: read, and the edited hash fails
        QTest::newRow("as written: the interactive cost") << QByteArray("m=65536,t=2,p=1") << CredentialCheck::Accepted;
        QTest::newRow("1 KiB less memory") << QByteArray("m=65535,t=2,p=1") << unusable;
        QTest::newRow("one pass") << QByteArray("m=65536,t=1,p=1") << unusable;
        QTest::newRow("next to nothing") << QByteArray("m=8,t=1,p=1") << unusable;
        QTest::newRow("1 KiB more than moderate") << QByteArray("m=262145,t=3,p=1") << unusable;
        QTest::newRow("four passes") << QByteArray("m=65536,t=4,p=1") << unusable;
        QTest::newRow("1 GiB and four passes") << QByteArray("m=1048576,t=4,p=1") << unusable;
        QTest::newRow("two lanes") << QByteArray("m=65536,t=2,p=2") << unusable;
        // 065536 has the same value as 65536, but the number must be spelled as libsodium writes
        // it. The plus sign in the next row falls under the same rule.
        QTest::newRow("a leading zero") << QByteArray("m=065536,t=2,p=1") << unusable;
        QTest::newRow("a plus sign") << QByteArray("m=+65536,t=2,p=1") << unusable;
        // This is 2 to the power of 64, one more than an unsigned 64-bit number holds. A reader
        // that let it wrap round would see 0.
        QTest::newRow("a number too long to read") << QByteArray("m=18446744073709551616,t=2,p=1") << unusable;
        // Memory and passes are held to their bounds separately, so the highest memory may go with
        // the lowest number of passes, and the other way round in the next row.
        QTest::newRow("moderate memory, two passes") << QByteArray("m=262144,t=2,p=1") << refused;
        QTest::newRow("interactive memory, three passes") << QByteArray("m=65536,t=3,p=1") << refused;
        QTest::newRow("the moderate cost") << QByteArray("m=262144,t=3,p=1") << refused;
    }
    void hashCost_outsideTheBounds_isUnusable()
    {
        QFETCH(QByteArray, parameters);
        QFETCH(CredentialCheck, expected);
        writeFile(file(), withCost(valid_, parameters), 0600);
        QCOMPARE(kousuan::checkCredential(gbk(kAccount), gbk(kPassword)), expected);
        if (expected == CredentialCheck::Unusable)
            QVERIFY2(!reasonForState().isEmpty(), "no reason given");
    }

    void moderateHash_isAccepted()
    {
        std::string error;
        QVERIFY2(kousuan::storeCredential(gbk(kAccount), gbk(kPassword), &error, kousuan::moderateHashLimits()),
                 qPrintable(utf8(error)));
        // 262144 KiB are 256 MiB, the upper bound of the cost. The edited hash at this cost is
        // refused in the test above; this one was really made at it, so the login must succeed.
        QVERIFY(readAll(file()).contains("$m=262144,t=3,p=1$"));
        QCOMPARE(kousuan::checkCredential(gbk(kAccount), gbk(kPassword)), CredentialCheck::Accepted);
    }

    void theValidFile_isAccepted_asAControlForTheBadOnes()
    {
        // If this failed, the rows of badFile_isUnusable would prove nothing, as their files could
        // be turned down for a fault they all share.
        writeFile(file(), valid_, 0600);
        QCOMPARE(kousuan::checkCredential(gbk(kAccount), gbk(kPassword)), CredentialCheck::Accepted);
        QCOMPARE(kousuan::credentialFileState(), CredentialCheck::Accepted);
        QVERIFY(reasonForState().isEmpty());
        // valid_ ends in a line break, so the text added after it gives an empty line and then a
        // comment. Both are allowed before and after the two entries.
        writeFile(file(), "# a comment\n\n" + valid_ + "\n# another\n", 0600);
        QCOMPARE(kousuan::checkCredential(gbk(kAccount), gbk(kPassword)), CredentialCheck::Accepted);
    }

    void notAFile_isUnusable_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("directory") << "directory";
        QTest::newRow("FIFO") << "fifo"; // opening it must not wait for a writer
        QTest::newRow("folder path through a file") << "file as folder";
        QTest::newRow("link to a valid file") << "link";
    }
    void notAFile_isUnusable()
    {
        QFETCH(QString, kind);
        const QByteArray path = QFile::encodeName(file());
        QVERIFY(QDir().mkpath(credentialFolder()));
        if (kind == QStringLiteral("directory")) {
            QCOMPARE(::mkdir(path.constData(), 0700), 0);
        } else if (kind == QStringLiteral("fifo")) {
            // The mode is the one a proper credential file has, so only the kind of file can be
            // the reason for the answer. The same goes for the link below: its target is valid and
            // private, yet the link is not followed.
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        } else if (kind == QStringLiteral("link")) {
            const QString real = credentialFolder() + QStringLiteral("/real");
            writeFile(real, valid_, 0600);
            QVERIFY(QFile::link(real, file()));
        } else {
            // Puts a plain file where the folder should be, so that opening the credential fails
            // although something is there. That must count as Unusable, not as a login that was
            // never set up.
            QVERIFY(QDir(credentialFolder()).removeRecursively());
            writeFile(credentialFolder(), "not a folder\n", 0600);
        }
        QCOMPARE(kousuan::checkCredential(gbk(kAccount), gbk(kPassword)), CredentialCheck::Unusable);
    }

    void unreadableFile_isUnusable()
    {
        writeFile(file(), valid_, 0600);
        if (::geteuid() != 0) {
            QCOMPARE(::chmod(QFile::encodeName(file()).constData(), 0), 0);
            QCOMPARE(kousuan::checkCredential(gbk(kAccount), gbk(kPassword)), CredentialCheck::Unusable);
            return;
        }
        // Root reads any file whatever its mode; a child that became another user cannot.
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody)
            QSKIP("running as root without a user 'nobody' to check as");
        // The texts are converted before the fork, which leaves the child little to do besides
        // changing its user and checking the file.
        const std::string account = gbk(kAccount);
        const std::string password = gbk(kPassword);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // The group has to change first: once the process has given up root it may no longer
            // set its group. The child leaves through _exit on each path, because returning would
            // have it carry on with the remaining tests and delete the temporary folder its parent
            // still uses.
            if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
                ::_exit(100);
            if (::access(QFile::encodeName(file()).constData(), R_OK) == 0 || errno != EACCES)
                ::_exit(101); // nobody could still read it: no honest check possible
            ::_exit(kousuan::checkCredential(account, password) == CredentialCheck::Unusable ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        // 100 and 101 say that the child could not set up the situation, so the test is skipped. 1
        // is a real failure: the file could not be read and the answer was still not Unusable.
        if (WEXITSTATUS(status) == 100 || WEXITSTATUS(status) == 101)
            QSKIP("running as root and unable to check as a user without read access");
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    // The program's own folder, like ssh's: a real folder of this user that no one else may write.
    // Anything else is neither read nor written, and the reason says which rule it breaks.
    void unsafeFolder_isNeitherReadNorWritten_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<QString>("reason");
        QTest::newRow("mode 0700") << QStringLiteral("0700") << true << QString();
        // Others may look into the folder, since the file in it has its own mode. What matters is
        // who can write to the folder, because that would let someone replace the file.
        QTest::newRow("mode 0755, read by others") << QStringLiteral("0755") << true << QString();
        QTest::newRow("a link to a private folder") << QStringLiteral("link") << false << QStringLiteral("符号链接");
        QTest::newRow("mode 0770, written by the group") << QStringLiteral("0770") << false << QStringLiteral("chmod go-w");
        QTest::newRow("mode 0777") << QStringLiteral("0777") << false << QStringLiteral("chmod go-w");
        QTest::newRow("another user's, mode 0777") << QStringLiteral("other 0777") << false << QStringLiteral("nobody");
        QTest::newRow("another user's, mode 0700") << QStringLiteral("other 0700") << false << QStringLiteral("身份运行");
    }
    void unsafeFolder_isNeitherReadNorWritten()
    {
        QFETCH(QString, kind);
        QFETCH(bool, usable);
        QFETCH(QString, reason);
        const QString folder = credentialFolder();
        const QString real = config_->filePath(QStringLiteral("real"));
        if (kind == QStringLiteral("link")) {
            writeFile(real + QStringLiteral("/credential"), valid_, 0600);
            QCOMPARE(::chmod(QFile::encodeName(real).constData(), 0700), 0);
            QVERIFY(QFile::link(real, folder));
        } else {
            writeFile(file(), valid_, 0600);
            // The last four characters are the mode in octal, so "0770" and "other 0777" are read
            // by the same code. The file was written before, while the folder still had the mode
            // mkpath gave it.
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(kind.right(4).toInt(nullptr, 8))), 0);
            if (kind.startsWith(QStringLiteral("other")) && !giveToNobody(folder))
                QSKIP("giving a folder to another user needs root");
        }
        // Hands the folder back to this user however the test ends. For the link, lchown acts on
        // the link itself and not on the folder it points to.
        const auto ownBack = qScopeGuard([&] {
            [[maybe_unused]] const int owned = ::lchown(QFile::encodeName(folder).constData(), ::geteuid(), ::getegid());
        });

        QCOMPARE(kousuan::checkCredential(gbk(kAccount), gbk(kPassword)),
                 usable ? CredentialCheck::Accepted : CredentialCheck::Unusable);
        // The usable rows have an empty reason, which any text contains, so this check and the one
        // after the store say something only for the refused folders.
        QVERIFY2(reasonForState().contains(reason), qPrintable(reasonForState()));

        std::string error;
        const bool stored = kousuan::storeCredential(gbk(QStringLiteral("小红")), gbk(QStringLiteral("other")), &error);
        QCOMPARE(stored, usable);
        QVERIFY2(utf8(error).contains(reason), qPrintable(utf8(error)));
        if (!usable) {
            // Behind the link the credential lies in the real folder, so that is where to look for
            // traces of the refused store: the old bytes must be unchanged and no temporary file
            // may have been added.
            const QString written = kind == QStringLiteral("link") ? real : folder;
            QCOMPARE(readAll(written + QStringLiteral("/credential")), valid_);
            QCOMPARE(entriesOf(written), QStringList{QStringLiteral("credential")});
        }
    }
};

KOUSUAN_TEST_GUILESS_MAIN(CredentialTest)
#include "credential_test.moc"
