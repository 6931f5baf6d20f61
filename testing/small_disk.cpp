#include "testing/small_disk.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace kousuan::testing {

SmallDisk::SmallDisk(const QString& folder, int kibibytes) : m_folder(folder)
{
    if (::geteuid() != 0 || !QDir().mkpath(folder))
        return;
    const QString options = QStringLiteral("size=%1k,mode=0700").arg(kibibytes);
    QProcess mount;
    mount.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), options,
                                          QStringLiteral("tmpfs"), folder});
    m_mounted = mount.waitForFinished(30000) && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
}

SmallDisk::~SmallDisk()
{
    if (m_mounted)
        QProcess::execute(QStringLiteral("umount"), {m_folder});
}

bool SmallDisk::fill() const
{
    const QByteArray name = QFile::encodeName(m_folder + QStringLiteral("/filler"));
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Large pieces first, then ever smaller ones, down to the last byte.
    static const char block[65536] = {};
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
