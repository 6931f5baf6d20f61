// Writing the credential: what storeCredential refuses, what it leaves on disk when it succeeds and
// when it fails (a full disk, another user's folder, stale temporary files, odd things in the file's
// place), and the texts the set-up checks before anything is written.
#include "testing/sandbox.h"
#include "testing/small_disk.h"
#include "credential/credential_file.h"
#include "credential_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using kousuan::CredentialCheck;
using kousuan::CredentialTextProblem;
using namespace kousuan::credential_test;

namespace {


// GBK bytes of a text for a table row. The rows with 한 and U+0085 go through here as well, and
// rely on gbk() giving bytes for them that textProblem reports as NotGbk.
QByteArray bytes(const QString& text)
{
    return QByteArray::fromStdString(gbk(text));
}

} // namespace

// CredentialCase::init runs before each test function and again before each data row, so a row
// starts without a credential file and cannot see what an earlier one stored.
class CredentialStoreTest : public CredentialCase {
    Q_OBJECT

private:
    // storeCredential refuses; returns its message (UTF-8).
    QString refusedStore(const QString& account, const QString& password)
    {
        // A store that succeeds gives an empty string, so a caller that looks for words in the
        // message fails then too. This helper stays outside the private slots because Qt Test
        // would run a slot as a test.
        std::string error;
        if (kousuan::storeCredential(gbk(account), gbk(password), &error))
            return QString();
        return utf8(error);
    }

private slots:
    void store_writesAPrivateFileWithoutThePassword()
    {
        store(kAccount, kPassword);
        QCOMPARE(modeOf(file()), mode_t(0600));
        QCOMPARE(modeOf(credentialFolder()), mode_t(0700));
        const QByteArray content = readAll(file());
        // The account line of the file is UTF-8 while storeCredential is handed GBK, so the
        // password is looked for in both encodings; either one alone could miss it.
        QVERIFY(!content.contains(kPassword.toUtf8()));
        QVERIFY(!content.contains(QByteArray::fromStdString(gbk(kPassword))));
        // The line break is part of the text searched for, so an account name with something added
        // after it does not pass.
        QVERIFY2(content.contains("account=" + kAccount.toUtf8() + "\n"), content.constData());
        QVERIFY(content.contains("hash=$argon2id$"));

        // A second store replaces the first and leaves no temporary file behind; the file stays
        // the user's alone even where the old one was not.
        QCOMPARE(::chmod(QFile::encodeName(file()).constData(), 0644), 0);
        store(QStringLiteral("小红"), QStringLiteral("other"));
        QCOMPARE(entriesOf(credentialFolder()), QStringList {QStringLiteral("credential")});
        QCOMPARE(modeOf(file()), mode_t(0600));
        // The new login must work and the old one must stop working. Checking only the new one
        // would not notice a file that still let the first login in.
        QCOMPARE(kousuan::checkCredential(gbk(QStringLiteral("小红")), gbk(QStringLiteral("other"))), CredentialCheck::Accepted);
        QCOMPARE(kousuan::checkCredential(gbk(kAccount), gbk(kPassword)), CredentialCheck::Refused);
    }

    void store_writesTheInteractiveCostByDefault()
    {
        store(kAccount, kPassword);
        const QByteArray content = readAll(file());
        // The file states memory in KiB: 65536 KiB are 64 MiB, with two passes and one lane. These
        // are also the lowest values the login accepts, so a cheaper default would make files that
        // cannot be used.
        QVERIFY2(content.contains("$m=65536,t=2,p=1$"), content.constData());
    }

