// The program's folders and durable writes, on folders of the test's own; the cases that need another
// user or a small file system of their own run only as root.
#include "files/folders.h"
#include "files/replace.h"
#include "files/save.h"
#include "testing/sandbox.h"
#include "testing/small_disk.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using kousuan::files::FolderState;

// Lets FolderState be a column of a test's data table, which stores its cells as meta types. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(FolderState)

namespace {

// Owner and group of the folders that must not count as this user's. The "another user's" row also
// expects the password database to call this number nobody.
constexpr uid_t kNobody = 65534;

// Goes through encodeName, so the path has the same bytes that Qt itself uses for the file on
// disk; qPath is the way back.
std::filesystem::path fsPath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QString qPath(const std::filesystem::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

// The mode of the entry itself, as lstat does not follow a link. The mask keeps the set-id and
// sticky bits as well, so an unexpected one fails the comparison; -1 matches no mode and stands
// for a failed lstat.
int modeOf(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// The marker keeps a file that cannot be opened apart from an empty one, so a missing file shows
// up as such in a failed comparison.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

class FilesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir; // a new one for every case

    // Only builds the path and creates nothing, so a case can also name something that is to be
    // missing.
    QString at(const QString& name) const { return m_dir->filePath(name); }

private slots:
    void init()
    {
        // Assigning destroys the previous QTemporaryDir, which removes its folder. The listings of
        // the whole folder further down rely on starting from an empty one.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void programFolders_followXdgElseHome_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QString>("fallback");
        QTest::newRow("configuration") << QByteArray("XDG_CONFIG_HOME") << QStringLiteral("/.config/kousuan");
        QTest::newRow("data") << QByteArray("XDG_DATA_HOME") << QStringLiteral("/.local/share/kousuan");
    }
    void programFolders_followXdgElseHome()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QString, fallback);
        // Picks the function under test by the variable's name. It reads the environment anew at
        // each call, so the changes below take effect without any reset.
        const auto folder = variable == "XDG_CONFIG_HOME" ? kousuan::files::configFolder : kousuan::files::dataFolder;
        const QByteArray saved = qgetenv(variable.constData());
        const QByteArray savedHome = qgetenv("HOME");
        // A failed QCOMPARE returns from the function at once; the guard still runs then, so the
        // made-up values do not reach the cases that follow.
        const auto restore = qScopeGuard([&] {
            qputenv(variable.constData(), saved);
            qputenv("HOME", savedHome);
        });
        // An absolute value is taken as the base and only "kousuan" is added to it; HOME plays no
        // part, which is why it is not set until later.
        qputenv(variable.constData(), "/somewhere/else");
        QCOMPARE(qPath(folder()), QStringLiteral("/somewhere/else/kousuan"));
        qputenv("HOME", "/home/somebody");
        qputenv(variable.constData(), "relative/folder"); // no absolute path: ignored, as XDG says
        QCOMPARE(qPath(folder()), QStringLiteral("/home/somebody") + fallback);
        // An unset variable is a null pointer in programFolder, not a string with a wrong first
        // character, so it is tried separately from the relative one.
        qunsetenv(variable.constData());
        QCOMPARE(qPath(folder()), QStringLiteral("/home/somebody") + fallback);
    }

