// The reading of connection texts: what a key must carry, what no text may, and servers on this
// machine only for now.
#include "class/connection.h"

#include <gtest/gtest.h>

namespace kousuan::classroom {
namespace {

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
