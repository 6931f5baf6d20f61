/*
 * Brings a QSaveFile to the disk in a fixed order: flush, fsync of the data, rename, fsync of the
 * folder. Renaming before the data is synced could leave the name on an incomplete file after a
 * crash. Until the rename, a failure discards the temporary file.
 */
#include "files/save.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace kousuan::files {
namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool syncFolderOf(const QString& fileName)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(fileName).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    // close may change errno, which the caller reads next.
    const int syncErrno = errno;
    ::close(fd);
    errno = syncErrno;
    return synced;
}

} // namespace

bool commitDurably(QSaveFile& file, QString* error)
{
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        file.cancelWriting();
        file.commit(); // discards the temporary file
        return false;
    };
    // An earlier write may have failed and left flush nothing to do, so error() is asked too.
    if (!file.flush() || file.error() != QFileDevice::NoError)
        return fail(file.errorString());
    if (::fsync(file.handle()) != 0)
        return fail(systemError());
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (!syncFolderOf(file.fileName())) {
        // The new file is in place, but the rename may not outlive a crash.
        if (error)
            *error = systemError();
        return false;
    }
    return true;
}

} // namespace kousuan::files
