/*
 * Gives the credential tests a throwaway place to work in, by pointing XDG_CONFIG_HOME at a new
 * temporary folder, and a valid credential file to copy or damage. initTestCase has that file made
 * once through the real storeCredential and keeps its bytes in valid_; init then starts each test
 * function with an empty folder. The paths are worked out from the environment at each call, so a
 * test that changes the variable moves them too.
 */
#include "credential_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace kousuan::credential_test {

std::unique_ptr<QTemporaryDir> useNewConfigFolder()
{
    auto folder = std::make_unique<QTemporaryDir>();
    if (folder->isValid())
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder->path()));
    return folder;
}

QByteArray storedFile()
{
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    const std::unique_ptr<QTemporaryDir> folder = useNewConfigFolder();
    std::string error;
    const bool stored = folder->isValid() && storeCredential(gbk(kAccount), gbk(kPassword), &error);
    const QByteArray content = stored ? readAll(credentialFile()) : QByteArray();
    qputenv("XDG_CONFIG_HOME", saved);
    return content;
}

QString credentialFile()
{
    return QFile::decodeName(credentialPath().c_str());
}

QString credentialFolder()
{
    return QFileInfo(credentialFile()).path();
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& content, mode_t mode)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
    file.close();
    // The umask can narrow the mode a file is created with, so the exact mode, such as 0604, is
    // set afterwards.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

mode_t modeOf(const QString& path)
{
    struct stat info {};
    // The mask drops the file type: 0100600 becomes 0600. A path that cannot be examined gives 0.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool giveToNobody(const QString& path)
{
    return ::geteuid() == 0 && ::lchown(QFile::encodeName(path).constData(), kNobody, kNobody) == 0;
}

void CredentialCase::initTestCase()
{
    valid_ = storedFile();
    QVERIFY(valid_.startsWith("#"));
}

void CredentialCase::init()
{
    config_ = useNewConfigFolder();
    QVERIFY(config_->isValid());
}

} // namespace kousuan::credential_test
