// Reading the settings file and checking a typed login against it.
#include "credential/credential_file.h"
#include "files/folders.h"
#include "text/gbk.h"

#include <QFile>
#include <QString>

#include <sodium.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kousuan {
namespace {

using credential_file::ContentProblem;
using credential_file::StoredCredential;

constexpr char kFileName[] = "credential";

struct FileResult {
    CredentialCheck state; // NotSetUp, Unusable, LibraryMissing, or Accepted for a usable file
    QString reason;        // why it is Unusable or LibraryMissing
    StoredCredential credential;
};

QString libraryProblem()
{
    return QStringLiteral("加密库 libsodium 无法使用：") + QString::fromStdString(credential_file::sodiumProblem());
}

FileResult unusable(const QString& reason)
{
    return {CredentialCheck::Unusable, reason, {}};
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString ownerName(uid_t uid)
{
    return QString::fromLocal8Bit(files::userName(uid));
}

// Reads at most kMaxCredentialFileSize bytes: 0, or EFBIG when there are more, or the error of read.
int readBounded(int fd, std::string& content)
{
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (content.size() + static_cast<std::size_t>(got) > kMaxCredentialFileSize)
            return EFBIG;
        if (got == 0)
            return 0;
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

// The file as it is in the folder already checked: never through a link, never another user's, never
// one that others may read (it would show the hash) or write (it would let them set the login).
FileResult readFileIn(int folder, const QString& name)
{
    // O_NONBLOCK: a FIFO in the file's place must not make the login window wait forever.
    const int fd = ::openat(folder, kFileName, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT)
            return {CredentialCheck::NotSetUp, {}, {}};
        if (errno == ELOOP)
            return unusable(name + QStringLiteral(" 是一个符号链接，不是设置文件本身。"));
        return unusable(QStringLiteral("无法打开设置文件 %1：%2").arg(name, systemError()));
    }
    struct stat info {};
    std::string content;
    FileResult result {CredentialCheck::Accepted, {}, {}};
    if (::fstat(fd, &info) != 0)
        result = unusable(QStringLiteral("无法读取设置文件 %1：%2").arg(name, systemError()));
    else if (!S_ISREG(info.st_mode))
        result = unusable(name + QStringLiteral(" 不是普通文件。"));
    else if (info.st_uid != ::geteuid())
        result = unusable(QStringLiteral("设置文件 %1 属于用户 %2，不属于本用户。").arg(name, ownerName(info.st_uid)));
    else if (info.st_mode & 077)
        result = unusable(QStringLiteral("其他用户可以读取或写入设置文件 %1（它的权限必须是 600）。").arg(name));
    else if (const int error = readBounded(fd, content); error == EFBIG)
        result = unusable(QStringLiteral("设置文件 %1 太大：最多 %2 个字节。").arg(name).arg(kMaxCredentialFileSize));
    else if (error != 0)
        result = unusable(QStringLiteral("无法读取设置文件 %1：%2").arg(name, QString::fromLocal8Bit(std::strerror(error))));
    ::close(fd);
    if (result.state != CredentialCheck::Accepted)
        return result;
    // Without libsodium the hash cannot be read: the file is neither judged nor blamed.
    if (!credential_file::sodiumReady())
        return {CredentialCheck::LibraryMissing, libraryProblem(), {}};

    credential_file::ParsedCredential parsed = credential_file::parseCredentialFile(content);
    switch (parsed.problem) {
    case ContentProblem::None:
        result.credential = std::move(parsed.credential);
        return result;
    case ContentProblem::Malformed:
        return unusable(QStringLiteral("设置文件 %1 已损坏，或者不是本程序写的。").arg(name));
    case ContentProblem::CostOutOfBounds:
        return unusable(QStringLiteral("设置文件 %1 中密码散列的计算量不在允许的范围内（可能被手工改过）。").arg(name));
    }
    return unusable(name);
}

FileResult readCredentialFile()
{
    const std::filesystem::path folder = files::configFolder();
    if (folder.empty())
        return unusable(QStringLiteral("找不到本用户的主文件夹：没有设置 HOME，用户数据库中也没有。"));
    files::FolderState state = files::FolderState::Unsafe;
    const int fd = files::openPrivateFolder(folder, &state);
    if (fd < 0) {
        if (state == files::FolderState::Missing)
            return {CredentialCheck::NotSetUp, {}, {}};
        return unusable(QString::fromStdString(files::folderProblem(folder)));
    }
    FileResult result = readFileIn(fd, QFile::decodeName((folder / kFileName).c_str()));
    ::close(fd);
    return result;
}

} // namespace

std::filesystem::path credentialPath()
{
    const std::filesystem::path folder = files::configFolder();
    return folder.empty() ? folder : folder / kFileName;
}

CredentialCheck credentialFileState(std::string* reasonGbk)
{
    const FileResult file = readCredentialFile();
    if (reasonGbk)
        *reasonGbk = toGbk(file.reason);
    return file.state;
}

CredentialCheck checkCredential(std::string_view accountGbk, std::string_view passwordGbk)
{
    if (!credential_file::sodiumReady())
        return CredentialCheck::LibraryMissing;
    const FileResult file = readCredentialFile();
    if (file.state != CredentialCheck::Accepted)
        return file.state;
    if (holdsNonGbk(accountGbk) || holdsNonGbk(passwordGbk))
        return CredentialCheck::Refused;
    const bool accountMatches = accountGbk == file.credential.accountGbk;
    // The password is checked whatever the account, so a refusal takes as long either way.
    const bool passwordMatches
        = crypto_pwhash_str_verify(file.credential.hash.c_str(), passwordGbk.data(), passwordGbk.size()) == 0;
    return accountMatches && passwordMatches ? CredentialCheck::Accepted : CredentialCheck::Refused;
}

std::string credentialProblemMessage(CredentialCheck check)
{
    switch (check) {
    case CredentialCheck::NotSetUp:
        return toGbk(QStringLiteral("尚未设置账户名和密码。请在终端中运行命令 kousuan-passwd 设置账户名和密码。"));
    case CredentialCheck::Unusable:
        return toGbk(QStringLiteral("账户名和密码的设置无法使用：设置文件或它所在的文件夹已损坏、无法读取，"
                                    "或者其他用户可以改动它。请在终端中运行命令 kousuan-passwd 重新设置；"
                                    "命令 kousuan-passwd --check 会说明原因。"));
    case CredentialCheck::LibraryMissing:
        return toGbk(QStringLiteral("无法检查账户名和密码：") + libraryProblem()
                     + QStringLiteral("。请安装 libsodium 后再试；账户名和密码的设置文件不必改动。"));
    case CredentialCheck::Accepted:
    case CredentialCheck::Refused:
        break;
    }
    return {};
}

} // namespace kousuan
