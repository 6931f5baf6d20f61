// Where kousuan-sheets writes and what it does when that fails: a disk that fills up, a target that
// is no regular file, standard output on a full device, and file names that look like options.
// A file error exits 1 with one line and no usage; the old file stays as it was and no temporary
// file is left behind.
#include "small_disk.h"
#include "support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// A file error: status 1, one line on standard error naming the file, and no usage text, which
// belongs to mistakes in the arguments only.
void ExpectFileError(const Result& result, const QString& path, const char* problem)
{
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.out.isEmpty()) << result.out.left(200).toStdString();
    const QString message = QString::fromUtf8(result.err);
    EXPECT_TRUE(message.startsWith(QString::fromUtf8("kousuan-sheets: 无法写入文件“%1”：").arg(path))) << result.err.toStdString();
    EXPECT_TRUE(message.endsWith(u'\n') && message.count(u'\n') == 1) << result.err.toStdString();
    EXPECT_TRUE(message.contains(QString::fromUtf8(problem))) << result.err.toStdString();
    EXPECT_FALSE(message.contains(QString::fromUtf8("用法"))) << result.err.toStdString();
}

// The disk fills up at different points of the PDF's 25 KiB: on 16 KiB in the middle, on 24 KiB
// near the end, where QSaveFile's unchecked last flush once let it pass for success and leave
// 20 KiB of a broken PDF in place of the old file.
struct FullDiskCase {
    const char* name;
    int kibibytes;
    bool oldFile;
};

class FullDisk : public ::testing::TestWithParam<FullDiskCase> {};

TEST_P(FullDisk, FailsWithoutTouchingTheOldFileOrLeavingATemporaryOne)
{
    const bool oldFile = GetParam().oldFile;
    SmallDisk disk(GetParam().kibibytes);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs (needs root): " << disk.error().toStdString();
    const QString path = disk.path() + QStringLiteral("/out.pdf");
    if (oldFile) {
        ASSERT_TRUE(WriteFile(path, "OLD\n"));
    }

    const Result result = RunSheets({QStringLiteral("easy*1"), QStringLiteral("--pdf"), path});
    ExpectFileError(result, path, "No space left on device");
    EXPECT_EQ(Entries(disk.path()), oldFile ? QStringList{QStringLiteral("out.pdf")} : QStringList{});
    if (oldFile) {
        EXPECT_EQ(Contents(path), QByteArray("OLD\n"));
    }
}

INSTANTIATE_TEST_SUITE_P(Pdf, FullDisk,
                         ::testing::Values(FullDiskCase{"OverAnOldFile", 16, true}, FullDiskCase{"AsANewFile", 16, false},
                                           FullDiskCase{"OverAnOldFileInTheLastFlush", 24, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct Target {
    const char* name;
    // Makes the target in the folder: false when the system does not allow it here.
    std::function<bool(const QString& folder, const QString& path)> make;
    const char* problem;
};

class NotARegularFile : public ::testing::TestWithParam<Target> {};

TEST_P(NotARegularFile, IsLeftAsItIs)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("out.pdf"));
    if (!GetParam().make(folder.path(), path))
        GTEST_SKIP() << "cannot make a " << GetParam().name << " here: " << std::strerror(errno);
    struct stat before {};
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &before), 0);
    const QStringList entries = Entries(folder.path());

    const Result result = RunSheets({QStringLiteral("简单"), QStringLiteral("--pdf"), path});
    ExpectFileError(result, path, GetParam().problem);
    struct stat after {};
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(Entries(folder.path()), entries);
    EXPECT_EQ(Entries(path), QStringList{}); // nothing was written into the folder either
}

bool MakeFifo(const QString&, const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

INSTANTIATE_TEST_SUITE_P(
    Pdf, NotARegularFile,
    ::testing::Values(
        Target{"Folder", [](const QString&, const QString& path) { return QDir().mkdir(path); },
               "它是文件夹，不是普通文件"},
        Target{"NamedPipe", MakeFifo, "它是命名管道，不是普通文件"},
        Target{"LinkToANamedPipe",
               [](const QString& folder, const QString& path) {
                   const QString pipe = folder + QStringLiteral("/pipe");
                   return MakeFifo(folder, pipe) && QFile::link(pipe, path);
               },
               "它是命名管道，不是普通文件"},
        // A device of its own in the test's folder, never /dev/null: were the program to replace
        // the device, it would replace only this copy.
        Target{"Device",
               [](const QString&, const QString& path) {
                   return ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
               },
               "它是设备，不是普通文件"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Pdf, FileInAMissingFolderIsAFileError)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("missing/out.pdf"));
    const Result result = RunSheets({QStringLiteral("简单"), QStringLiteral("--pdf"), path});
    ExpectFileError(result, path, "");
    EXPECT_EQ(Entries(folder.path()), QStringList{});
}

// A file name that starts with "-" is written --pdf=NAME or after "--"; the PDF is then written.
class FileNamedLikeAnOption : public ::testing::TestWithParam<QStringList> {};

TEST_P(FileNamedLikeAnOption, IsWrittenWhenSpeltOut)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const Result result = RunSheets(GetParam(), InFolder(folder.path()));
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(Entries(folder.path()), QStringList{QStringLiteral("--json")});
    EXPECT_TRUE(Contents(folder.filePath(QStringLiteral("--json"))).startsWith("%PDF-"));
}

INSTANTIATE_TEST_SUITE_P(Pdf, FileNamedLikeAnOption,
                         ::testing::Values(QStringList{QStringLiteral("easy"), QStringLiteral("--pdf=--json")},
                                           QStringList{QStringLiteral("easy"), QStringLiteral("--pdf"), QStringLiteral("--"),
                                                       QStringLiteral("--json")}),
                         [](const auto& info) { return std::string(info.index == 0 ? "WithEqualsSign" : "AfterTheEndOfOptions"); });

// Standard output on a full device: what could not be written is an error, also for --help.
class FullStandardOutput : public ::testing::TestWithParam<QStringList> {};

TEST_P(FullStandardOutput, ExitsWithStatusOne)
{
    RunOptions toFullDevice;
    toFullDevice.standardOutputFile = QStringLiteral("/dev/full");
    const Result result = RunSheets(GetParam(), toFullDevice);
    EXPECT_EQ(result.exitCode, 1);
    const QString message = QString::fromUtf8(result.err);
    EXPECT_TRUE(message.startsWith(QString::fromUtf8("kousuan-sheets: 无法写出"))) << result.err.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("No space left on device"))) << result.err.toStdString();
    EXPECT_TRUE(message.endsWith(u'\n') && message.count(u'\n') == 1) << result.err.toStdString();
}

constexpr const char* kOutputNames[] = {"Help", "Version", "Text", "Json"};

INSTANTIATE_TEST_SUITE_P(Program, FullStandardOutput,
                         ::testing::Values(QStringList{QStringLiteral("--help")}, QStringList{QStringLiteral("--version")},
                                           QStringList{QStringLiteral("easy")},
                                           QStringList{QStringLiteral("hard*3"), QStringLiteral("--json")}),
                         [](const auto& info) { return std::string(kOutputNames[info.index]); });

} // namespace
