// kousuan-class as the administrator, a teacher and a family run it: its commands against a real
// server, the join text kept 0600 and nothing written when join refuses, what status and send say of
// the journal's sheets for the class, and its exit statuses.
#include "class_fixture.h"
#include "journal/outbox.h"
#include "journal/writer.h"
#include "sample_sheet.h"
#include "testing/sandbox.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kousuan::class_test {
namespace {

struct ToolRun : ProgramRun {
    std::string lastLine() const
    {
        const std::size_t end = out.find_last_not_of('\n');
        if (end == std::string::npos)
            return {};
        const std::size_t start = out.rfind('\n', end);
        return out.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
    }
};

ToolRun tool(const std::vector<std::string>& arguments, const std::string& input = {})
{
    return {runProgram(KOUSUAN_CLASS_PATH, arguments, input)};
}

std::string joinFile()
{
    return (testing::Sandbox::configHome() + QStringLiteral("/kousuan/class")).toStdString();
}

class ClassToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        ASSERT_NE(classServer(&why), nullptr) << why;
        QFile::remove(QString::fromStdString(joinFile()));
    }
};

#define EXPECT_RUN(run, expected) EXPECT_EQ((run).status, expected) << (run).out << (run).err

TEST_F(ClassToolTest, AnAdministratorATeacherAndAFamilySetUpAClass)
{
    {
        std::string why;
        auto admin = connect(adminText("postgres"), &why);
        ASSERT_TRUE(admin);
        ASSERT_TRUE(admin->run("CREATE DATABASE tool_class TEMPLATE template0 ENCODING 'UTF8'").ok);
    }
    const std::string admin = adminText("tool_class");
    const ToolRun init = tool({"init", admin});
    EXPECT_RUN(init, 0);
    EXPECT_NE(init.out.find("已建立"), std::string::npos) << init.out;
    const ToolRun again = tool({"init", admin});
    EXPECT_RUN(again, 0);
    EXPECT_NE(again.out.find("已是最新"), std::string::npos) << again.out;

    const ToolRun created = tool({"create", admin, "三年级一班"});
    EXPECT_RUN(created, 0);
    const std::string teacher = created.lastLine();
    ASSERT_EQ(teacher.rfind("postgresql://kt_", 0), 0u) << created.out;

    const ToolRun added = tool({"add", "-", "张小明"}, teacher + "\n"); // the key from standard input
    EXPECT_RUN(added, 0);
    const std::string child = added.lastLine();
    ASSERT_EQ(child.rfind("postgresql://kc_", 0), 0u) << added.out;
    EXPECT_EQ(child.find("张小明"), std::string::npos);
    EXPECT_RUN(tool({"add", teacher, "李小红"}), 0);
    EXPECT_RUN(tool({"add", teacher, "李小红"}), 1); // the same name twice

    const ToolRun listed = tool({"list", teacher});
    EXPECT_RUN(listed, 0);
    EXPECT_NE(listed.out.find("三年级一班"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("从未交过作业：张小明、李小红"), std::string::npos) << listed.out;

    // join refuses a teacher's key, a text that does not connect and a malformed one, writing nothing.
    EXPECT_RUN(tool({"join"}, teacher + "\n"), 1);
    std::string wrong = child;
    wrong[wrong.find('@') - 1] ^= 1; // another password
    EXPECT_RUN(tool({"join", wrong}), 1);
    EXPECT_RUN(tool({"join", "postgresql://[::1"}), 2);
    EXPECT_RUN(tool({"join", "postgresql://kc_1:pw@school.example/kousuan"}), 2);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(joinFile())));

    const ToolRun joined = tool({"join"}, child + "\n");
    EXPECT_RUN(joined, 0);
    struct stat status {};
    ASSERT_EQ(::stat(joinFile().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    QFile kept(QString::fromStdString(joinFile()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll().toStdString(), child + "\n");

    // A new key: the old one stops working, join takes the new one.
    const ToolRun rekeyed = tool({"rekey", teacher, "张小明"});
    EXPECT_RUN(rekeyed, 0);
    EXPECT_NE(rekeyed.lastLine(), child);
    EXPECT_RUN(tool({"join", child}), 1);
    EXPECT_RUN(tool({"join", rekeyed.lastLine()}), 0);

    const ToolRun dry = tool({"remove", teacher, "张小明"});
    EXPECT_RUN(dry, 0);
    EXPECT_NE(dry.out.find("加上 --yes"), std::string::npos) << dry.out;
    EXPECT_NE(tool({"list", teacher}).out.find("张小明"), std::string::npos);
    EXPECT_RUN(tool({"remove", teacher, "张小明", "--yes"}), 0);
    EXPECT_EQ(tool({"list", teacher}).out.find("张小明"), std::string::npos);
    EXPECT_RUN(tool({"remove", teacher, "张小明", "--yes"}), 1);
    EXPECT_RUN(tool({"list", rekeyed.lastLine()}), 1); // the removed child's key no longer connects

    EXPECT_RUN(tool({"leave"}), 0);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(joinFile())));
    EXPECT_RUN(tool({"leave"}), 0);
}

