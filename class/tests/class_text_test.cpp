// The reading of connection texts: what a key must carry, what no text may, and what a text for a
// server beyond this machine must carry.
#include "class/connection.h"
#include "testing/sandbox.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace kousuan::classroom {
namespace {

const std::string kPem = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";

std::string base64(const std::string& bytes)
{
    return QByteArray::fromStdString(bytes).toBase64().toStdString();
}

// A file in the test's own folder with content; its path.
std::string fileWith(const std::string& name, const std::string& content)
{
    const QString path = testing::Sandbox::dataHome() + QStringLiteral("/") + QString::fromStdString(name);
    QDir().mkpath(testing::Sandbox::dataHome());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content.data(), static_cast<qint64>(content.size()));
    return path.toStdString();
}

TEST(ClassText, BeyondThisMachineOnlyVerifiedBoundTlsWithTheAuthorityIsAccepted)
{
    const std::string remote = "postgresql://kc_1:pw@school.example:5433/kousuan";
    const std::string tls = "?sslmode=verify-full&channel_binding=require";
    const std::string carried = remote + tls + "#" + base64(kPem);
    const std::string pemFile = fileWith("ca.pem", kPem);
    const std::string notPem = fileWith("not.pem", "hello\n");
    const struct {
        std::string text;
        const char* refused; // a part of the reason, or null when accepted
    } cases[] = {
        {carried, nullptr},
        {"postgresql://kc_1:pw@[2001:db8::1]/kousuan" + tls + "#" + base64(kPem), nullptr},
        {remote + tls + "&sslrootcert=system", nullptr},
        {remote + tls + "&sslrootcert=" + pemFile, nullptr},
        {"host=10.1.2.3 dbname=kousuan user=kc_1 password=p#w sslmode=verify-full channel_binding=require "
         "sslrootcert=system",
         nullptr},
        {remote + "?sslmode=require&channel_binding=require#" + base64(kPem), "sslmode=verify-full"},
        {remote + "?sslmode=verify-ca&channel_binding=require#" + base64(kPem), "sslmode=verify-full"},
        {remote + "?channel_binding=require#" + base64(kPem), "sslmode=verify-full"},
        {remote + "?sslmode=verify-full&channel_binding=prefer#" + base64(kPem), "channel_binding=require"},
        {remote + "?sslmode=verify-full#" + base64(kPem), "channel_binding=require"},
        {remote + tls, "证书颁发机构"},
        {remote + tls + "&sslrootcert=system#" + base64(kPem), "只能用一种"},
        {remote + tls + "&sslrootcert=ca.pem", "绝对路径"},
        {remote + tls + "&sslrootcert=" + notPem, "没有 PEM"},
        {remote + tls + "&sslrootcert=/nonexistent/ca.pem", "无法从"},
        {remote + tls + "#" + base64("hello"), "无法读懂"},
        {remote + tls + "#not*base64", "无法读懂"},
        {remote + tls + "#" + base64(kPem).substr(1), "无法读懂"},
        {remote + tls + "&sslcert=/tmp/x#" + base64(kPem), "sslcert"},
        {remote + tls + "&application_name=x#" + base64(kPem), "application_name"},
        {"postgresql://kc_1:pw@localhost/kousuan#" + base64(kPem), "本机上的服务器"},
        {"postgresql://kc_1:pw@localhost/kousuan?channel_binding=require", "channel_binding"},
        {"postgresql://kc_1:pw@127.0.0.1/kousuan?sslrootcert=system", "sslrootcert"},
    };
    for (const auto& c : cases) {
        std::string why;
        const auto read = readConnectionText(c.text, TextUse::Key, &why);
        if (!c.refused) {
            EXPECT_TRUE(read) << c.text << ": " << why;
            if (read && c.text.find("system") == std::string::npos) {
                EXPECT_EQ(read->authority, kPem) << c.text;
            }
        }
        else {
            EXPECT_FALSE(read) << c.text;
            EXPECT_NE(why.find(c.refused), std::string::npos) << c.text << ": " << why;
        }
    }
}

