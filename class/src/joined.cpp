/*
 * Locates the one-line text with which this user joined a class and turns it into a
 * ConnectionText. readJoined() opens the folder first, reads the file through that folder's
 * descriptor, strips one line ending and lets readConnectionText() parse the rest. A nullopt has
 * two meanings that *why tells apart: left empty, nobody has joined; filled, something is there
 * but cannot be used.
 */
#include "class/joined.h"

#include "files/folders.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kousuan::classroom {
namespace {

// A join text is one line of a few hundred bytes; one that carries its authority's PEM in base64 a
// few thousand.
constexpr std::size_t kMostBytes = 64 * 1024;

std::string systemError(int error)
{
    return std::strerror(error);
}

// The file's bytes, read from the descriptor; nullopt and *why when they cannot be, or are too many.
std::optional<std::string> readBounded(int fd, const std::string& name, std::string* why)
{
    std::string content;
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            *why = "无法读取加入文字 " + name + "：" + systemError(errno);
            return std::nullopt;
        }
        if (got == 0)
            return content;
        // Checked before the append, so content never grows past the limit: 65536 bytes in all
        // still pass, and one byte more refuses the file.
        if (content.size() + static_cast<std::size_t>(got) > kMostBytes) {
            *why = "加入文字 " + name + " 太大：最多 " + std::to_string(kMostBytes) + " 个字节";
            return std::nullopt;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

// Leaves *why untouched when the file does not exist, so the caller must have cleared it. Only the
// last component of the path is used, resolved against the folder's descriptor: the file comes
// from the folder that was opened, even if its path is renamed meanwhile.
std::optional<std::string> readFileIn(int folder, const std::filesystem::path& file, std::string* why)
{
    const std::string name = file.string();
    // O_NONBLOCK: a FIFO in the file's place must not hold the reader.
    const int fd = ::openat(folder, file.filename().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt; // not joined
        *why = errno == ELOOP ? name + " 是一个符号链接，不是加入文字本身"
                              : "无法打开加入文字 " + name + "：" + systemError(errno);
        return std::nullopt;
    }
    struct stat info {};
    std::optional<std::string> content;
    // Asked of the descriptor and not of the path, so the answers hold for the very file that is
    // read.
    if (::fstat(fd, &info) != 0)
        *why = "无法读取加入文字 " + name + "：" + systemError(errno);
    else if (!S_ISREG(info.st_mode))
        *why = name + " 不是普通文件";
    else if (info.st_uid != ::geteuid())
        *why = "加入文字 " + name + " 属于用户 " + files::userName(info.st_uid) + "，不属于本用户";
    else
        content = readBounded(fd, name, why);
    ::close(fd);
    return content;
}

} // namespace

std::filesystem::path joinFile()
{
    // An empty folder stays an empty path; appending to it would give "class" relative to the
    // working directory.
    const std::filesystem::path folder = files::configFolder();
    return folder.empty() ? folder : folder / "class";
}

std::filesystem::path authorityFile(const std::filesystem::path& joined)
{
    return joined.parent_path() / "class-ca.pem";
}

bool joinedFileThere(const std::filesystem::path& joined)
{
    struct stat info {};
    return !joined.empty() && ::stat(joined.c_str(), &info) == 0;
}

std::optional<ConnectionText> readJoined(const std::filesystem::path& file, std::string* why)
{
    why->clear();
    if (file.empty())
        return std::nullopt;
    files::FolderState state = files::FolderState::Unsafe;
    const int folder = files::openPrivateFolder(file.parent_path(), &state);
    if (folder < 0) {
        if (state != files::FolderState::Missing)
            *why = files::folderProblem(file.parent_path());
        return std::nullopt;
    }
    std::optional<std::string> content = readFileIn(folder, file, why);
    ::close(folder);
    if (!content)
        return std::nullopt;
    std::string line = std::move(*content);
    // Takes off one "\n" and then one "\r": "text\r\n" becomes "text", while "text\n\n" keeps a
    // newline and is refused below as more than one line.
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.find_first_of("\r\n") != std::string::npos) {
        *why = "加入文字 " + file.string() + " 不止一行：请用 kousuan-class join 重新加入";
        return std::nullopt;
    }
    std::string error;
    std::optional<ConnectionText> text = readConnectionText(line, TextUse::Key, &error);
    if (!text)
        *why = "加入文字 " + file.string() + " 无法使用：" + error + "。请用 kousuan-class join 重新加入";
    return text;
}

} // namespace kousuan::classroom
