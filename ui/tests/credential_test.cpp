// The login credential: the settings file, the check of typed logins, bad files, and kousuan-passwd.
#include "testing/sandbox.h"
#include "credential/credential.h"
#include "text/gbk.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using kousuan::CredentialCheck;

// Makes the enum known to Qt's metatype system, which QTest::addColumn and QFETCH need to carry it
// through a data table. The macro has to stand at global scope, before the class that uses it.
Q_DECLARE_METATYPE(kousuan::CredentialCheck)

namespace {

// The cheapest hash libsodium allows; the check reads the cost from the stored hash.
const kousuan::HashLimits kCheap {1, 8192};

// The near misses in the typed-login table depend on what these two hold: an inner space, letters
// in both cases and Chinese characters. Without the inner space or the mixed case, rows such as
// "account in other case" would test nothing.
const QString kAccount = QStringLiteral("小明 Li");
const QString kPassword = QStringLiteral("Ab 12-x密码");

// The credential functions take GBK bytes while the cases write their texts as QString, so texts
// pass through here before a store or a check.
std::string gbk(const QString& text)
{
    return kousuan::toGbk(text);
}

// A file that cannot be opened reads as empty, so a missing file and an empty one look alike here.
// Comparisons with valid_ still tell them apart, because initTestCase makes sure that valid_ is
// not empty.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folder if needed and replaces the whole content. A failed check in here
// leaves only this helper: the calling case is marked as failed but runs on.
void writeFile(const QString& path, const QByteArray& content, mode_t mode)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
    file.close();
    // The mode is set by chmod after writing because the umask does not touch chmod. Asked for at
    // creation, 0620 under a umask of 022 would become 0600, and the rows about group and other
    // access would test a private file.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

mode_t modeOf(const QString& path)
{
    // The mask 07777 drops the file type and keeps the permission bits with setuid, setgid and
    // sticky. A failed stat gives 0, which cannot pass for the expected 0600 or 0700.
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Reads from fd until the output holds needle or the time runs out; returns all output read.
QByteArray readUntil(int fd, const QByteArray& needle, QByteArray& output)
{
    // The needle is looked for before the first poll, since an earlier call may already have read
    // it. Each round counts as 50 ms even when data came at once, so there are at most 20000 / 50
    // = 400 rounds and the real wait can be shorter.
    for (int waited = 0; !output.contains(needle) && waited < 20000; waited += 50) {
        pollfd ready {fd, POLLIN, 0};
        if (::poll(&ready, 1, 50) == 1) {
            char buffer[512];
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            // On Linux the master side of a pseudo terminal reports an error rather than an end of
            // file once the child's side is closed, so zero and negative results both mean that no
            // more output will come.
            if (got <= 0)
                break;
            // Output is added to what earlier calls read, so the terminal case can search the
            // whole conversation at its end.
            output.append(buffer, got);
        }
    }
    return output;
}

} // namespace

// Runs the credential functions and the kousuan-passwd program against real files in throwaway
// folders. initTestCase stores one credential and keeps its bytes in valid_; init then gives each
// case and data row an empty folder through XDG_CONFIG_HOME. A case puts there the file it needs,
// often valid_ or a damaged copy of it, and compares the answer of checkCredential or the tool's
// exit code. The tool runs as a child process and finds the same folder through the inherited
// environment.
class CredentialTest : public QObject {
    Q_OBJECT

private:
    // Owns the folder of the running case. Assigning a new one in init deletes the old folder with
    // its files.
    std::unique_ptr<QTemporaryDir> config_;
    QByteArray valid_; // a file as storeCredential writes it for kAccount and kPassword

    // Asks for the path anew at each call, because it follows environment variables that init and
    // the path case change.
    QString file() const { return QString::fromStdString(kousuan::credentialPath().string()); }

