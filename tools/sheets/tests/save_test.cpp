// CheckedSaveFile with the shared commitDurably: success means all of the file is on the disk, on a
// disk with room and on a 16 KiB tmpfs that fills up part way through.
#include "tool/checked_save_file.h"
#include "small_disk.h"
#include "support.h"

#include "files/save.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(CheckedSaveFile, PutsTheWholeFileInPlaceAndNothingElse)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("out.pdf"));
    ASSERT_TRUE(WriteFile(path, "OLD\n"));
    tool::CheckedSaveFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray contents(100000, 'x');
    ASSERT_EQ(file.write(contents), contents.size());
    QString error;
    EXPECT_TRUE(kousuan::files::commitDurably(file, &error)) << error.toStdString();
    EXPECT_EQ(Contents(path), contents);
    EXPECT_EQ(Entries(folder.path()), QStringList{QStringLiteral("out.pdf")});
}

// The disk holds the old file and a filler of 8 KiB, which leave one page of 4 KiB free.
class FillingDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!disk_.mounted())
            GTEST_SKIP() << "cannot mount a 16 KiB tmpfs (needs root): " << disk_.error().toStdString();
        ASSERT_TRUE(WriteFile(target(), "OLD\n"));
        ASSERT_TRUE(WriteFile(filler(), QByteArray(8192, 'f')));
    }

    QString target() const { return disk_.path() + QStringLiteral("/out.pdf"); }
    QString filler() const { return disk_.path() + QStringLiteral("/filler"); }

    void ExpectOldFileAlone(const QStringList& entries)
    {
        EXPECT_EQ(Contents(target()), QByteArray("OLD\n"));
        EXPECT_EQ(Entries(disk_.path()), entries);
    }

    SmallDisk disk_;
};

// Every write goes to the disk at once: one that does not fit fails there, with the reason. (With
// QSaveFile's buffer it would fail only in the last flush, which says "Unknown error".)
TEST_F(FillingDisk, AWriteThatDoesNotFitFailsAtOnceWithTheReason)
{
    tool::CheckedSaveFile file(target());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(file.write(QByteArray(6000, 'x')), -1);
    EXPECT_EQ(file.errorString(), QStringLiteral("No space left on device"));
    QString error;
    EXPECT_FALSE(kousuan::files::commitDurably(file, &error));
    EXPECT_EQ(error, QStringLiteral("No space left on device"));
    ExpectOldFileAlone({QStringLiteral("filler"), QStringLiteral("out.pdf")});
}

// A write that stops part way comes back as a short count without an error. Were room made again,
// the writes after it would get through and the file would be committed with a hole in it.
TEST_F(FillingDisk, AShortWriteFailsTheFileEvenWhenLaterWritesWouldFit)
{
    tool::CheckedSaveFile file(target());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(file.write(QByteArray(20000, 'x')), -1);
    ASSERT_TRUE(QFile::remove(filler()));
    EXPECT_EQ(file.write(QByteArray(100, 'y')), -1);
    EXPECT_EQ(file.errorString(), QStringLiteral("No space left on device"));
    QString error;
    EXPECT_FALSE(kousuan::files::commitDurably(file, &error));
    EXPECT_EQ(error, QStringLiteral("No space left on device"));
    ExpectOldFileAlone({QStringLiteral("out.pdf")});
}

} // namespace
