#include "files/folders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kousuan::files {
namespace {

struct Account {
    std::string name;
    std::string home;
};

// The password database's entry of a user. getpwuid_r, as the journal's worker thread may look up its
// folder while the windows' thread looks up the login's: getpwuid would hand both the same entry.
std::optional<Account> accountOf(uid_t uid)
{
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 4096);
    passwd entry {};
    passwd* found = nullptr;
    int result = 0;
    while ((result = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (result != 0 || !found)
        return std::nullopt;
    return Account{found->pw_name ? found->pw_name : "", found->pw_dir ? found->pw_dir : ""};
}

std::filesystem::path homeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    const auto account = accountOf(::geteuid());
    if (!account || account->home.empty() || account->home[0] != '/')
        return {};
    return account->home;
}

std::filesystem::path programFolder(const char* variable, const char* fallback)
{
    const char* xdg = std::getenv(variable);
    if (xdg && xdg[0] == '/')
        return std::filesystem::path(xdg) / "kousuan";
    const std::filesystem::path home = homeFolder();
    return home.empty() ? home : home / fallback / "kousuan";
}

void setError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

bool isPrivate(const struct stat& info)
{
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Root may be asked for by a user whose HOME is missing: the advice then reads as a condition.
std::string runAsOwner(uid_t owner)
{
    const std::string name = userName(owner);
    return "如果这是用户 " + name + " 的设置，请以该用户的身份运行。";
}

// A folder of another user may hold this user's new folder only when it is a shared one such as
// /tmp: owned by root and sticky, so no one can take away what is made in it.
bool mayCreateIn(const struct stat& parent)
{
    return parent.st_uid == ::geteuid() || (parent.st_uid == 0 && (parent.st_mode & S_ISVTX));
}

std::string problemOf(const std::filesystem::path& folder, const struct stat& info)
{
    const std::string name = folder.string();
    if (S_ISLNK(info.st_mode))
        return name + " 是一个符号链接，不是真正的文件夹：为了安全，程序不跟随它。";
    if (!S_ISDIR(info.st_mode))
        return name + " 不是文件夹。";
    if (info.st_uid != ::geteuid())
        return "文件夹 " + name + " 属于用户 " + userName(info.st_uid)
               + "：程序不使用也不改动其他用户的文件夹。" + runAsOwner(info.st_uid);
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return "其他用户可以写入文件夹 " + name + "：请用命令 chmod go-w " + name + " 去掉他们的写权限。";
    return {};
}

} // namespace

std::string userName(uid_t uid)
{
    const auto account = accountOf(uid);
    return account ? account->name : std::to_string(uid);
}

std::filesystem::path configFolder()
{
    return programFolder("XDG_CONFIG_HOME", ".config");
}

std::filesystem::path dataFolder()
{
    return programFolder("XDG_DATA_HOME", ".local/share");
}

FolderState folderState(const std::filesystem::path& folder)
{
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
        return errno == ENOENT ? FolderState::Missing : FolderState::Unsafe;
    return isPrivate(info) ? FolderState::Private : FolderState::Unsafe;
}

std::string folderProblem(const std::filesystem::path& folder)
{
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
        return errno == ENOENT ? "文件夹 " + folder.string() + " 不存在。"
                               : "无法使用文件夹 " + folder.string() + "：" + std::strerror(errno);
    return problemOf(folder, info);
}

bool preparePrivateFolder(const std::filesystem::path& folder, std::string* error)
{
    switch (folderState(folder)) {
    case FolderState::Private:
        return true;
    case FolderState::Unsafe:
        setError(error, folderProblem(folder));
        return false;
    case FolderState::Missing:
        break;
    }
    // The folders on the way are followed as they are (a home folder may be a link); each one that is
    // missing is made in its parent, which must be this user's.
    std::filesystem::path partial;
    for (const std::filesystem::path& part : folder) {
        const std::filesystem::path parent = partial.empty() ? std::filesystem::path("/") : partial;
        partial /= part;
        struct stat info {};
        if (::stat(partial.c_str(), &info) == 0)
            continue;
        if (errno != ENOENT) {
            setError(error, "无法使用文件夹 " + partial.string() + "：" + std::strerror(errno));
            return false;
        }
        struct stat parentInfo {};
        if (::stat(parent.c_str(), &parentInfo) != 0) {
            setError(error, "无法使用文件夹 " + parent.string() + "：" + std::strerror(errno));
            return false;
        }
        if (!mayCreateIn(parentInfo)) {
            setError(error, "文件夹 " + parent.string() + " 属于用户 " + userName(parentInfo.st_uid) + "，不能在其中创建文件夹 "
                                + part.string() + "：程序不在其他用户的文件夹中创建任何东西。"
                                + runAsOwner(parentInfo.st_uid));
            return false;
        }
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            setError(error, "无法创建文件夹 " + partial.string() + "：" + std::strerror(errno));
            return false;
        }
    }
    if (folderState(folder) != FolderState::Private) {
        setError(error, folderProblem(folder));
        return false;
    }
    return true;
}

int openPrivateFolder(const std::filesystem::path& folder, FolderState* state)
{
    const auto refuse = [state](FolderState why) {
        if (state)
            *state = why;
        return -1;
    };
    // O_PATH: the folder's own mode need not allow reading its list of names, only reaching its files.
    const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return refuse(errno == ENOENT ? FolderState::Missing : FolderState::Unsafe);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !isPrivate(info)) {
        ::close(fd);
        return refuse(FolderState::Unsafe);
    }
    if (state)
        *state = FolderState::Private;
    return fd;
}

} // namespace kousuan::files
