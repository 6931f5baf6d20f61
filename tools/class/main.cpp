// kousuan-class: a class on the school's PostgreSQL server.
//
// The administrator prepares a database once (init) and makes each class with its teacher (create);
// the teacher adds, lists, rekeys and removes the children with the teacher's key; on a child's
// machine, the user who practises joins with the child's text (join) and can leave again. Every rule
// of what a key may do is the server's (class/sql): this program only asks. Exit status: 0 done, 1
// failed (the reason on standard error), 2 wrong usage.
#include "class/connection.h"
#include "class/deadline.h"
#include "class/server.h"
#include "files/folders.h"
#include "files/replace.h"
#include "kousuan/version.h"
#include "tool/command_line.h"
#include "tool/terminal.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using kousuan::classroom::Connection;
using kousuan::classroom::ConnectionText;
using kousuan::classroom::TextUse;
using tool::Fail;

constexpr tool::Option kOptions[] = {{"--yes"}, {"--help"}, {"-h"}, {"--version"}};

const char kHelp[] =
    "用法：kousuan-class 命令 [参数]\n"
    "在学校的 PostgreSQL 服务器上建立口算班级：孩子批改过的作业都交到老师那里。\n"
    "\n"
    "管理员（ADMIN 是能建立角色的超级用户的 libpq 连接 URI 或连接参数）：\n"
    "  init ADMIN               准备数据库：角色、规则和数据库结构（再次运行什么也不改动）\n"
    "  create ADMIN 班级        建立班级和它的老师；最后一行是老师的钥匙\n"
    "老师（KEY 是老师的钥匙；写作 - 时从标准输入的第一行读取）：\n"
    "  add KEY 名字             加入一个孩子；最后一行是孩子的加入文字\n"
    "  list KEY                 列出孩子、作业份数、最后一份作业，以及从未交过作业的孩子\n"
    "  rekey KEY 名字           给孩子新的加入文字；旧的立即失效，作业保留\n"
    "  remove KEY 名字 [--yes]  删除孩子和他的作业；不加 --yes 只说明将删除什么\n"
    "孩子的用户账户：\n"
    "  join [文字]              用孩子的加入文字加入班级（不给文字时从标准输入读取）\n"
    "  leave                    退出班级：忘掉加入文字\n"
    "\n"
    "选项：\n"
    "  --yes       用于 remove：确实删除\n"
    "  --help      显示本说明后退出\n"
    "  --version   显示版本后退出\n"
    "\n"
    "退出状态：0 完成；1 出错（原因写在标准错误上）；2 用法错误\n"
    "不在本机上的服务器（Unix 套接字、localhost、127.0.0.1、::1 以外）只经 TLS 连接：文字须带\n"
    "sslmode=verify-full、channel_binding=require 和签发服务器证书的证书颁发机构（URI 末尾“#”之后\n"
    "PEM 的 base64，或 sslrootcert=文件 或 sslrootcert=system）。\n";

int usage(const std::string& message)
{
    tool::Complain(message + "（运行 kousuan-class --help 查看用法）");
    return tool::kUsage;
}

std::filesystem::path joinFile()
{
    const std::filesystem::path folder = kousuan::files::configFolder();
    return folder.empty() ? folder : folder / "class";
}

// Beside the join text: the certificate authority of a server beyond this machine.
std::filesystem::path authorityFile(const std::filesystem::path& joined)
{
    return joined.parent_path() / "class-ca.pem";
}

// Removes file; false with the reason when it is there and stays.
bool removeIfThere(const std::filesystem::path& file, std::string* why)
{
    if (::unlink(file.c_str()) == 0 || errno == ENOENT)
        return true;
    *why = "无法删除 " + file.string() + "：" + std::strerror(errno);
    return false;
}

