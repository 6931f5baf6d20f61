// The file the companion programs write whole or not at all: what each way of failing says, and
// that the old file stays as it was and nothing is left beside it.
#include "tool/output_file.h"

#include "testing/small_disk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

bool WriteOld(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("OLD\n") == 4;
}

class OutputFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    std::string Target() const { return folder.filePath(QStringLiteral("out.pdf")).toStdString(); }
    std::string Message(const std::string& why) const { return "无法写入文件“" + Target() + "”：" + why; }

    QTemporaryDir folder;
};

TEST_F(OutputFileTest, ReplacesTheOldFileOnlyWhenWrittenWhole)
{
    const QString path = QString::fromStdString(Target());
    ASSERT_TRUE(WriteOld(path));
    tool::OutputFile file(Target());
    ASSERT_TRUE(file.Open()) << file.error();
    ASSERT_EQ(file.device().write("NEW\n"), 4);
    ASSERT_TRUE(file.Commit(true)) << file.error();
    EXPECT_EQ(Contents(path), QByteArray("NEW\n"));
    EXPECT_EQ(Entries(folder.path()), QStringList{QStringLiteral("out.pdf")});
}

// Content that could not be made (the painter failed) is never put in place.
TEST_F(OutputFileTest, ContentNotMadeLeavesTheOldFile)
{
    const QString path = QString::fromStdString(Target());
    ASSERT_TRUE(WriteOld(path));
    {
        tool::OutputFile file(Target());
        ASSERT_TRUE(file.Open()) << file.error();
        file.device().write("half");
        EXPECT_FALSE(file.Commit(false));
        EXPECT_EQ(file.error(), Message("无法生成 PDF"));
    }
    EXPECT_EQ(Contents(path), QByteArray("OLD\n"));
    EXPECT_EQ(Entries(folder.path()), QStringList{QStringLiteral("out.pdf")});
}

TEST_F(OutputFileTest, RefusesATargetThatIsNoRegularFile)
{
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(Target())));
    tool::OutputFile file(Target());
    EXPECT_FALSE(file.Open());
    EXPECT_EQ(file.error(), Message("它是文件夹，不是普通文件，没有改动它"));
    EXPECT_EQ(Entries(QString::fromStdString(Target())), QStringList{});
}

// On a full disk the first write that does not fit fails the file, with the system's reason.
TEST_F(OutputFileTest, AFullDiskFailsTheFileWithTheReason)
{
    kousuan::testing::SmallDisk disk(folder.filePath(QStringLiteral("disk")), 16);
    ASSERT_TRUE(disk.mounted()) << "cannot mount a 16 KiB tmpfs (needs root): " << disk.error().toStdString();
    const QString path = disk.folder() + QStringLiteral("/out.pdf");
    ASSERT_TRUE(WriteOld(path));
    {
        tool::OutputFile file(path.toStdString());
        ASSERT_TRUE(file.Open()) << file.error();
        file.device().write(QByteArray(64 * 1024, 'x'));
        EXPECT_FALSE(file.Commit(true));
        EXPECT_EQ(file.error(), "无法写入文件“" + path.toStdString() + "”：No space left on device");
    }
    EXPECT_EQ(Contents(path), QByteArray("OLD\n"));
    EXPECT_EQ(Entries(disk.folder()), QStringList{QStringLiteral("out.pdf")});
}

} // namespace