    // Without a usable HOME the password database names the home folder; a user it lacks is named by
    // number.
    void withoutHome_thePasswordDatabaseNamesTheFolderAndTheUser()
    {
        const QByteArray savedHome = qgetenv("HOME");
        const QByteArray savedData = qgetenv("XDG_DATA_HOME");
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", savedHome);
            qputenv("XDG_DATA_HOME", savedData);
        });
        const passwd* own = ::getpwuid(::geteuid());
        QVERIFY(own && own->pw_dir[0] == '/');
        // Copied into strings straight away: getpwuid returns an entry in static storage that a
        // later lookup may overwrite.
        const QString home = QFile::decodeName(own->pw_dir);
        const QString name = QFile::decodeName(own->pw_name);
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("HOME");
        QCOMPARE(qPath(kousuan::files::dataFolder()), home + QStringLiteral("/.local/share/kousuan"));
        // A relative HOME fails homeFolder's test for a leading slash and must lead to the same
        // password entry as an unset one.
        qputenv("HOME", "relative/home");
        QCOMPARE(qPath(kousuan::files::dataFolder()), home + QStringLiteral("/.local/share/kousuan"));
        QCOMPARE(QString::fromStdString(kousuan::files::userName(::geteuid())), name);
        // The number fits an unsigned 32-bit uid_t, and the check relies on no account having it.
        // accountOf then finds nothing and userName falls back to the digits.
        QCOMPARE(kousuan::files::userName(4000000000u), std::string("4000000000"));
    }

    // The kind is either an octal mode for a new folder or a word for a special case. An empty
    // problem means that folderProblem must return an empty text. What decides between the modes
    // is the write bits of group and others, 0022: 0755 has neither of them, 0770 has 0020 and
    // 0777 has both.
    void folderState_isPrivateOnlyForTheUsersOwnRealFolder_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<FolderState>("state");
        QTest::addColumn<QString>("problem"); // what folderProblem says
        const QString writable = QStringLiteral("chmod go-w");
        QTest::newRow("missing") << QStringLiteral("missing") << FolderState::Missing << QStringLiteral("不存在");
        QTest::newRow("mode 0700") << QStringLiteral("0700") << FolderState::Private << QString();
        QTest::newRow("mode 0755, read by others") << QStringLiteral("0755") << FolderState::Private << QString();
        QTest::newRow("mode 0300, its names unreadable") << QStringLiteral("0300") << FolderState::Private << QString();
        QTest::newRow("mode 0770, written by the group") << QStringLiteral("0770") << FolderState::Unsafe << writable;
        QTest::newRow("mode 0777") << QStringLiteral("0777") << FolderState::Unsafe << writable;
        QTest::newRow("link to a private folder") << QStringLiteral("link") << FolderState::Unsafe << QStringLiteral("符号链接");
        QTest::newRow("a file") << QStringLiteral("file") << FolderState::Unsafe << QStringLiteral("不是文件夹");
        QTest::newRow("another user's") << QStringLiteral("other") << FolderState::Unsafe << QStringLiteral("用户 nobody");
    }
    // Puts one kind of thing at the path and asks the four folder functions about it in turn;
    // their answers have to agree.
    void folderState_isPrivateOnlyForTheUsersOwnRealFolder()
    {
        QFETCH(QString, kind);
        QFETCH(FolderState, state);
        QFETCH(QString, problem);
        const QString folder = at(QStringLiteral("kousuan"));
        const QByteArray name = QFile::encodeName(folder);
        if (kind == QStringLiteral("link")) {
            QVERIFY(QDir().mkdir(at(QStringLiteral("real"))));
            QVERIFY(QFile::link(at(QStringLiteral("real")), folder));
        } else if (kind == QStringLiteral("file")) {
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (kind != QStringLiteral("missing")) {
            QVERIFY(QDir().mkdir(folder));
            // The text is read in base 8, so "0770" becomes the mode 0770 and not the decimal
            // number 770. "other" gets 0700, so that the owner is the one thing wrong with it.
            const int mode = kind == QStringLiteral("other") ? 0700 : kind.toInt(nullptr, 8);
            // A separate chmod sets exactly these bits, whatever the umask took away when the
            // folder was made.
            QCOMPARE(::chmod(name.constData(), mode_t(mode)), 0);
            if (kind == QStringLiteral("other")) {
                if (::geteuid() != 0)
                    QSKIP("giving a folder to another user needs root");
                QCOMPARE(::chown(name.constData(), kNobody, kNobody), 0);
            }
        }
        QCOMPARE(kousuan::files::folderState(fsPath(folder)), state);
        const QString said = QString::fromStdString(kousuan::files::folderProblem(fsPath(folder)));
        // Where a problem is expected, the message must also contain the folder's path, so that
        // the user knows which folder is meant.
        QVERIFY2(problem.isEmpty() ? said.isEmpty() : said.contains(problem) && said.contains(folder), qPrintable(said));
        // Opened only when Private, and then the very folder checked.
        kousuan::files::FolderState opened = FolderState::Private;
        // opened starts as Private, so the rows that expect another state also prove that a
        // refusal overwrites it.
        const int fd = kousuan::files::openPrivateFolder(fsPath(folder), &opened);
        QCOMPARE(fd >= 0, state == FolderState::Private);
        QCOMPARE(opened, state);
        // The descriptor belongs to the caller once it is returned, so the test closes it.
        if (fd >= 0)
            QCOMPARE(::close(fd), 0);
        std::string error;
        // Has to come last: for a missing folder this call creates it and succeeds, after which
        // the checks above would see Private. That is why the expected result is "not Unsafe" and
        // not "Private".
        QCOMPARE(kousuan::files::preparePrivateFolder(fsPath(folder), &error),
                 state != FolderState::Unsafe);
        QCOMPARE(error.empty(), state != FolderState::Unsafe);
    }

    // Three levels are missing. The first is made in the temporary folder, which is this user's,
    // and the others in a parent made one step before, so mayCreateIn agrees at each level.
    void prepare_makesMissingFoldersForThisUserOnly()
    {
        const QString folder = at(QStringLiteral("a/b/kousuan"));
        std::string error;
        QVERIFY2(kousuan::files::preparePrivateFolder(fsPath(folder), &error), error.c_str());
        QCOMPARE(modeOf(at(QStringLiteral("a"))), 0700);
        QCOMPARE(modeOf(folder), 0700);
        QCOMPARE(kousuan::files::folderState(fsPath(folder)), FolderState::Private);
    }

    // What sudo -E does: root with a user's HOME, whose configuration folder does not exist yet.
    void prepare_refusesToCreateInAnotherUsersFolder()
    {
        if (::geteuid() != 0)
            QSKIP("a folder of another user needs root to make");
        const QString home = at(QStringLiteral("home"));
        QVERIFY(QDir().mkdir(home));
        QCOMPARE(::chown(QFile::encodeName(home).constData(), kNobody, kNobody), 0);
        std::string error;
        // The walk stops at .config: it is missing, and its parent belongs neither to root nor to
        // the effective user. The file permissions would not stop root here, so the refusal comes
        // from mayCreateIn alone.
        QVERIFY(!kousuan::files::preparePrivateFolder(fsPath(home + QStringLiteral("/.config/kousuan")), &error));
        QVERIFY2(QString::fromStdString(error).contains(QStringLiteral("其他用户")), error.c_str());
        // The ownership check comes before mkdir, so not even the first missing level may have
        // been made.
        QVERIFY(!QFileInfo::exists(home + QStringLiteral("/.config")));
    }

    void replaceFile_writesTheWholeFileWithTheModeAsked()
    {
        const QString path = at(QStringLiteral("file"));
        const mode_t savedMask = ::umask(0); // whatever the umask, the mode is the one asked for
        // The umask belongs to the whole process, so it has to be put back even when a check fails
        // halfway.
        const auto restoreMask = qScopeGuard([&] { ::umask(savedMask); });
        std::string error;
        bool replaced = false;
        QVERIFY2(kousuan::files::replaceFile(fsPath(path), "one\n", 0600, &error, &replaced), error.c_str());
        QVERIFY(replaced);
        QCOMPARE(contentOf(path), QByteArray("one\n"));
        QCOMPARE(modeOf(path), 0600);
        // Loosens the old file on purpose: the replacement must get the 0640 passed in and take
        // nothing over from the 0666 of the file it replaces.
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0666), 0);
        QVERIFY2(kousuan::files::replaceFile(fsPath(path), "two\n", 0640, &error), error.c_str());
        QCOMPARE(contentOf(path), QByteArray("two\n"));
        QCOMPARE(modeOf(path), 0640);

        // A link in the file's place goes; what it points at stays as it was.
        const QString target = at(QStringLiteral("target"));
        // Moves the file aside and puts a link to it under the old name. rename replaces the link
        // itself, whereas opening the path for writing would have changed the target.
        QVERIFY(QFile::rename(path, target));
        QVERIFY(QFile::link(target, path));
        QVERIFY2(kousuan::files::replaceFile(fsPath(path), "three\n", 0600, &error), error.c_str());
        QVERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(contentOf(path), QByteArray("three\n"));
        QCOMPARE(contentOf(target), QByteArray("two\n"));
        // Temporary names start with a dot, so QDir::Hidden is needed for a leftover to show up in
        // the list.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral("file"), QStringLiteral("target")}));
    }

    void replaceFile_onAFullDisk_keepsTheOldFile()
    {
        const kousuan::testing::SmallDisk disk(at(QStringLiteral("disk")), 16);
        KOUSUAN_REQUIRE_SMALL_DISK(disk);
        const QString path = disk.folder() + QStringLiteral("/out.txt");
        std::string error;
        // The old file has to be written before fill() takes up the remaining space.
        QVERIFY2(kousuan::files::replaceFile(fsPath(path), "OLD\n", 0600, &error), error.c_str());
        QVERIFY(disk.fill());
        // Starts as true, so the check below proves that replaceFile sets it to false on failure.
        bool replaced = true;
        QVERIFY(!kousuan::files::replaceFile(fsPath(path), "NEW\n", 0600, &error, &replaced));
        QVERIFY(!replaced);
        // The message must hold the full path of the file. writeNewFile gives it when writing the
        // content fails; when the new file cannot even be created, it names the folder alone.
        QVERIFY2(QString::fromStdString(error).contains(path), error.c_str());
        QCOMPARE(contentOf(path), QByteArray("OLD\n"));
        QCOMPARE(QDir(disk.folder()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("filler"), QStringLiteral("out.txt")}));
    }

    // Parent folders are not created here, unlike in preparePrivateFolder: opening the folder is
    // the first step, and its failure ends the call.
    void replaceFile_inAMissingFolder_fails()
    {
        std::string error;
        QVERIFY(!kousuan::files::replaceFile(fsPath(at(QStringLiteral("missing/file"))), "x", 0600, &error));
        QVERIFY2(QString::fromStdString(error).contains(QStringLiteral("无法打开文件夹")), error.c_str());
    }

    void createFile_writesOnlyWhereNothingHasTheName()
    {
        const QString path = at(QStringLiteral("file"));
        // The opposite of the umask in the replaceFile case: 0077 would cut the 0640 asked for
        // down to 0600, so the mode below is right only because of the fchmod after the file is
        // opened.
        const mode_t savedMask = ::umask(0077);
        const auto restoreMask = qScopeGuard([&] { ::umask(savedMask); });
        std::string error;
        // Starts as true to prove that createFile clears it when the name was free.
        bool existed = true;
        QVERIFY2(kousuan::files::createFile(fsPath(path), "one\n", 0640, &error, &existed), error.c_str());
        QVERIFY(!existed);
        QCOMPARE(contentOf(path), QByteArray("one\n"));
        QCOMPARE(modeOf(path), 0640);
        // Nothing but the final name may remain, whether the content was first written to an
        // unnamed file or under a temporary name that is unlinked afterwards.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("file")});
    }

    // Whatever took the name first stays as it is, a link that leads nowhere and a folder included.
    void createFile_leavesWhatHasTheName_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("file") << "file";
        QTest::newRow("link to nothing") << "link";
        QTest::newRow("folder") << "folder";
    }
    void createFile_leavesWhatHasTheName()
    {
        QFETCH(QString, what);
        const QString path = at(QStringLiteral("file"));
        if (what == u"file") {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("OLD\n");
        } else if (what == u"link") {
            // The target is never made. linkat does not follow a link in the place of the new
            // name, so it reports EEXIST for this one too; an open with O_CREAT but without O_EXCL
            // would create the target instead.
            QVERIFY(QFile::link(at(QStringLiteral("nowhere")), path));
        } else {
            QVERIFY(QDir().mkdir(path));
        }
        std::string error;
        bool existed = false;
        QVERIFY(!kousuan::files::createFile(fsPath(path), "NEW\n", 0600, &error, &existed));
        // Tells this failure from the others: existed becomes true only when giving the file its
        // name failed with EEXIST.
        QVERIFY(existed);
        QVERIFY2(QString::fromStdString(error).contains(path), error.c_str());
        if (what == u"file")
            QCOMPARE(contentOf(path), QByteArray("OLD\n"));
        else if (what == u"link")
            QVERIFY(QFileInfo(path).isSymLink() && !QFileInfo::exists(at(QStringLiteral("nowhere"))));
        else
            QVERIFY(QFileInfo(path).isDir());
        // QDir leaves out links whose target is missing unless QDir::System is given, and the
        // "link" row would then find an empty list.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System),
                 QStringList{QStringLiteral("file")});
    }

    void createFile_onAFullDisk_leavesNothing()
    {
        const kousuan::testing::SmallDisk disk(at(QStringLiteral("disk")), 16);
        KOUSUAN_REQUIRE_SMALL_DISK(disk);
        QVERIFY(disk.fill());
        const QString path = disk.folder() + QStringLiteral("/out.txt");
        std::string error;
        bool existed = true;
        // The failure comes while the content is written, before the step that gives the file its
        // name. That is why existed must be false and the folder must show no out.txt.
        QVERIFY(!kousuan::files::createFile(fsPath(path), QByteArray(8192, 'x').toStdString(), 0600, &error, &existed));
        QVERIFY(!existed);
        QVERIFY2(QString::fromStdString(error).contains(path), error.c_str());
        QCOMPARE(QDir(disk.folder()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("filler")});
    }

    void commitDurably_replacesTheFileWhole()
    {
        const QString path = at(QStringLiteral("out.txt"));
        QSaveFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // May still sit in QSaveFile's buffer when commitDurably is called; flushing it is part of
        // that function's work, so the test does not do it.
        file.write("new content\n");
        QString error;
        QVERIFY2(kousuan::files::commitDurably(file, &error), qPrintable(error));
        QCOMPARE(contentOf(path), QByteArray("new content\n"));
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.txt")});
    }

    // The rename into place fails when a folder has taken the file's name after it was opened: the
    // failure is reported, the folder stays and no temporary file is left.
    void commitDurably_whenTheRenameFails_reportsIt()
    {
        const QString path = at(QStringLiteral("out.txt"));
        QSaveFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("new content\n");
        // Made only after open, which refuses a path that is already a folder. Flush and fsync
        // still succeed, so the failure comes from the commit, as a file cannot be renamed over a
        // folder.
        QVERIFY(QDir().mkdir(path));
        QString error;
        QVERIFY(!kousuan::files::commitDurably(file, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(QFileInfo(path).isDir());
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("out.txt")});
    }

    // A disk that fills up while the file is written: the old file stays, nothing else is left.
    void commitDurably_onAFullDisk_keepsTheOldFile()
    {
        const kousuan::testing::SmallDisk small(at(QStringLiteral("disk")), 16);
        KOUSUAN_REQUIRE_SMALL_DISK(small);
        const QString disk = small.folder();
        const QString path = disk + QStringLiteral("/out.txt");
        {
            // The inner block closes the file, and so writes it out, before the save starts.
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("OLD\n");
        }
        QSaveFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Eight blocks of 4096 bytes make 32768 bytes. Here the save itself runs out of space, so
        // fill() is not used and no filler appears in the listing.
        const QByteArray block(4096, 'x');
        for (int i = 0; i < 8; ++i)
            file.write(block); // more than the disk holds; the error shows when it is written out
        QString error;
        QVERIFY(!kousuan::files::commitDurably(file, &error));
        QVERIFY(!error.isEmpty());
        // The blocks went to QSaveFile's temporary file, so running out of space there does not
        // touch the content under the real name.
        QCOMPARE(contentOf(path), QByteArray("OLD\n"));
        QCOMPARE(QDir(disk).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.txt")});
    }
};

KOUSUAN_TEST_GUILESS_MAIN(FilesTest)
#include "files_test.moc"
