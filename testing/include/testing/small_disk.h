// A file system of the test's own, a few pages big, to see what a full disk does: tmpfs mounted on a
// folder of the test. Mounting needs root (or CAP_SYS_ADMIN); where it is refused, the test skips
// with a clear message.
#pragma once

#include <QString>

namespace kousuan::testing {

class SmallDisk {
public:
    // Mounts a tmpfs of the given size, with its root folder of mode 0700, on folder (made if missing).
    SmallDisk(const QString& folder, int kibibytes);
    ~SmallDisk(); // unmounts
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    const QString& folder() const { return m_folder; }
    const QString& error() const { return m_error; } // why it is not mounted

    // Takes every byte that is left with one file, "filler": the next write of data fails.
    bool fill() const;

private:
    QString m_folder;
    bool m_mounted = false;
    QString m_error;
};

} // namespace kousuan::testing

// Skips the current test where the disk could not be mounted.
#define KOUSUAN_REQUIRE_SMALL_DISK(disk)                                                           \
    do {                                                                                           \
        if (!(disk).mounted())                                                                     \
            QSKIP("a small file system of the test's own needs mounting a tmpfs, as root");        \
    } while (false)
