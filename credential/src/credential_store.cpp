// Writing the settings file: checked texts, a private folder, a file that is whole or not there.
#include "credential/credential_file.h"
#include "files/folders.h"
#include "files/replace.h"
#include "text/gbk.h"

#include <QFile>
#include <QString>

#include <sodium.h>

#include <string>

#include <sys/stat.h>

namespace kousuan {
namespace {

QString shown(const std::filesystem::path& path)
{
    return QFile::decodeName(path.c_str());
}

// A folder in the file's place is left for the user to look at; anything else there that is no
// regular file (a link, a FIFO) is replaced like an old file: the login never reads one.
bool folderInTheWay(const std::filesystem::path& path, QString& error)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    error = QStringLiteral("%1 是一个文件夹，不是设置文件：请先把它移走。").arg(shown(path));
    return true;
}

enum class Writing { Replace, OnlyNew };

CredentialStore store(std::string_view accountGbk, std::string_view passwordGbk, std::string* errorGbk,
                      HashLimits limits, Writing writing)
{
    const auto fail = [errorGbk](const QString& message) {
        if (errorGbk)
            *errorGbk = toGbk(message);
        return CredentialStore::Failed;
    };
    if (const CredentialTextProblem problem = checkCredentialTexts(accountGbk, passwordGbk);
        problem != CredentialTextProblem::None) {
        if (errorGbk)
            *errorGbk = credentialTextMessage(problem);
        return CredentialStore::Failed;
    }
    // A hash the login would not read back must never be written.
    if (!hashLimitsAccepted(limits))
        return fail(QStringLiteral("密码散列的计算量不在允许的范围内。"));
    if (!credential_file::sodiumReady())
        return fail(QStringLiteral("加密库 libsodium 无法使用：")
                    + QString::fromStdString(credential_file::sodiumProblem())
                    + QStringLiteral("。原来的设置没有改变。"));

    const std::filesystem::path folder = files::configFolder();
    if (folder.empty())
        return fail(QStringLiteral("找不到本用户的主文件夹：没有设置 HOME，用户数据库中也没有。"));
    std::string folderError;
    if (!files::preparePrivateFolder(folder, &folderError))
        return fail(QString::fromStdString(folderError));

    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, passwordGbk.data(), passwordGbk.size(), limits.operations, limits.memoryBytes) != 0)
        return fail(QStringLiteral("无法计算密码的散列值：内存不足。"));
    const std::string content = credential_file::formatCredentialFile(accountGbk, hash);

    const std::filesystem::path path = credentialPath();
    QString inTheWay;
    if (writing == Writing::Replace && folderInTheWay(path, inTheWay))
        return fail(inTheWay);
    // Earlier versions wrote through ".credential.XXXXXX", and a writer killed half-way left it.
    files::removeStaleTemporaries(path);
    std::string error;
    if (writing == Writing::OnlyNew) {
        bool existed = false;
        if (files::createFile(path, content, S_IRUSR | S_IWUSR, &error, &existed))
            return CredentialStore::Stored;
        if (existed)
            return CredentialStore::AlreadySet;
        return fail(QString::fromStdString(error) + QStringLiteral("。没有保存任何设置。"));
    }
    bool replaced = false;
    if (files::replaceFile(path, content, S_IRUSR | S_IWUSR, &error, &replaced))
        return CredentialStore::Stored;
    return fail(QString::fromStdString(error)
                + (replaced ? QStringLiteral("。请再设置一次。") : QStringLiteral("。原来的设置没有改变。")));
}

} // namespace

bool storeCredential(std::string_view accountGbk, std::string_view passwordGbk, std::string* errorGbk, HashLimits limits)
{
    return store(accountGbk, passwordGbk, errorGbk, limits, Writing::Replace) == CredentialStore::Stored;
}

CredentialStore storeNewCredential(std::string_view accountGbk, std::string_view passwordGbk, std::string* errorGbk,
                                   HashLimits limits)
{
    return store(accountGbk, passwordGbk, errorGbk, limits, Writing::OnlyNew);
}

} // namespace kousuan
