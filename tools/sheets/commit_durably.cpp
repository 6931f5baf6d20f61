#include "commit_durably.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace kousuan {
namespace {

QString systemError(int number)
{
    return QString::fromLocal8Bit(std::strerror(number));
}

// EINVAL: the file system offers no sync for this kind of file, so there is nothing to wait for.
bool synced(int descriptor)
{
    return ::fsync(descriptor) == 0 || errno == EINVAL;
}

bool fail(QSaveFile& file, QString* error, const QString& why)
{
    if (error)
        *error = why;
    file.cancelWriting();
    file.commit(); // removes the temporary file, since writing was cancelled
    return false;
}

bool syncFolderOf(const QString& path, QString* error)
{
    // QSaveFile writes through a symbolic link to its target, whose folder holds the new entry.
    const QString folder = QFileInfo(QFileInfo(path).canonicalFilePath()).absolutePath();
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        if (error)
            *error = QStringLiteral("文件已写出，但无法打开它所在的文件夹来同步：") + systemError(errno);
        return false;
    }
    const bool syncedOk = synced(descriptor);
    const int syncError = errno;
    const bool closed = ::close(descriptor) == 0;
    if (syncedOk && closed)
        return true;
    if (error)
        *error = QStringLiteral("文件已写出，但它所在的文件夹无法同步到磁盘：") + systemError(syncedOk ? errno : syncError);
    return false;
}

} // namespace

bool commitDurably(QSaveFile& file, QString* error)
{
    // QFileDevice keeps the first write error; flush() sends what is still buffered. A flush that
    // stops part way is noted without the system's reason, which errno still holds.
    errno = 0;
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        const int reason = errno;
        const bool unexplained = file.errorString() == QCoreApplication::translate("QIODevice", "Unknown error");
        return fail(file, error, unexplained && reason != 0 ? systemError(reason) : file.errorString());
    }
    if (!synced(file.handle()))
        return fail(file, error, QStringLiteral("无法同步到磁盘：") + systemError(errno));
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return syncFolderOf(file.fileName(), error);
}

} // namespace kousuan
