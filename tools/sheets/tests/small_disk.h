// A small tmpfs (16 KiB unless told) in a temporary folder of its own, for as long as the object lives:
// too small for the 25 KiB of one sheet's PDF. Where mounting is refused, mounted() is false and the
// tests that need it are skipped.
#pragma once

#include "testing/small_disk.h"

#include <QTemporaryDir>

class SmallDisk {
public:
    explicit SmallDisk(int kibibytes = 16) : disk_(folder_.path() + QStringLiteral("/disk"), kibibytes) {}

    bool mounted() const { return folder_.isValid() && disk_.mounted(); }
    QString error() const { return folder_.isValid() ? disk_.error() : QStringLiteral("no temporary folder"); }
    QString path() const { return disk_.folder(); }

private:
    QTemporaryDir folder_;
    kousuan::testing::SmallDisk disk_;
};
