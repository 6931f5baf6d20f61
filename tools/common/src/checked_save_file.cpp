/*
 * Turns a failed or short write into a cancelled save that keeps the first reason as its error
 * string.
 */
#include "tool/checked_save_file.h"

#include <cerrno>
#include <cstring>

namespace tool {

qint64 CheckedSaveFile::writeData(const char* data, qint64 length)
{
    if (error() != QFileDevice::NoError)
        return -1;
    errno = 0;
    const qint64 written = QSaveFile::writeData(data, length);
    if (written == length)
        return written;
    const int reason = errno;
    cancelWriting();
    // Set after cancelWriting, which puts in an error text of its own.
    setErrorString(reason != 0 ? QString::fromLocal8Bit(std::strerror(reason)) : QStringLiteral("写入不完整"));
    return -1;
}

} // namespace tool