std::string readAll(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("(missing)");
}

mode_t modeOf(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    return at == std::string::npos ? std::string() : text.replace(at, from.size(), to);
}

// A server on 127.0.0.2, which is not one of this machine's names, over TLS with its certificate
// signed by the test's authority: the keys carry the authority, join keeps it, and nothing weaker goes.
TEST_F(ClassToolTest, BeyondThisMachineAJoinTextCarriesTheServersAuthorityAndNothingWeakerIsTaken)
{
    std::string why;
    testing::Postgres* server = testing::Postgres::overTls(&why);
    ASSERT_NE(server, nullptr) << why;
    {
        const auto admin = connect(server->adminUri(), &why);
        ASSERT_TRUE(admin) << why;
        ASSERT_TRUE(admin->run("CREATE DATABASE tls_class TEMPLATE template0 ENCODING 'UTF8'").ok);
    }
    const std::string authority = QByteArray::fromStdString(server->authority()).toBase64().toStdString();
    const std::string other = QByteArray::fromStdString(server->otherAuthority()).toBase64().toStdString();
    const std::string tls = "?sslmode=verify-full&channel_binding=require#";
    const std::string admin = std::string("postgresql://") + testing::Postgres::kSuperuser + ":" +
                              server->superuserPassword() + "@" + testing::Postgres::kTlsAddress + ":" +
                              std::to_string(server->tlsPort()) + "/tls_class" + tls + authority;
    EXPECT_RUN(tool({"init", admin}), 0);
    EXPECT_RUN(tool({"init", replaced(admin, authority, other)}), 1) << server->log();

    const ToolRun created = tool({"create", admin, "四年级二班"});
    EXPECT_RUN(created, 0);
    const std::string teacher = created.lastLine();
    EXPECT_NE(teacher.find(tls + authority), std::string::npos) << teacher;
    const ToolRun added = tool({"add", teacher, "王小华"});
    EXPECT_RUN(added, 0);
    const std::string child = added.lastLine();
    ASSERT_EQ(child.rfind("postgresql://kc_", 0), 0u) << added.out;
    EXPECT_EQ(child.substr(child.size() - authority.size() - tls.size()), tls + authority); // one line, CA last

    // Another authority does not connect; a text that weakens TLS or carries more is wrong usage.
    const std::string kept = joinFile();
    const std::string keptAuthority = kept + "-ca.pem";
    EXPECT_RUN(tool({"join", replaced(child, authority, other)}), 1);
    const std::string wrong[] = {
        replaced(child, "sslmode=verify-full", "sslmode=require"),
        replaced(child, "sslmode=verify-full", "sslmode=verify-ca"),
        replaced(child, "channel_binding=require", "channel_binding=disable"),
        replaced(child, "&channel_binding=require", ""),
        replaced(child, "#" + authority, ""),
        replaced(child, "#", "&application_name=x#"),
        replaced(child, "#", "&sslcert=%2Ftmp%2Fx#"),
        replaced(child, "#" + authority, "#" + authority.substr(1)),
    };
    for (const std::string& text : wrong) {
        const ToolRun run = tool({"join", text});
        EXPECT_EQ(run.status, 2) << text << "\n" << run.err;
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(kept)));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(keptAuthority)));

    EXPECT_RUN(tool({"join"}, child + "\n"), 0);
    EXPECT_EQ(modeOf(kept), 0600u);
    EXPECT_EQ(modeOf(keptAuthority), 0600u);
    EXPECT_EQ(readAll(keptAuthority), server->authority());
    const std::string text = readAll(kept);
    EXPECT_EQ(text.find('#'), std::string::npos) << text;
    EXPECT_NE(text.find("&sslrootcert=%2F"), std::string::npos) << text;

    // The kept text connects with the kept authority, as the child it is.
    const auto read = classroom::readConnectionText(text.substr(0, text.find('\n')), classroom::TextUse::Key, &why);
    ASSERT_TRUE(read) << why;
    const auto connection = classroom::Connection::open(*read, &why);
    ASSERT_TRUE(connection) << why;
    EXPECT_EQ(classroom::keyKind(*connection, &why), classroom::KeyKind::Child) << why;
    EXPECT_TRUE(connection->run("SELECT 1").ok);

    EXPECT_RUN(tool({"leave"}), 0);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(kept)));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(keptAuthority)));
}