// The first line of standard input, without its line end.
std::optional<std::string> firstLine()
{
    std::string line;
    if (!std::getline(std::cin, line))
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// A text given as a word, or as "-" for the first line of standard input.
std::optional<std::string> textOf(const std::string& word)
{
    return word == "-" ? firstLine() : std::optional<std::string>(word);
}

struct Session {
    std::string given; // the text as it was given
    ConnectionText text;
    std::unique_ptr<Connection> connection;
};

// Reads and connects; the exit status after the complaint when that fails.
std::optional<int> openSession(const std::string& word, TextUse use, Session* session)
{
    const std::optional<std::string> text = textOf(word);
    if (!text)
        return usage("标准输入上没有连接文字");
    std::string why;
    std::optional<ConnectionText> read = kousuan::classroom::readConnectionText(*text, use, &why);
    if (!read)
        return usage(why);
    session->given = *text;
    session->text = std::move(*read);
    session->connection = Connection::open(session->text, &why);
    if (!session->connection)
        return Fail(why);
    return std::nullopt;
}

// A teacher's session on a schema this program knows.
std::optional<int> teacherSession(const std::string& word, Session* session)
{
    if (const auto failed = openSession(word, TextUse::Key, session))
        return failed;
    std::string why;
    const std::optional<int> version = kousuan::classroom::schemaVersion(*session->connection, &why);
    if (!version)
        return Fail(why);
    if (*version == 0)
        return Fail("服务器上的数据库还没有口算班级：管理员须先运行 kousuan-class init");
    if (*version > kousuan::classroom::knownSchemaVersion())
        return Fail("服务器上口算班级的结构（第 " + std::to_string(*version) + " 版）比本程序新：请使用新版本的 kousuan-class");
    return std::nullopt;
}

int init(const std::string& admin)
{
    Session session;
    if (const auto failed = openSession(admin, TextUse::Admin, &session))
        return *failed;
    std::string said;
    std::string why;
    if (!kousuan::classroom::initialize(*session.connection, &said, &why))
        return Fail(why);
    return tool::Print(said + "\n");
}

int create(const std::string& admin, const std::string& name)
{
    Session session;
    if (const auto failed = openSession(admin, TextUse::Admin, &session))
        return *failed;
    std::string why;
    const auto key = kousuan::classroom::createClass(*session.connection, session.text, name, &why);
    if (!key)
        return Fail(why);
    return tool::Print("已建立班级“" + name + "”。下面一行是老师的钥匙，请像密码一样保管：\n" + *key + "\n");
}

int addOrRekey(const std::string& teacherKey, const std::string& name, bool rekey)
{
    Session session;
    if (const auto failed = teacherSession(teacherKey, &session))
        return *failed;
    std::string why;
    const auto text = rekey ? kousuan::classroom::rekeyChild(*session.connection, session.text, name, &why)
                            : kousuan::classroom::addChild(*session.connection, session.text, name, &why);
    if (!text)
        return Fail(why);
    const std::string said = rekey ? "已给孩子“" + name + "”新的加入文字，旧的已经失效。"
                                   : "已把孩子“" + name + "”加入班级。";
    return tool::Print(said + "下面一行是孩子的加入文字，请只交给孩子的家长（在孩子的用户账户中运行 kousuan-class join）：\n" +
                       *text + "\n");
}

int list(const std::string& teacherKey)
{
    Session session;
    if (const auto failed = teacherSession(teacherKey, &session))
        return *failed;
    std::string why;
    const auto summary = kousuan::classroom::listClass(*session.connection, &why);
    if (!summary)
        return Fail(why);
    int width = tool::DisplayWidth("孩子");
    for (const auto& child : summary->children)
        width = std::max(width, tool::DisplayWidth(child.name));
    std::string out = "班级“" + summary->name + "”：" + std::to_string(summary->children.size()) + " 个孩子\n";
    std::string never;
    if (!summary->children.empty()) {
        out += tool::Padded("孩子", width) + tool::RightAligned("作业", 6) + "  最后一份作业\n";
        for (const auto& child : summary->children) {
            out += tool::Padded(child.name, width) + tool::RightAligned(std::to_string(child.sheets), 6) + "  " +
                   (child.lastSheet.empty() ? std::string("—") : child.lastSheet) + "\n";
            if (child.sheets == 0)
                never += (never.empty() ? "" : "、") + child.name;
        }
    }
    if (!never.empty())
        out += "从未交过作业：" + never + "\n";
    return tool::Print(out);
}

int remove(const std::string& teacherKey, const std::string& name, bool yes)
{
    Session session;
    if (const auto failed = teacherSession(teacherKey, &session))
        return *failed;
    std::string why;
    const auto sheets = kousuan::classroom::removeChild(*session.connection, name, yes, &why);
    if (!sheets)
        return Fail(why);
    const std::string what = "孩子“" + name + "”、他的加入文字和他的 " + std::to_string(*sheets) + " 份作业";
    return tool::Print(yes ? "已删除" + what + "。\n" : "将删除" + what + "；加上 --yes 才会删除。什么也没有改动。\n");
}

int join(const std::optional<std::string>& word)
{
    const std::filesystem::path file = joinFile();
    if (file.empty())
        return Fail("找不到本用户的主文件夹，无法保存加入文字");
    Session session;
    if (const auto failed = openSession(word.value_or("-"), TextUse::Key, &session))
        return *failed;
    std::string why;
    const auto kind = kousuan::classroom::keyKind(*session.connection, &why);
    if (!kind)
        return Fail(why);
    if (*kind == kousuan::classroom::KeyKind::Teacher)
        return Fail("这是老师的钥匙，不是孩子的加入文字：孩子的加入文字由老师用 kousuan-class add 生成。什么也没有保存。");
    if (*kind != kousuan::classroom::KeyKind::Child)
        return Fail("这个文字能连接服务器，但不是口算班级里孩子的加入文字。什么也没有保存。");
    if (!kousuan::files::preparePrivateFolder(file.parent_path(), &why))
        return Fail(why);
    // A server beyond this machine: its authority is kept in a file of its own, which the kept text
    // names, so that the kept text is one that psql accepts as it is.
    std::string kept = session.given;
    const std::filesystem::path authority = authorityFile(file);
    if (!session.text.authority.empty()) {
        if (!kousuan::files::replaceFile(authority, session.text.authority, 0600, &why))
            return Fail(why);
        kept = kousuan::classroom::keyText(session.text, session.text.value("user"), session.text.value("password"),
                                           authority.string());
    }
    else if (!removeIfThere(authority, &why))
        return Fail(why);
    if (!kousuan::files::replaceFile(file, kept + "\n", 0600, &why))
        return Fail(why);
    return tool::Print("已加入口算班级：加入文字保存在 " + file.string() + "。\n");
}

int leave()
{
    const std::filesystem::path file = joinFile();
    if (file.empty())
        return Fail("找不到本用户的主文件夹");
    std::string why;
    if (!removeIfThere(authorityFile(file), &why))
        return Fail(why);
    if (::unlink(file.c_str()) != 0) {
        if (errno == ENOENT)
            return tool::Print("本用户没有加入口算班级，没有什么要忘掉。\n");
        return Fail("无法删除 " + file.string() + "：" + std::strerror(errno));
    }
    return tool::Print("已退出口算班级：加入文字已删除。老师那里的作业保留。\n");
}

struct Command {
    const char* name;
    std::size_t least;
    std::size_t most;
};
constexpr Command kCommands[] = {{"init", 1, 1},   {"create", 2, 2}, {"add", 2, 2}, {"list", 1, 1},
                                 {"rekey", 2, 2},  {"remove", 2, 2}, {"join", 0, 1}, {"leave", 0, 0}};

int run(const std::vector<std::string>& arguments)
{
    std::vector<std::string> words;
    bool yes = false;
    tool::Handlers handlers;
    handlers.word = [&](std::string_view word) {
        words.emplace_back(word);
        return std::string();
    };
    handlers.option = [&](std::string_view option, const std::string&) {
        if (option == "--yes")
            yes = true;
        return std::string();
    };
    handlers.describe = tool::PlainMisuse;
    const tool::Reading reading = tool::ReadCommandLine(arguments, kOptions, handlers);
    switch (reading.end) {
    case tool::Reading::End::Help:
        return tool::Print(kHelp);
    case tool::Reading::End::Version:
        return tool::Print(std::string("kousuan-class ") + kousuan::kVersion + "\n");
    case tool::Reading::End::Mistake:
        return usage(reading.error);
    case tool::Reading::End::Read:
        break;
    }
    if (words.empty())
        return usage("缺少命令");
    const std::string command = words.front();
    words.erase(words.begin());
    const Command* found = nullptr;
    for (const Command& one : kCommands)
        if (command == one.name)
            found = &one;
    if (!found)
        return usage("未知的命令：" + tool::Quoted(command));
    if (words.size() < found->least || words.size() > found->most)
        return usage("命令 " + command + (words.size() < found->least ? " 缺少参数" : " 的参数太多"));
    if (yes && command != "remove")
        return usage("选项 --yes 只用于 remove");
    if (command == "init")
        return init(words[0]);
    if (command == "create")
        return create(words[0], words[1]);
    if (command == "add" || command == "rekey")
        return addOrRekey(words[0], words[1], command == "rekey");
    if (command == "list")
        return list(words[0]);
    if (command == "remove")
        return remove(words[0], words[1], yes);
    if (command == "join")
        return join(words.empty() ? std::nullopt : std::optional<std::string>(words[0]));
    return leave();
}

} // namespace

int main(int argc, char** argv)
{
    kousuan::classroom::forgetEnvironment(); // before any thread: no PG* variable reaches a connection
    tool::SetProgramName("kousuan-class");
    return run(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
