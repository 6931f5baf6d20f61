#include "files/folders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kousuan::files {
namespace {

std::filesystem::path homeFolder()
{
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd* entry = ::getpwuid(::geteuid());
        home = entry ? entry->pw_dir : nullptr;
    }
    if (!home || home[0] != '/')
        return {};
    return home;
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

// A folder of another user may hold this user's new folder only when it is a shared one such as
// /tmp: owned by root and sticky, so no one can take away what is made in it.
bool mayCreateIn(const struct stat& parent)
{
    return parent.st_uid == ::geteuid() || (parent.st_uid == 0 && (parent.st_mode & S_ISVTX));
}

std::string unsafeMessage(const std::filesystem::path& folder)
{
    return "文件夹 " + folder.string() + " 不能使用：它必须是本用户自己的文件夹（不能是符号链接），"
                                         "而且其他用户不能写入。";
}

} // namespace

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
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)))
        return FolderState::Unsafe;
    return FolderState::Private;
}

bool preparePrivateFolder(const std::filesystem::path& folder, std::string* error)
{
    switch (folderState(folder)) {
    case FolderState::Private:
        return true;
    case FolderState::Unsafe:
        setError(error, unsafeMessage(folder));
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
        if (::stat(parent.c_str(), &parentInfo) != 0 || !mayCreateIn(parentInfo)) {
            setError(error, "文件夹 " + parent.string() + " 属于其他用户，不能在其中创建文件夹："
                                                         "请以该用户的身份运行。");
            return false;
        }
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            setError(error, "无法创建文件夹 " + partial.string() + "：" + std::strerror(errno));
            return false;
        }
    }
    if (folderState(folder) != FolderState::Private) {
        setError(error, unsafeMessage(folder));
        return false;
    }
    return true;
}

} // namespace kousuan::files
