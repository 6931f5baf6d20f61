// The join file as the sender and kousuan-class read it: a file the user may have edited or replaced
// by hand, taken only when it is this user's one-line key in a folder of this user's own.
#include "class/joined.h"
#include "testing/sandbox.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace kousuan::classroom {
namespace {

const std::string kKey = "postgresql://kc_1:pw@%2Ftmp%2Fsocket/kousuan";

enum class Place { Missing, Folder, File, Link, Fifo, OpenFolder };

struct Case {
    const char* what;
    Place place;
    std::string content;
    const char* refused; // a part of the reason; null when read; "" when not joined
};

// A folder of the case's own, holding the join file as the case puts it there; the join file's path.
std::filesystem::path prepare(const Case& c, int number)
{
    const std::filesystem::path folder =
        (testing::Sandbox::configHome() + QStringLiteral("/case%1/kousuan").arg(number)).toStdString();
    const std::filesystem::path file = folder / "class";
    if (c.place == Place::Missing)
        return file;
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), c.place == Place::OpenFolder ? 0777 : 0700);
    if (c.place == Place::Folder)
        return file;
    if (c.place == Place::Fifo) {
        EXPECT_EQ(::mkfifo(file.c_str(), 0600), 0);
        return file;
    }
    const std::filesystem::path written = c.place == Place::Link ? folder / "elsewhere" : file;
    QFile out(QString::fromStdString(written.string()));
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(c.content.data(), static_cast<qint64>(c.content.size()));
    out.close();
    if (c.place == Place::Link)
        std::filesystem::create_symlink(written, file);
    return file;
}

TEST(ClassJoined, OnlyThisUsersOneLineKeyInAPrivateFolderIsRead)
{
    const Case cases[] = {
        {"no folder", Place::Missing, "", ""},
        {"no file", Place::Folder, "", ""},
        {"as join keeps it", Place::File, kKey + "\n", nullptr},
        {"edited on another system", Place::File, kKey + "\r\n", nullptr},
        {"without a line end", Place::File, kKey, nullptr},
        {"two lines", Place::File, kKey + "\n" + kKey + "\n", "不止一行"},
        {"an empty line after it", Place::File, kKey + "\n\n", "不止一行"},
        {"empty", Place::File, "", "无法使用"},
        {"not a key", Place::File, "hello\n", "无法使用"},
        {"a teacher's administrator text", Place::File, "host=/tmp dbname=kousuan\n", "无法使用"},
        {"too large", Place::File, kKey + std::string(70000, ' ') + "\n", "太大"},
        {"a link", Place::Link, kKey + "\n", "符号链接"},
        {"a FIFO, which must not hold the reader", Place::Fifo, "", "不是普通文件"},
        {"a folder others may write", Place::OpenFolder, kKey + "\n", "其他用户"},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path file = prepare(c, ++number);
        std::string why = "left from before";
        const std::optional<ConnectionText> text = readJoined(file, &why);
        if (!c.refused) {
            ASSERT_TRUE(text) << why;
            EXPECT_EQ(text->value("user"), "kc_1");
            EXPECT_EQ(text->value("host"), "/tmp/socket");
            EXPECT_TRUE(why.empty()) << why;
        }
        else {
            EXPECT_FALSE(text);
            if (*c.refused)
                EXPECT_NE(why.find(c.refused), std::string::npos) << why;
            else
                EXPECT_EQ(why, "");
        }
        EXPECT_EQ(joinedFileThere(file), c.place != Place::Missing && c.place != Place::Folder);
    }
}

TEST(ClassJoined, TheJoinFileAndItsAuthorityAreInTheConfigurationFolder)
{
    const std::filesystem::path config = (testing::Sandbox::configHome() + QStringLiteral("/kousuan")).toStdString();
    EXPECT_EQ(joinFile(), config / "class");
    EXPECT_EQ(authorityFile(joinFile()), config / "class-ca.pem");
}

} // namespace
} // namespace kousuan::classroom
