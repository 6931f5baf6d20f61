/*
 * Mounts a tmpfs of a chosen size on a folder, so that a full disk can be had without filling a
 * real one. The constructor mounts or leaves the reason in m_error, fill uses up the space through
 * one file, and the destructor detaches only what was mounted.
 */
#include "testing/small_disk.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace kousuan::testing {

SmallDisk::SmallDisk(const QString& folder, int kibibytes) : m_folder(folder)
{
    if (!QDir().mkpath(folder)) {
        m_error = QStringLiteral("cannot make ") + folder;
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(kibibytes) + "k,mode=0700";
    m_mounted = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                        options.constData())
                == 0;
    if (!m_mounted)
        m_error = QString::fromLocal8Bit(std::strerror(errno));
}

SmallDisk::~SmallDisk()
{
    // MNT_DETACH takes the mount out of the tree even while files on it are still open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

bool SmallDisk::fill() const
{
    const QByteArray name = QFile::encodeName(m_folder + QStringLiteral("/filler"));
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Large pieces first, then ever smaller ones, down to the last byte.
    static const char block[65536] = {};
    // The size halves only when a write finds no room: 65536, 32768 and so on to 1, then 0 ends
    // the loop.
    for (std::size_t size = sizeof block; size > 0;) {
        const ssize_t written = ::write(fd, block, size);
        if (written > 0 || (written < 0 && errno == EINTR))
            continue;
        if (written < 0 && errno != ENOSPC) {
            ::close(fd);
            return false;
        }
        size /= 2;
    }
    return ::close(fd) == 0;
}

} // namespace kousuan::testing
