// A small tmpfs (16 KiB unless told) for the tests of a disk that fills up, mounted in a temporary
// folder for as long as the object lives.
#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>

// Too small for the 25 KiB of one sheet's PDF. Mounting needs root (or the capability); elsewhere
// mounted() is false and the tests that need it are skipped.
class SmallDisk {
public:
    explicit SmallDisk(int kibibytes = 16)
    {
        if (!folder_.isValid())
            return;
        const QByteArray options = "size=" + QByteArray::number(kibibytes) + "k";
        if (::mount("tmpfs", QFile::encodeName(folder_.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0)
            mounted_ = true;
        else
            error_ = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(QFile::encodeName(folder_.path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    QString error() const { return error_; }
    QString path() const { return folder_.path(); }

private:
    QTemporaryDir folder_;
    bool mounted_ = false;
    QString error_ = QStringLiteral("no temporary folder");
};