// A key made beyond this machine: one line, the authority after "#" read back byte for byte (for
// every length of the last base64 group), or named as a file, or the system's bundle.
TEST(ClassText, AKeyBeyondThisMachineCarriesTheAuthorityAndReadsBackAsItWasMade)
{
    for (const std::string& pem : {kPem, kPem + "\n", kPem + "\n\n"}) {
        std::string why;
        const std::string file = fileWith("round.pem", pem);
        const auto server = readConnectionText(
            "host=school.example dbname=kousuan user=admin sslmode=verify-full channel_binding=require sslrootcert=" + file,
            TextUse::Admin, &why);
        ASSERT_TRUE(server) << why;
        const std::string key = keyText(*server, "kc_9", "f00d");
        EXPECT_EQ(key, "postgresql://kc_9:f00d@school.example/kousuan?sslmode=verify-full&channel_binding=require#" +
                           base64(pem));
        EXPECT_EQ(key.find_first_of(" \n\r\t"), std::string::npos);
        const auto back = readConnectionText(key, TextUse::Key, &why);
        ASSERT_TRUE(back) << why;
        EXPECT_EQ(back->authority, pem);
        EXPECT_EQ(back->value("password"), "f00d");
        EXPECT_EQ(keyText(*back, "kc_9", "f00d", "/home/a b/ca.pem"),
                  "postgresql://kc_9:f00d@school.example/kousuan?sslmode=verify-full&channel_binding=require"
                  "&sslrootcert=%2Fhome%2Fa%20b%2Fca.pem");
    }
    std::string why;
    const auto system = readConnectionText(
        "postgresql://admin:pw@school.example/kousuan?sslmode=verify-full&channel_binding=require&sslrootcert=system",
        TextUse::Admin, &why);
    ASSERT_TRUE(system) << why;
    EXPECT_EQ(keyText(*system, "kc_9", "f00d"),
              "postgresql://kc_9:f00d@school.example/kousuan?sslmode=verify-full&channel_binding=require&sslrootcert=system");
}

TEST(ClassText, KeysOnThisMachineAreAcceptedAndOthersRefusedWithTheReason)
{
    const struct {
        const char* text;
        TextUse use;
        const char* refused; // a part of the reason, or null when accepted
    } cases[] = {
        {"postgresql://kc_1:pw@%2Ftmp%2Fpg:5432/kousuan", TextUse::Key, nullptr},
        {"postgresql://kc_1:pw@localhost/kousuan", TextUse::Key, nullptr},
        {"postgresql://kc_1:pw@127.0.0.1:5433/kousuan", TextUse::Key, nullptr},
        {"postgresql://kc_1:pw@[::1]/kousuan", TextUse::Key, nullptr},
        {"host=/run/postgresql dbname=kousuan user=kc_1 password=pw", TextUse::Key, nullptr},
        {"dbname=kousuan", TextUse::Admin, nullptr},
        {"postgresql://kc_1:pw@school.example/kousuan", TextUse::Key, "不在本机"},
        {"postgresql://kc_1:pw@localhost,10.0.0.1/kousuan", TextUse::Key, "不在本机"},
        {"postgresql://kc_1:pw@localhost/kousuan?sslmode=disable", TextUse::Key, "sslmode"},
        {"postgresql://kc_1:pw@localhost/kousuan?options=-csearch_path%3Dpg_temp", TextUse::Key, "options"},
        {"service=class", TextUse::Admin, "service"},
        {"postgresql://kc_1:pw@localhost/kousuan?passfile=/tmp/x", TextUse::Key, "passfile"},
        {"postgresql://kc_1@localhost/kousuan", TextUse::Key, "password"},
        {"postgresql://localhost/kousuan", TextUse::Key, "user"},
        {"postgresql://kc_1:pw@localhost", TextUse::Key, "dbname"},
        {"postgresql://kc_1:pw@localhost/kousuan?nonsense=1", TextUse::Key, "无法读懂"},
        {"host='unterminated", TextUse::Admin, "无法读懂"},
        {"", TextUse::Admin, "空"},
    };
    for (const auto& c : cases) {
        std::string why;
        const auto read = readConnectionText(c.text, c.use, &why);
        if (!c.refused)
            EXPECT_TRUE(read) << c.text << ": " << why;
        else {
            EXPECT_FALSE(read) << c.text;
            EXPECT_NE(why.find(c.refused), std::string::npos) << c.text << ": " << why;
        }
    }
}

TEST(ClassText, AKeyIsAUriOnTheSameServerThatReadsBackAsItWasMade)
{
    std::string why;
    const auto server = readConnectionText("host='/tmp/pg dir' port=5433 dbname=班级 user=admin", TextUse::Admin, &why);
    ASSERT_TRUE(server) << why;
    const std::string key = keyText(*server, "kc_0123", "0a1b");
    EXPECT_EQ(key, "postgresql://kc_0123:0a1b@%2Ftmp%2Fpg%20dir:5433/%E7%8F%AD%E7%BA%A7");
    const auto back = readConnectionText(key, TextUse::Key, &why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(back->value("host"), "/tmp/pg dir");
    EXPECT_EQ(back->value("port"), "5433");
    EXPECT_EQ(back->value("dbname"), "班级");
    EXPECT_EQ(back->value("user"), "kc_0123");
    EXPECT_EQ(back->value("password"), "0a1b");
}

} // namespace
} // namespace kousuan::classroom
