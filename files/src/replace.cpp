#include "files/replace.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kousuan::files {
namespace {

constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kRandomLetters = 6;

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() { close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(int fd)
    {
        close();
        m_fd = fd;
        return *this;
    }
    int get() const { return m_fd; }
    bool close()
    {
        const bool closed = m_fd < 0 || ::close(m_fd) == 0;
        m_fd = -1;
        return closed;
    }

private:
    int m_fd;
};

std::string temporaryName(const std::string& name)
{
    static std::random_device source;
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    std::string temporary = "." + name + ".";
    for (std::size_t i = 0; i < kRandomLetters; ++i)
        temporary += kLetters[pick(source)];
    return temporary;
}

bool isTemporaryOf(std::string_view entry, const std::string& name)
{
    const std::string prefix = "." + name + ".";
    if (!entry.starts_with(prefix) || entry.size() != prefix.size() + kRandomLetters)
        return false;
    entry.remove_prefix(prefix.size());
    return std::all_of(entry.begin(), entry.end(), [](char c) { return kLetters.find(c) != std::string_view::npos; });
}

bool writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Gives the file without a name one in the folder: through its descriptor where the kernel allows
// that, else through /proc, as open(2) describes for O_TMPFILE.
bool linkUnnamed(int fd, int folder, const std::string& name)
{
    if (::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

std::filesystem::path folderOf(const std::filesystem::path& file)
{
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

bool failed(std::string* error, const std::string& what)
{
    if (error)
        *error = what + "：" + std::strerror(errno);
    return false;
}

// Takes the temporary name away again, if the new file has one; errno stays.
void discard(int dir, const std::string& temporary)
{
    const int saved = errno;
    if (!temporary.empty())
        ::unlinkat(dir, temporary.c_str(), 0);
    errno = saved;
}

// A new file on its way into its folder.
struct NewFile {
    std::filesystem::path folder;
    std::string name; // the name it is to have
    Descriptor dir{-1};
    Descriptor out{-1};
    std::string temporary; // the name the new file has, once it has one
};

// Opens the folder of the file and writes the new content in a file of it, forced to the disk: without
// a name (O_TMPFILE) where the file system allows it, else under a temporary name, which
// made.temporary then holds.
bool writeNewFile(const std::filesystem::path& file, std::string_view content, mode_t mode, NewFile& made,
                  std::string* error)
{
    auto& [folder, name, dir, out, temporary] = made;
    folder = folderOf(file);
    name = file.filename().string();
    dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir.get() < 0)
        return failed(error, "无法打开文件夹 " + folder.string());
    out = ::openat(dir.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (out.get() < 0) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return failed(error, "无法在文件夹 " + folder.string() + " 中创建文件");
        // A file system without O_TMPFILE: the new file has its temporary name from the start.
        while (out.get() < 0) {
            temporary = temporaryName(name);
            out = ::openat(dir.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            if (out.get() < 0 && errno != EEXIST) {
                temporary.clear();
                return failed(error, "无法在文件夹 " + folder.string() + " 中创建文件");
            }
        }
    }
    // The umask has no say: the mode is the caller's.
    if (::fchmod(out.get(), mode) != 0 || !writeAll(out.get(), content) || ::fsync(out.get()) != 0) {
        discard(dir.get(), temporary);
        return failed(error, "无法写入 " + file.string() + " 的新内容");
    }
    return true;
}

} // namespace

bool replaceFile(const std::filesystem::path& file, std::string_view content, mode_t mode, std::string* error,
                 bool* replaced)
{
    if (replaced)
        *replaced = false;
    NewFile made;
    if (!writeNewFile(file, content, mode, made, error))
        return false;
    auto& [folder, name, dir, out, temporary] = made;
    while (temporary.empty()) {
        temporary = temporaryName(name);
        if (!linkUnnamed(out.get(), dir.get(), temporary)) {
            const bool taken = errno == EEXIST;
            temporary.clear();
            if (!taken)
                return failed(error, "无法把新文件放进文件夹 " + folder.string());
        }
    }
    if (!out.close()) {
        discard(dir.get(), temporary);
        return failed(error, "无法写入 " + file.string() + " 的新内容");
    }
    if (::renameat(dir.get(), temporary.c_str(), dir.get(), name.c_str()) != 0) {
        discard(dir.get(), temporary);
        return failed(error, "无法用新文件替换 " + file.string());
    }
    if (replaced)
        *replaced = true;
    if (::fsync(dir.get()) != 0)
        return failed(error, file.string() + " 已经换成新的，但无法确认它已写到磁盘上");
    return true;
}

bool createFile(const std::filesystem::path& file, std::string_view content, mode_t mode, std::string* error,
                bool* existed)
{
    if (existed)
        *existed = false;
    NewFile made;
    if (!writeNewFile(file, content, mode, made, error))
        return false;
    auto& [folder, name, dir, out, temporary] = made;
    struct stat written {};
    if (::fstat(out.get(), &written) != 0) {
        discard(dir.get(), temporary);
        return failed(error, "无法写入 " + file.string() + " 的新内容");
    }
    // The one step that gives the file its name, and it fails when anything has that name already.
    const bool linked = temporary.empty() ? linkUnnamed(out.get(), dir.get(), name)
                                          : ::linkat(dir.get(), temporary.c_str(), dir.get(), name.c_str(), 0) == 0;
    const bool taken = !linked && errno == EEXIST;
    discard(dir.get(), temporary);
    if (taken) {
        if (existed)
            *existed = true;
        return failed(error, file.string() + " 已经存在");
    }
    if (!linked)
        return failed(error, "无法把新文件放进文件夹 " + folder.string());
    if (out.close() && ::fsync(dir.get()) == 0)
        return true;
    // Not known to be on the disk: the file goes again (if it is still the one written here), so that
    // a failure never leaves a file behind.
    const int saved = errno;
    struct stat there {};
    if (::fstatat(dir.get(), name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && there.st_dev == written.st_dev
        && there.st_ino == written.st_ino) {
        ::unlinkat(dir.get(), name.c_str(), 0);
        ::fsync(dir.get());
    }
    errno = saved;
    return failed(error, "无法确认 " + file.string() + " 已写到磁盘上");
}

void removeStaleTemporaries(const std::filesystem::path& file)
{
    const std::filesystem::path folder = folderOf(file);
    const std::string name = file.filename().string();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        struct stat info {};
        if (isTemporaryOf(entry->d_name, name)
            && ::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)
            && info.st_uid == ::geteuid())
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

} // namespace kousuan::files