// Sheets from..to of one run graded for the class, in the sandbox user's journal, as the program
// records them while joined; with a question of its own in row 1 when one is given.
void gradeForClass(int from, int to, const std::string& runId, const std::string& question = {})
{
    journal::JournalWriter writer(journal::DefaultJournalFile());
    for (int number = from; number <= to; ++number) {
        journal::SheetRecord sheet = journal::testing::SampleSheet(
            number, engine::Level::Medium, 15, "2026-03-01T09:0" + std::to_string(number) + ":00.000+08:00");
        sheet.runId = runId;
        sheet.forClass = true;
        if (!question.empty())
            sheet.rows[0].question = question;
        const journal::Failure failure = writer.Write(sheet);
        ASSERT_FALSE(failure) << failure.message;
    }
}

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST_F(ClassToolTest, StatusAndSendTellAFamilyWhatWasSentWhatWaitsAndWhy)
{
    {
        std::string why;
        auto admin = connect(adminText("postgres"), &why);
        ASSERT_TRUE(admin) << why;
        ASSERT_TRUE(admin->run("CREATE DATABASE tool_sending TEMPLATE template0 ENCODING 'UTF8'").ok);
    }
    const std::string admin = adminText("tool_sending");
    EXPECT_RUN(tool({"init", admin}), 0);
    const std::string teacher = tool({"create", admin, "二年级三班"}).lastLine();
    const std::string child = tool({"add", teacher, "小明"}).lastLine();
    const std::string password = child.substr(child.find(':', 14) + 1, child.find('@') - child.find(':', 14) - 1);
    const std::string run = journal::NewRunId();

    // Nothing joined: said plainly, and nothing to send.
    ToolRun status = tool({"status"});
    EXPECT_RUN(status, 0);
    EXPECT_TRUE(has(status.out, "本用户没有加入口算班级")) << status.out;
    EXPECT_TRUE(has(status.out, "已发送 0 份，等待发送 0 份")) << status.out;
    EXPECT_RUN(tool({"send"}), 0);
    // Sheets that wait while nothing is joined (the account left): send says they need a join.
    gradeForClass(1, 2, run);
    ToolRun sent = tool({"send"});
    EXPECT_RUN(sent, 1);
    EXPECT_TRUE(has(sent.err, "2 份作业在等待")) << sent.err;

    // Joined: the server, the child, what waits; never the password. A sheet the server refuses for
    // what it holds is set aside, and the others go.
    EXPECT_RUN(tool({"join", child}), 0);
    status = tool({"status"});
    EXPECT_RUN(status, 0);
    EXPECT_TRUE(has(status.out, "数据库 tool_sending，角色 kc_")) << status.out;
    EXPECT_TRUE(has(status.out, "孩子：小明")) << status.out;
    EXPECT_TRUE(has(status.out, "已发送 0 份，等待发送 2 份")) << status.out;
    EXPECT_FALSE(has(status.out + status.err, password));
    gradeForClass(3, 3, run, std::string(70, '9') + "+1=");
    sent = tool({"send"});
    EXPECT_RUN(sent, 0);
    EXPECT_TRUE(has(sent.out, "已发送 2 份作业；1 份被服务器拒绝")) << sent.out;
    EXPECT_TRUE(has(tool({"list", teacher}).out, "小明      2  ")) << tool({"list", teacher}).out;
    status = tool({"status"});
    EXPECT_RUN(status, 0);
    EXPECT_TRUE(has(status.out, "已发送 2 份，等待发送 0 份，被服务器拒绝而放在一边 1 份")) << status.out;
    EXPECT_TRUE(has(status.out, "2026-03-01T09:03:00.000+08:00  中等  第 3 份  ")) << status.out;
    sent = tool({"send"});
    EXPECT_RUN(sent, 0);
    EXPECT_TRUE(has(sent.out, "已发送 0 份作业。没有作业还在等待")) << sent.out;

    // A new key for the child: the kept one is refused, status says what to do, and after a join
    // with the new text what waits is sent.
    gradeForClass(4, 4, run);
    const std::string rekeyed = tool({"rekey", teacher, "小明"}).lastLine();
    status = tool({"status"});
    EXPECT_RUN(status, 1);
    EXPECT_TRUE(has(status.out, "服务器不接受加入文字") && has(status.out, "kousuan-class join")) << status.out;
    EXPECT_TRUE(has(status.out, "已发送 2 份，等待发送 1 份")) << status.out;
    EXPECT_RUN(tool({"send"}), 1);
    EXPECT_RUN(tool({"join", rekeyed}), 0);
    sent = tool({"send"});
    EXPECT_RUN(sent, 0);
    EXPECT_TRUE(has(sent.out, "已发送 1 份作业")) << sent.out;

    // A schema newer than this program: status says the program is too old.
    {
        std::string why;
        auto owner = connect(admin, &why);
        ASSERT_TRUE(owner) << why;
        ASSERT_TRUE(owner->run("INSERT INTO kousuan.migrations (version) VALUES (1000)").ok);
        status = tool({"status"});
        EXPECT_RUN(status, 0);
        EXPECT_TRUE(has(status.out, "本程序太旧：服务器上口算班级的结构是第 1000 版")) << status.out;
        ASSERT_TRUE(owner->run("DELETE FROM kousuan.migrations WHERE version = 1000").ok);
    }

    // A server that is not there: said, the counts still given; the background send says nothing.
    gradeForClass(5, 5, run);
    QFile kept(QString::fromStdString(joinFile()));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly | QIODevice::Truncate));
    kept.write("postgresql://kc_1:pw@%2Fnonexistent%2Fkousuan/kousuan\n");
    kept.close();
    status = tool({"status"});
    EXPECT_RUN(status, 1);
    EXPECT_TRUE(has(status.out, "/nonexistent/kousuan/.s.PGSQL.5432")) << status.out; // the connection's words
    EXPECT_TRUE(has(status.out, "已发送 3 份，等待发送 1 份")) << status.out;
    sent = tool({"send", "--background"});
    EXPECT_RUN(sent, 1);
    EXPECT_EQ(sent.out + sent.err, "");
    EXPECT_RUN(tool({"send"}), 1);
}

TEST_F(ClassToolTest, AMistakeInTheArgumentsIsAUsageError)
{
    const std::vector<std::string> mistakes[] = {
        {}, {"frob"}, {"init"}, {"create", "x"}, {"list", "a", "b"}, {"leave", "x"}, {"list", "x", "--yes"},
        {"--bogus"}, {"remove", "x", "y", "--yes", "--yes"}, {"list", "host=example.org dbname=a user=b password=c"},
        {"status", "x"}, {"send", "x"}, {"status", "--background"}, {"join", "x", "--background"},
    };
    for (const auto& arguments : mistakes) {
        const ToolRun run = tool(arguments);
        EXPECT_EQ(run.status, 2) << (arguments.empty() ? "" : arguments[0]) << ": " << run.err;
        EXPECT_NE(run.err.find("kousuan-class: "), std::string::npos) << run.err;
    }
    EXPECT_RUN(tool({"--help"}), 0);
    EXPECT_RUN(tool({"--version"}), 0);
}

} // namespace
} // namespace kousuan::class_test
