/*
 * Writes a file so that the old one is replaced only by a successful commit. Open turns away an
 * existing target that is not a regular file, the caller then writes through the device, and
 * Commit puts the result in place or says why it could not. After either returns false, m_error
 * holds the full message with the path.
 */
#include "tool/output_file.h"

#include "files/save.h"

#include <sys/stat.h>

namespace tool {

std::optional<std::string> RefusalToWrite(const std::string& path)
{
    // stat follows symbolic links, so a link is judged by what it points to.
    struct stat status {};
    // A path that cannot be looked up (missing, or in a missing folder) is a new file: opening it
    // for writing reports its own error.
    if (::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode))
        return std::nullopt;
    const char* kind = S_ISDIR(status.st_mode)    ? "文件夹"
                       : S_ISFIFO(status.st_mode) ? "命名管道"
                       : S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) ? "设备"
                       : S_ISSOCK(status.st_mode) ? "套接字"
                                                  : "特殊文件";
    return std::string("它是") + kind + "，不是普通文件，没有改动它";
}

// m_file is built from m_path because path has already been moved from.
OutputFile::OutputFile(std::string path) : m_path(std::move(path)), m_file(QString::fromStdString(m_path)) {}

bool OutputFile::Failed(const std::string& why)
{
    m_error = "无法写入文件“" + m_path + "”：" + why;
    return false;
}

bool OutputFile::Open()
{
    if (const auto refusal = RefusalToWrite(m_path))
        return Failed(*refusal);
    if (!m_file.open(QIODevice::WriteOnly))
        return Failed(m_file.errorString().toStdString());
    return true;
}

bool OutputFile::Commit(bool written)
{
    if (!written) {
        const bool deviceFailed = m_file.error() != QFileDevice::NoError;
        // Without a device error, the content itself could not be made.
        return Failed(deviceFailed ? m_file.errorString().toStdString() : "无法生成 PDF");
    }
    QString error;
    if (!kousuan::files::commitDurably(m_file, &error))
        return Failed(error.toStdString());
    return true;
}

} // namespace tool