    // Stores with the cheap limits to keep the run short; later checks need no limits passed, as
    // the cost stands in the hash.
    void store(const QString& account, const QString& password)
    {
        std::string error;
        QVERIFY2(kousuan::storeCredential(gbk(account), gbk(password), &error, kCheap), error.c_str());
    }

private slots:
    void initTestCase()
    {
        QTemporaryDir dir;
        // This folder goes when the function returns, so only the bytes in valid_ outlive it. The
        // variable then names a deleted folder until init sets it again.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
        store(kAccount, kPassword);
        valid_ = readAll(file());
        // Stops the run if storing or reading failed, since readAll would then have given an empty
        // array. It also settles that the file opens with a comment line, so the account line is
        // not at offset 0 and has to be searched for.
        QVERIFY(valid_.startsWith("#"));
    }

    void init()
    {
        // Every case starts from its own empty configuration folder, never the user's.
        config_ = std::make_unique<QTemporaryDir>();
        QVERIFY(config_->isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_->path()));
    }

    void path_followsXdgConfigHomeElseHome()
    {
        QCOMPARE(file(), config_->path() + QStringLiteral("/kousuan/credential"));
        const QByteArray home = qgetenv("HOME");
        // A failing QCOMPARE returns from the function at once, so HOME is put back by a guard
        // rather than by a last line. XDG_CONFIG_HOME needs no guard, as init sets it before the
        // next case.
        const auto restoreHome = qScopeGuard([&] { qputenv("HOME", home); });
        qputenv("HOME", "/home/somebody");
        qputenv("XDG_CONFIG_HOME", "relative/folder"); // not absolute: ignored, as XDG says
        QCOMPARE(kousuan::credentialPath().string(), std::string("/home/somebody/.config/kousuan/credential"));
        qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(kousuan::credentialPath().string(), std::string("/home/somebody/.config/kousuan/credential"));
    }