    void store_refusesTextsItCannotKeep_andChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("account");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<CredentialTextProblem>("problem");
        using P = CredentialTextProblem;
        // The limit counts characters, not bytes. The Latin text has as many bytes as characters,
        // the Chinese one twice as many, and both are still allowed; the "too long" rows below add
        // a single character to them.
        const QByteArray longest(int(kousuan::kMaxCredentialTextLength), 'a');
        const QByteArray longestChinese = bytes(QString(int(kousuan::kMaxCredentialTextLength), u'账'));
        QTest::newRow("empty account") << QByteArray() << QByteArray("pw") << P::EmptyAccount;
        QTest::newRow("empty password") << QByteArray("name") << QByteArray() << P::EmptyPassword;
        QTest::newRow("both empty: the account is named") << QByteArray() << QByteArray() << P::EmptyAccount;
        QTest::newRow("account with a line break") << QByteArray("na\nme") << QByteArray("pw") << P::AccountControlCharacter;
        QTest::newRow("account with a carriage return") << QByteArray("name\r") << QByteArray("pw") << P::AccountControlCharacter;
        // The length is given because a QByteArray made from a plain C string ends at the first
        // NUL: without the 5 this row would test the harmless account "na". The password row with
        // NUL passes 3 for the same reason.
        QTest::newRow("account with NUL") << QByteArray("na\0me", 5) << QByteArray("pw") << P::AccountControlCharacter;
        QTest::newRow("account with a tab") << QByteArray("na\tme") << QByteArray("pw") << P::AccountControlCharacter;
        QTest::newRow("account with DEL") << QByteArray("name\x7f") << QByteArray("pw") << P::AccountControlCharacter;
        QTest::newRow("password with NUL") << QByteArray("name") << QByteArray("p\0w", 3) << P::PasswordControlCharacter;
        QTest::newRow("password with ESC") << QByteArray("name") << QByteArray("\x1b[A") << P::PasswordControlCharacter;
        QTest::newRow("password with a tab") << QByteArray("name") << QByteArray("pass\tword") << P::PasswordControlCharacter;
        QTest::newRow("password with a line break") << QByteArray("name") << QByteArray("pass\n") << P::PasswordControlCharacter;
        QTest::newRow("password with a bell") << QByteArray("name") << QByteArray("\apw") << P::PasswordControlCharacter;
        QTest::newRow("Chinese beside a control character") << bytes(QStringLiteral("小明\x01")) << QByteArray("pw")
                                                           << P::AccountControlCharacter;
        QTest::newRow("account with a character GBK lacks") << bytes(QStringLiteral("한")) << QByteArray("pw")
                                                            << P::AccountNotGbk;
        QTest::newRow("password with a character GBK lacks") << QByteArray("name") << bytes(QStringLiteral("한"))
                                                             << P::PasswordNotGbk;
        // U+0085 is a control character too, but textProblem looks for text outside GBK first, and
        // its control test covers only bytes below 0x20 and 0x7F. The expected answer is therefore
        // NotGbk.
        QTest::newRow("password with a C1 control, which GBK lacks") << QByteArray("name") << bytes(QString(QChar(0x85)))
                                                                     << P::PasswordNotGbk;
        // 0x81 opens a two-byte character, but 0x20 is below 0x40 and cannot be its second byte,
        // so these bytes do not survive the way through fromGbk and toGbk unchanged.
        QTest::newRow("account of bytes that are no GBK") << QByteArray("\x81\x20") << QByteArray("pw") << P::AccountNotGbk;
        QTest::newRow("account one character too long") << longest + "a" << QByteArray("pw") << P::AccountTooLong;
        QTest::newRow("Chinese account one character too long") << longestChinese + bytes(QStringLiteral("账"))
                                                                << QByteArray("pw") << P::AccountTooLong;
        QTest::newRow("password one character too long") << QByteArray("name") << longest + "a" << P::PasswordTooLong;
    }
    void store_refusesTextsItCannotKeep_andChangesNothing()
    {
        QFETCH(QByteArray, account);
        QFETCH(QByteArray, password);
        QFETCH(CredentialTextProblem, problem);
        // A valid file is put in place first, so that "changes nothing" has something to compare
        // with at the end. In an empty folder a store that damaged the old login would go
        // unnoticed.
        writeFile(file(), valid_, 0600);
        QCOMPARE(kousuan::checkCredentialTexts(account.toStdString(), password.toStdString()), problem);
        std::string error;
        QVERIFY(!kousuan::storeCredential(account.toStdString(), password.toStdString(), &error));
        QVERIFY(!error.empty());
        // storeCredential has to give the very text credentialTextMessage gives for the problem
        // checkCredentialTexts found, so a check made beforehand and a refused store tell the user
        // the same thing.
        QCOMPARE(error, kousuan::credentialTextMessage(problem));
        QCOMPARE(readAll(file()), valid_);
    }

    void store_takesTextsOfTheLongestLength()
    {
        // Both texts sit exactly on the limit and use two-byte characters, the largest GBK form a
        // text of that length can have. Logging in with them afterwards shows that they were
        // stored whole, and not just let through by the check.
        const QString account(int(kousuan::kMaxCredentialTextLength), u'账');
        const QString password(int(kousuan::kMaxCredentialTextLength), u'密');
        QCOMPARE(kousuan::checkCredentialTexts(gbk(account), gbk(password)), CredentialTextProblem::None);
        store(account, password);
        QCOMPARE(kousuan::checkCredential(gbk(account), gbk(password)), CredentialCheck::Accepted);
    }

    // What the set-up dialog will show: one sentence in Chinese for each problem, naming it.
    void textMessages_nameEachProblemInChinese()
    {
        using P = CredentialTextProblem;
        QVERIFY(kousuan::credentialTextMessage(P::None).empty());
        QSet<QString> seen;
        for (const P problem : {P::EmptyAccount, P::EmptyPassword, P::AccountNotGbk, P::PasswordNotGbk,
                                P::AccountControlCharacter, P::PasswordControlCharacter, P::AccountTooLong,
                                P::PasswordTooLong}) {
            const std::string message = kousuan::credentialTextMessage(problem);
            // The messages are GBK bytes. One holding a character GBK lacks would reach the user
            // spoiled, so the encoded text is examined here before it is turned back into UTF-8
            // for the checks below.
            QVERIFY(!message.empty() && !kousuan::holdsNonGbk(message));
            const QString text = utf8(message);
            const bool account = problem == P::EmptyAccount || problem == P::AccountNotGbk
                                 || problem == P::AccountControlCharacter || problem == P::AccountTooLong;
            QVERIFY2(text.startsWith(account ? QStringLiteral("账户名") : QStringLiteral("密码")), qPrintable(text));
            // Asks for four Chinese characters in a row. The shortest run that passes is 密码太长,
            // exactly four, because a full-width colon follows it; rewording that message can
            // break this check.
            QVERIFY2(text.contains(QRegularExpression(QStringLiteral("[\u4e00-\u9fff]{4}"))), qPrintable(text));
            // No two problems may share a text. A message built with the wrong one of the two
            // words, account or password, would show up here as a repeat.
            QVERIFY2(!seen.contains(text), qPrintable(text));
            seen.insert(text);
            qInfo("%s", qPrintable(text));
        }
    }

    void store_refusesCostsTheLoginWouldRefuse_data()
    {
        QTest::addColumn<qulonglong>("operations");
        QTest::addColumn<qulonglong>("memory");
        // libsodium takes memory in bytes, while the hash line gives it in KiB. The login accepts
        // 65536 to 262144 KiB with two or three passes, and each row below leaves that range.
        const qulonglong mib = 1024 * 1024;
        QTest::newRow("the cheapest libsodium allows") << qulonglong(1) << qulonglong(8192);
        QTest::newRow("one pass over 64 MiB") << qulonglong(1) << 64 * mib;
        // 64 * 1048576 - 1024 is 67107840 bytes, or 65535 KiB: one step of the file's own unit
        // below the lowest memory allowed, with a number of passes that is allowed.
        QTest::newRow("two passes over 1 KiB less than 64 MiB") << qulonglong(2) << 64 * mib - 1024;
        QTest::newRow("four passes") << qulonglong(4) << 64 * mib;
        QTest::newRow("1 KiB more than 256 MiB") << qulonglong(3) << 256 * mib + 1024;
    }
    void store_refusesCostsTheLoginWouldRefuse()
    {
        QFETCH(qulonglong, operations);
        QFETCH(qulonglong, memory);
        writeFile(file(), valid_, 0600);
        std::string error;
        QVERIFY(!kousuan::storeCredential(gbk(kAccount), gbk(kPassword), &error, {operations, std::size_t(memory)}));
        // 计算量 is the word for the cost of the hash. Looking for it shows that the store was
        // refused for its cost and not for some other reason, such as the folder.
        QVERIFY2(utf8(error).contains(QStringLiteral("计算量")), qPrintable(utf8(error)));
        QCOMPARE(readAll(file()), valid_);
    }

    // A disk that fills up: the old file stays, nothing else is left, and the failure says so.
    void store_onAFullDisk_keepsTheOldFile()
    {
        const kousuan::testing::SmallDisk disk(config_->filePath(QStringLiteral("disk")), 64);
        KOUSUAN_REQUIRE_SMALL_DISK(disk);
        // From here the credential's path lies on the small disk. The first store has to come
        // before fill(), since it needs room and its file is the one that must survive the second.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(disk.folder()));
        store(kAccount, kPassword);
        const QByteArray old = readAll(file());
        QVERIFY(disk.fill());
        const QString message = refusedStore(QStringLiteral("小红"), QStringLiteral("other"));
        QVERIFY2(message.contains(QStringLiteral("原来的设置没有改变")) && message.contains(file()), qPrintable(message));
        QCOMPARE(readAll(file()), old);
        // A write that runs out of space must also take its temporary file away; a leftover would
        // appear in this list beside the credential.
        QCOMPARE(entriesOf(credentialFolder()), QStringList{QStringLiteral("credential")});
        QCOMPARE(kousuan::checkCredential(gbk(kAccount), gbk(kPassword)), CredentialCheck::Accepted);
    }

    // What sudo -E does: root with a user's HOME. Nothing is made or replaced in the user's folders.
    void store_asRootWithAUsersHome_makesNothingThere_data()
    {
        QTest::addColumn<QString>("made"); // what the user has already
        QTest::newRow("no ~/.config yet") << QString();
        QTest::newRow("~/.config of the user") << QStringLiteral(".config");
        QTest::newRow("the program's folder of the user") << QStringLiteral(".config/kousuan");
    }
    void store_asRootWithAUsersHome_makesNothingThere()
    {
        QFETCH(QString, made);
        const QString home = config_->filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(home + u'/' + made));
        QString folder = home;
        // Gives each level to nobody from the top down. For ".config/kousuan" the loop hands over
        // home and then .config, and the call after it the kousuan folder. With nothing made, the
        // loop does not run and only home changes hands.
        for (const QString& part : made.split(u'/', Qt::SkipEmptyParts)) {
            if (!giveToNobody(folder))
                QSKIP("a folder of another user needs root to make");
            folder += u'/' + part;
        }
        if (!giveToNobody(folder))
            QSKIP("a folder of another user needs root to make");
        const QByteArray savedHome = qgetenv("HOME");
        // init() sets XDG_CONFIG_HOME anew for each test but leaves HOME alone. The guard puts
        // HOME back even when a failed check returns early; otherwise later tests would work with
        // this folder.
        const auto restore = qScopeGuard([&] { qputenv("HOME", savedHome); });
        qputenv("HOME", QFile::encodeName(home));
        qunsetenv("XDG_CONFIG_HOME");

        const QString message = refusedStore(kAccount, kPassword);
        QVERIFY2(message.contains(QStringLiteral("nobody")) && message.contains(QStringLiteral("身份运行")),
                 qPrintable(message));
        // folder is the deepest one the user already had, so an empty list means that neither
        // .config nor kousuan was added below it.
        QCOMPARE(entriesOf(folder), QStringList());
        // Only the last row has a kousuan folder, and as it belongs to another user the state is
        // Unusable. In the other rows there is no such folder at all, which counts as not set up.
        QCOMPARE(kousuan::credentialFileState(), made.endsWith(QStringLiteral("kousuan")) ? CredentialCheck::Unusable
                                                                                        : CredentialCheck::NotSetUp);
    }

    // A writer killed half-way by an earlier version left ".credential.XXXXXX" behind; the next
    // write takes those away, and only those.
    void store_removesStaleTemporaries_andNothingElse()
    {
        // A stale name is ".credential." and exactly six letters or digits. The names to keep each
        // miss that: "backup1" has seven characters, "ab-12c" has a hyphen, "credential.Ab12Cd"
        // lacks the leading dot, and notes.txt is nothing like it.
        const QStringList stale {QStringLiteral(".credential.Ab12Cd"), QStringLiteral(".credential.zzzzzz")};
        const QStringList kept {QStringLiteral(".credential.backup1"), QStringLiteral(".credential.ab-12c"),
                                QStringLiteral("credential.Ab12Cd"), QStringLiteral("notes.txt")};
        for (const QString& name : stale + kept)
            writeFile(credentialFolder() + u'/' + name, "half a file", 0600);
        // The name fits the pattern of a temporary, so only its being a link can save it. Its
        // target does not exist, and entriesOf lists such a broken link only because it asks for
        // QDir::System.
        const QString linked = credentialFolder() + QStringLiteral("/.credential.Link12");
        QVERIFY(QFile::link(config_->filePath(QStringLiteral("elsewhere")), linked)); // not a file: stays
        store(kAccount, kPassword);
        QStringList expected = kept;
        expected << QStringLiteral("credential") << QStringLiteral(".credential.Link12");
        expected.sort();
        QCOMPARE(entriesOf(credentialFolder()), expected);
    }

    // A link in the file's place is replaced, never written through; a folder there is left alone.
    void store_replacesALinkInTheFilesPlace_butNotAFolder()
    {
        const QString target = config_->filePath(QStringLiteral("target"));
        writeFile(target, "someone else's file\n", 0644);
        QVERIFY(QDir().mkpath(credentialFolder()));
        QVERIFY(QFile::link(target, file()));
        store(kAccount, kPassword);
        QCOMPARE(readAll(target), QByteArray("someone else's file\n"));
        QVERIFY(!QFileInfo(file()).isSymLink());
        QCOMPARE(kousuan::checkCredential(gbk(kAccount), gbk(kPassword)), CredentialCheck::Accepted);

        QVERIFY(QFile::remove(file()));
        QVERIFY(QDir().mkdir(file()));
        // The file inside makes the folder worth something: its unchanged content at the end shows
        // that the store did not clear the folder to make room for the credential.
        writeFile(file() + QStringLiteral("/inside"), "kept\n", 0600);
        const QString message = refusedStore(kAccount, kPassword);
        QVERIFY2(message.contains(QStringLiteral("文件夹")), qPrintable(message));
        QCOMPARE(readAll(file() + QStringLiteral("/inside")), QByteArray("kept\n"));
    }

    // storeNewCredential writes where no file is, as storeCredential does, and keeps whatever has the
    // file's name: a login, a damaged file, a link, a folder.
    void storeNew_writesOnlyWhereNoFileIs_data()
    {
        QTest::addColumn<QString>("there");
        QTest::newRow("nothing") << "";
        QTest::newRow("a login") << "login";
        QTest::newRow("a damaged file") << "damaged";
        QTest::newRow("a link") << "link";
        QTest::newRow("a folder") << "folder";
    }
    void storeNew_writesOnlyWhereNoFileIs()
    {
        QFETCH(QString, there);
        // This login differs from the one stored below, so overwriting it would change the bytes
        // compared later. The link points to nothing: a test for existence that follows links
        // would find no file there, yet the name is taken and the answer must be AlreadySet.
        if (there == u"login")
            store(QStringLiteral("妈妈"), QStringLiteral("parent"));
        else if (there == u"damaged")
            writeFile(file(), "account=\n", 0600);
        else if (there == u"link")
            QVERIFY(QDir().mkpath(credentialFolder()) && QFile::link(config_->filePath(QStringLiteral("nowhere")), file()));
        else if (there == u"folder")
            QVERIFY(QDir().mkpath(file()));
        // For the link and the folder readAll gives an empty array, before and after alike, so the
        // comparison of bytes proves nothing for them. The isSymLink and isDir checks below cover
        // those two rows.
        const QByteArray before = readAll(file());
        std::string error;
        const kousuan::CredentialStore result = kousuan::storeNewCredential(gbk(kAccount), gbk(kPassword), &error);
        if (there.isEmpty()) {
            QCOMPARE(int(result), int(kousuan::CredentialStore::Stored));
            QCOMPARE(modeOf(file()), mode_t(0600));
            QCOMPARE(kousuan::checkCredential(gbk(kAccount), gbk(kPassword)), CredentialCheck::Accepted);
        } else {
            QCOMPARE(int(result), int(kousuan::CredentialStore::AlreadySet));
            QCOMPARE(readAll(file()), before);
            QCOMPARE(QFileInfo(file()).isSymLink(), there == u"link");
            QCOMPARE(QFileInfo(file()).isDir(), there == u"folder");
        }
        QCOMPARE(entriesOf(credentialFolder()), QStringList{QStringLiteral("credential")});
    }

    // A failed write is a failure, never a login stored: nothing is left and the message says so.
    void storeNew_onAFullDisk_failsAndLeavesNothing()
    {
        const kousuan::testing::SmallDisk disk(config_->filePath(QStringLiteral("disk")), 64);
        KOUSUAN_REQUIRE_SMALL_DISK(disk);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(disk.folder()));
        // The folder is made while there is still room, so that the failure comes from writing the
        // file and not from making the folder. Its mode is set to 0700 because a loose umask could
        // leave it writable by the group, and the store would then refuse it for that instead.
        QVERIFY(QDir().mkpath(credentialFolder()));
        QVERIFY(QFile::setPermissions(credentialFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(disk.fill());
        std::string error;
        QCOMPARE(int(kousuan::storeNewCredential(gbk(kAccount), gbk(kPassword), &error)),
                 int(kousuan::CredentialStore::Failed));
        QVERIFY2(utf8(error).contains(QStringLiteral("没有保存任何设置")), error.c_str());
        QCOMPARE(entriesOf(credentialFolder()), QStringList{});
        // NotSetUp, and not Unusable, shows that no half-written file took the credential's name:
        // the next attempt starts afresh.
        QCOMPARE(kousuan::credentialFileState(), CredentialCheck::NotSetUp);
    }

    // What storeCredential writes is read back as the same account name, whatever it holds.
    void fileContent_readsBackTheAccountName_data()
    {
        // The names are chosen to upset a parser of "key=value" lines: spaces it might trim, a #
        // it might take for a comment, and further equals signs after the first.
        QTest::addColumn<QString>("account");
        QTest::newRow("Chinese and Latin with a space") << kAccount;
        QTest::newRow("spaces around") << QStringLiteral("  小明  ");
        QTest::newRow("starting with #") << QStringLiteral("#1");
        QTest::newRow("holding the keys") << QStringLiteral("account=hash=");
        QTest::newRow("full-width space and punctuation") << QStringLiteral("小　明，你好！");
        QTest::newRow("the euro sign, GBK's one-byte 0x80") << QStringLiteral("€");
        QTest::newRow("the longest") << QString(int(kousuan::kMaxCredentialTextLength), u'账');
    }
    void fileContent_readsBackTheAccountName()
    {
        QFETCH(QString, account);
        // Takes the bare hash out of the valid file: 5 skips "hash=" and chopped(1) drops the
        // final line break. This works only while the hash is the last line of the file. Using it
        // again spares each row the slow making of a new hash.
        const std::string hash = valid_.mid(valid_.indexOf("hash=") + 5).chopped(1).toStdString();
        const std::string content = kousuan::credential_file::formatCredentialFile(gbk(account), hash);
        // In the longest row each 账 takes three bytes in UTF-8, against two in GBK. The size check
        // makes sure that a name at the limit does not produce a file that reading would refuse as
        // too large.
        QVERIFY(content.size() <= kousuan::kMaxCredentialFileSize);
        const auto parsed = kousuan::credential_file::parseCredentialFile(content);
        QCOMPARE(int(parsed.problem), int(kousuan::credential_file::ContentProblem::None));
        QCOMPARE(utf8(parsed.credential.accountGbk), account);
        QCOMPARE(parsed.credential.hash, hash);
    }
};

// The .moc included after this line holds the generated meta-object code for the Q_OBJECT class
// above. As the class is defined in a .cpp file, the test does not link without it.
KOUSUAN_TEST_GUILESS_MAIN(CredentialStoreTest)
#include "credential_store_test.moc"