    // The refused rows are mostly small changes to the accepted login. A check that trimmed
    // spaces, ignored case or compared only the start would accept at least one of them.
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
        QTest::newRow("account with a leading space") << QStringLiteral(" ") + kAccount << kPassword << refused;
        QTest::newRow("account with a trailing space") << kAccount + QStringLiteral(" ") << kPassword << refused;
        QTest::newRow("account without its inner space") << QStringLiteral("小明Li") << kPassword << refused;
        QTest::newRow("password with a trailing space") << kAccount << kPassword + QStringLiteral(" ") << refused;
        QTest::newRow("account in other case") << QStringLiteral("小明 LI") << kPassword << refused;
        QTest::newRow("password in other case") << kAccount << QStringLiteral("aB 12-X密码") << refused;
        QTest::newRow("password prefix") << kAccount << QStringLiteral("Ab 12-x") << refused;
        QTest::newRow("password and account swapped") << kPassword << kAccount << refused;
        QTest::newRow("empty password") << kAccount << QString() << refused;
        QTest::newRow("account with a character GBK lacks") << kAccount + QStringLiteral("한") << kPassword << refused;
        // These four UTF-8 bytes are one character beyond U+FFFF, which a QString holds as two
        // code units, unlike the Korean syllable in the row above.
        QTest::newRow("password with a character GBK lacks") << kAccount << kPassword + QString::fromUtf8("\xF0\x9F\x98\x80")
                                                            << refused;
    }
    void typedLogin_matchesOnlyByteForByte()
    {
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(CredentialCheck, expected);
        // init left the folder empty, so without this file the answer would be NotSetUp whatever
        // was typed.
        writeFile(file(), valid_, 0600);
        QCOMPARE(kousuan::checkCredential(gbk(account), gbk(password)), expected);
        // The message function speaks only about trouble with the file. For Accepted and also for
        // Refused it must give nothing, because a wrong login is not a problem of the file.
        QVERIFY(kousuan::credentialProblemMessage(expected).empty());
    }

    // In GBK the account takes 5000 × 2 + 1 = 10001 bytes. The two refused logins differ from the
    // stored one only at the very end, by a missing x and by one more p, so a text cut at some
    // limit on the way would show up as Accepted.
    void longTexts_haveNoLengthLimit()
    {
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
        // The file can also be judged with no login at hand, and both ways have to agree.
        QCOMPARE(kousuan::credentialFileState(), CredentialCheck::NotSetUp);
        for (const CredentialCheck problem : {CredentialCheck::NotSetUp, CredentialCheck::Unusable})
            QVERIFY(!kousuan::holdsNonGbk(kousuan::credentialProblemMessage(problem))); // all GBK
        const QString message = kousuan::fromGbk(kousuan::credentialProblemMessage(CredentialCheck::NotSetUp));
        QVERIFY2(message.contains(QStringLiteral("kousuan-passwd")) && message.contains(QStringLiteral("尚未设置")), qPrintable(message));
        const QString unusable = kousuan::fromGbk(kousuan::credentialProblemMessage(CredentialCheck::Unusable));
        QVERIFY2(unusable.contains(QStringLiteral("kousuan-passwd")) && unusable.contains(QStringLiteral("无法使用")), qPrintable(unusable));
    }

    void badFile_isUnusable_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("mode");
        // initTestCase has already run when this table is built, so valid_ is filled. It is cut
        // into the account line, which keeps its newline, and the rest from "hash=" to the end;
        // rows join these pieces so that one thing at a time is wrong.
        const qsizetype hashAt = valid_.indexOf("hash=");
        const QByteArray accountLine = valid_.mid(valid_.indexOf("account="), hashAt - valid_.indexOf("account="));
        const QByteArray hashLine = valid_.mid(hashAt);
        QTest::newRow("empty") << QByteArray() << 0600;
        QTest::newRow("cut after the account line") << valid_.left(hashAt) << 0600;
        QTest::newRow("cut inside the hash") << valid_.left(hashAt + 30) << 0600;
        // With the newline added, the line looks complete, so the cut has to be noticed in the
        // hash itself.
        QTest::newRow("cut inside the hash at a line end") << valid_.left(hashAt + 30) + "\n" << 0600;
        // Only the last newline is missing and both entries are whole, so a file that does not end
        // in a newline must count as cut off.
        QTest::newRow("no newline at the end") << valid_.chopped(1) << 0600;
        QTest::newRow("garbage hash") << accountLine + "hash=not a hash at all\n" << 0600;
        QTest::newRow("hash of another algorithm")
            << accountLine + "hash=$argon2i$v=19$m=4096,t=3,p=1$c29tZXNhbHQ$iWh06vD8Fy27wf9npn6FXWiCX4K6pW6Ue1Bnzz07Z8A\n"
            << 0600;
        QByteArray costly = hashLine;
        // Swaps the digits between "$m=" and ",t=": + 3 steps over "$m=", and - 3 takes those
        // characters out of the length. With "$m=8,t=1" the distance is 4, so one digit is
        // replaced. The number counts KiB, and 4194304 KiB are 4 GiB, which the check must refuse
        // instead of allocating.
        costly.replace(costly.indexOf("$m=") + 3, costly.indexOf(",t=") - costly.indexOf("$m=") - 3, "4194304");
        QTest::newRow("hash asking for 4 GiB") << accountLine + costly << 0600;
        QByteArray corrupt = hashLine;
        // The last byte is the newline, so the tenth from the end lies inside the last base64
        // field. The length and the fields stay as they were.
        corrupt[corrupt.size() - 10] = '*';
        QTest::newRow("hash with a character outside base64") << accountLine + corrupt << 0600;
        // The insertion is made in a copy, since valid_ is needed unchanged by other rows and
        // cases.
        QTest::newRow("NUL inside") << QByteArray(valid_).insert(valid_.indexOf("Li"), '\0') << 0600;
        QTest::newRow("account given twice") << accountLine + valid_ << 0600;
        QTest::newRow("unknown key") << valid_ + "colour=blue\n" << 0600;
        QTest::newRow("no account") << hashLine << 0600;
        QTest::newRow("empty account") << "account=\n" + hashLine << 0600;
        // The two bytes begin a three-byte UTF-8 sequence that the newline breaks off. The next
        // row is the counterpart: valid UTF-8 that fails only in the conversion to GBK.
        QTest::newRow("account that is no UTF-8") << "account=\xE5\xB0\n" + hashLine << 0600;
        QTest::newRow("account GBK cannot hold") << "account=\xED\x95\x9C\n" + hashLine << 0600;
        // The filler is one long comment line, which would be allowed by its content, so only the
        // size can be the reason for refusing.
        QTest::newRow("over one MiB") << valid_ + QByteArray(int(kousuan::kMaxCredentialFileSize), '#') + "\n" << 0600;
        // From here on the content is the good one and only the mode is at fault. The four rows
        // try the read and the write bit for group and others one by one.
        QTest::newRow("readable by others") << valid_ << 0604;
        QTest::newRow("readable by the group") << valid_ << 0640;
        QTest::newRow("writable by others") << valid_ << 0602;
        QTest::newRow("writable by the group") << valid_ << 0620;
    }
    void badFile_isUnusable()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, mode);
        writeFile(file(), content, mode_t(mode));
        // The right login is typed, so the answer can only come from the file. Refused would be
        // wrong here: it would blame the user's typing for a broken file.
        QCOMPARE(kousuan::checkCredential(gbk(kAccount), gbk(kPassword)), CredentialCheck::Unusable);
        QCOMPARE(kousuan::credentialFileState(), CredentialCheck::Unusable);
    }

    void theValidFile_isAccepted_asAControlForTheBadOnes()
    {
        writeFile(file(), valid_, 0600);
        QCOMPARE(kousuan::checkCredential(gbk(kAccount), gbk(kPassword)), CredentialCheck::Accepted);
        QCOMPARE(kousuan::credentialFileState(), CredentialCheck::Accepted);
        // Comment lines and blank lines before and after the entries are accepted, so a bad row is
        // not refused merely for having extra lines.
        writeFile(file(), "# a comment\n\n" + valid_ + "\n# another\n", 0600);
        QCOMPARE(kousuan::checkCredential(gbk(kAccount), gbk(kPassword)), CredentialCheck::Accepted);
    }

    void notAFile_isUnusable_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("directory") << "directory";
        QTest::newRow("FIFO") << "fifo"; // opening it must not wait for a writer
        QTest::newRow("folder path through a file") << "file as folder";
    }
    void notAFile_isUnusable()
    {
        QFETCH(QString, kind);
        const QByteArray path = QFile::encodeName(file());
        QVERIFY(QDir().mkpath(QFileInfo(file()).path()));
        if (kind == QStringLiteral("directory")) {
            QCOMPARE(::mkdir(path.constData(), 0700), 0);
        } else if (kind == QStringLiteral("fifo")) {
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        } else {
            // Puts a plain file where the folder should be. Opening the credential then fails with
            // ENOTDIR, not ENOENT, and this must count as unusable rather than as not set up.
            QVERIFY(QDir(QFileInfo(file()).path()).removeRecursively());
            writeFile(QFileInfo(file()).path(), "not a folder\n", 0600);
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
        const std::string account = gbk(kAccount);
        const std::string password = gbk(kPassword);
        // A process that has given up root cannot take it back, so the change of user happens in a
        // child and the result comes back as its exit status.
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        // The child leaves by _exit on all its paths. A return would carry on with the test run in
        // a second process and delete the temporary folder that the parent still uses.
        if (child == 0) {
            // The group has to change first, because after setuid the process no longer has the
            // right to change it.
            if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
                ::_exit(100);
            if (::access(QFile::encodeName(file()).constData(), R_OK) == 0 || errno != EACCES)
                ::_exit(101); // nobody could still read it: no honest check possible
            ::_exit(kousuan::checkCredential(account, password) == CredentialCheck::Unusable ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        // Statuses 100 and 101 mean that the conditions for the check could not be set up, so the
        // case is skipped. Status 1 means that the check gave another answer and fails below.
        if (WEXITSTATUS(status) == 100 || WEXITSTATUS(status) == 101)
            QSKIP("running as root and unable to check as a user without read access");
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    void store_writesAPrivateFileWithoutThePassword()
    {
        store(kAccount, kPassword);
        QCOMPARE(modeOf(file()), mode_t(0600));
        // init creates only the outer folder, so the kousuan folder was made by the store and its
        // mode is the store's doing.
        QCOMPARE(modeOf(QFileInfo(file()).path()), mode_t(0700));
        const QByteArray content = readAll(file());
        // The password is searched for in UTF-8 and in GBK, since the functions are given GBK
        // while the file keeps the account name in UTF-8.
        QVERIFY(!content.contains(kPassword.toUtf8()));
        QVERIFY(!content.contains(QByteArray::fromStdString(gbk(kPassword))));
        QVERIFY2(content.contains("account=" + kAccount.toUtf8() + "\n"), content.constData());
        QVERIFY(content.contains("hash=$argon2id$"));

        // A second store replaces the first and leaves no temporary file behind.
        store(QStringLiteral("小红"), QStringLiteral("other"));
        // Hidden entries are listed as well, so a temporary file with a leading dot would be found
        // too.
        QCOMPARE(QDir(QFileInfo(file()).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList {QStringLiteral("credential")});
        QCOMPARE(kousuan::checkCredential(gbk(QStringLiteral("小红")), gbk(QStringLiteral("other"))), CredentialCheck::Accepted);
        QCOMPARE(kousuan::checkCredential(gbk(kAccount), gbk(kPassword)), CredentialCheck::Refused);
    }

    void store_refusesTextsItCannotKeep_andChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("account");
        QTest::addColumn<QByteArray>("password");
        QTest::newRow("empty account") << QByteArray() << QByteArray("pw");
        QTest::newRow("empty password") << QByteArray("name") << QByteArray();
        // The file keeps one entry to a line, so a line break inside the name would split its
        // entry in two.
        QTest::newRow("account with a line break") << QByteArray("na\nme") << QByteArray("pw");
        QTest::newRow("account with a carriage return") << QByteArray("name\r") << QByteArray("pw");
        // The length 5 is given because the array would otherwise end at the NUL and hold only
        // "na".
        QTest::newRow("account with NUL") << QByteArray("na\0me", 5) << QByteArray("pw");
        QTest::newRow("account with a character GBK lacks") << QByteArray::fromStdString(gbk(QStringLiteral("한"))) << QByteArray("pw");
        QTest::newRow("password with a character GBK lacks") << QByteArray("name") << QByteArray::fromStdString(gbk(QStringLiteral("한")));
        // 0x81 opens a two-byte GBK character, but 0x20 is below the range of second bytes.
        QTest::newRow("account of bytes that are no GBK") << QByteArray("\x81\x20") << QByteArray("pw");
    }
    void store_refusesTextsItCannotKeep_andChangesNothing()
    {
        QFETCH(QByteArray, account);
        QFETCH(QByteArray, password);
        // A good file is there beforehand, so a refused store that truncated or replaced it would
        // be seen in the comparison at the end.
        writeFile(file(), valid_, 0600);
        std::string error;
        QVERIFY(!kousuan::storeCredential(account.toStdString(), password.toStdString(), &error, kCheap));
        QVERIFY(!error.empty());
        QCOMPARE(readAll(file()), valid_);
    }

    void passwdTool_fromAPipe_setsAPrivateFileThatAccepts()
    {
        QProcess tool;
        tool.start(QStringLiteral(KOUSUAN_PASSWD_PATH), {});
        QVERIFY(tool.waitForStarted());
        // Only the line ending goes: the trailing space is part of the account name.
        tool.write(QStringLiteral("小明 \r\nAb 12-x密码\n").toUtf8());
        // Closing the pipe gives the tool an end of input, so it cannot go on waiting for more
        // lines.
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());
        QVERIFY(QString::fromUtf8(tool.readAllStandardOutput()).contains(file()));
        QCOMPARE(modeOf(file()), mode_t(0600));
        QCOMPARE(kousuan::checkCredential(gbk(QStringLiteral("小明 ")), gbk(kPassword)), CredentialCheck::Accepted);
        QCOMPARE(kousuan::checkCredential(gbk(QStringLiteral("小明")), gbk(kPassword)), CredentialCheck::Refused);
    }

    void passwdTool_refusesBadInput_andChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("one line only") << QByteArray("name\n");
        QTest::newRow("no input") << QByteArray();
        QTest::newRow("empty account") << QByteArray("\npassword\n");
        QTest::newRow("empty password") << QByteArray("name\n\n");
        QTest::newRow("account GBK cannot hold") << QStringLiteral("한글\npassword\n").toUtf8();
        // 0xC3 opens a two-byte UTF-8 sequence, and 0x28 is not a continuation byte.
        QTest::newRow("password that is no UTF-8") << QByteArray("name\n\xC3\x28\n");
    }
    void passwdTool_refusesBadInput_andChangesNothing()
    {
        QFETCH(QByteArray, input);
        writeFile(file(), valid_, 0600);
        QProcess tool;
        tool.start(QStringLiteral(KOUSUAN_PASSWD_PATH), {});
        QVERIFY(tool.waitForStarted());
        tool.write(input);
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished(60000));
        // Checked before the exit code, which means nothing after a crash; a crashed tool must not
        // pass for one that refused.
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QVERIFY(tool.exitCode() != 0);
        QVERIFY(!tool.readAllStandardError().isEmpty());
        QCOMPARE(readAll(file()), valid_);
    }

    void passwdTool_onATerminal_asksTwiceWithoutEcho_data()
    {
        QTest::addColumn<QByteArray>("again");
        QTest::addColumn<bool>("stored");
        QTest::newRow("same password twice") << QByteArray("Ab 12-x") << true;
        QTest::newRow("second password differs") << QByteArray("Ab 12-y") << false;
    }
    void passwdTool_onATerminal_asksTwiceWithoutEcho()
    {
        QFETCH(QByteArray, again);
        QFETCH(bool, stored);
        int terminal = -1;
        // The child gets a new pseudo terminal as its standard input, output and error, so the
        // tool sees a person's terminal and not a pipe. The parent types and reads through the
        // master side.
        const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
        QVERIFY(child >= 0);
        if (child == 0) {
            ::execl(KOUSUAN_PASSWD_PATH, KOUSUAN_PASSWD_PATH, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Each answer waits for its prompt: switching the echo off discards input typed ahead.
        QByteArray output;
        // The prompts must differ in text, because readUntil searches all output so far:
        // "(password): " does not occur in "(password again): ", so the third answer really waits
        // for the third prompt.
        const auto answer = [&](const QByteArray& prompt, const QByteArray& line) {
            readUntil(terminal, prompt, output);
            return ::write(terminal, line.constData(), size_t(line.size())) == line.size();
        };
        QVERIFY(answer("(account name): ", "xiao ming\n"));
        QVERIFY(answer("(password): ", "Ab 12-x\n"));
        QVERIFY(answer("(password again): ", again + "\n"));
        readUntil(terminal, stored ? QByteArray("credential stored in") : QByteArray("passwords differ"), output);
        int status = 0;
        // The child is waited for before the terminal is closed. Closing the master side hangs up
        // the terminal, and the signal could end the tool before it exits by itself.
        QCOMPARE(::waitpid(child, &status, 0), child);
        ::close(terminal);
        QVERIFY2(WIFEXITED(status) && (WEXITSTATUS(status) == 0) == stored, output.constData());
        QVERIFY2(output.contains("xiao ming"), output.constData()); // the account name is echoed
        // "Ab 12-" begins both passwords, so one search covers the first entry and the differing
        // second one.
        QVERIFY2(!output.contains("Ab 12-"), output.constData());  // the passwords are not
        // These texts are plain ASCII and have the same bytes in GBK, so they need no conversion.
        // After differing passwords the answer is NotSetUp, not Refused: the folder was empty and
        // the tool wrote nothing.
        QCOMPARE(kousuan::checkCredential("xiao ming", "Ab 12-x"),
                 stored ? CredentialCheck::Accepted : CredentialCheck::NotSetUp);
    }

    void passwdToolCheck_tellsWhetherACredentialIsSet()
    {
        const auto check = [] {
            QProcess tool;
            tool.start(QStringLiteral(KOUSUAN_PASSWD_PATH), {QStringLiteral("--check")});
            // -1 stands for a tool that hung or crashed and cannot be mixed up with the expected
            // codes.
            return tool.waitForFinished(60000) && tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
        };
        // The codes follow the state of the file: 1 with no file, 0 with a good one, and 2 with
        // one that may not be used, here because 0644 lets group and others read it.
        QCOMPARE(check(), 1);
        writeFile(file(), valid_, 0600);
        QCOMPARE(check(), 0);
        writeFile(file(), valid_, 0644);
        QCOMPARE(check(), 2);
    }
};

KOUSUAN_TEST_GUILESS_MAIN(CredentialTest)
#include "credential_test.moc"
