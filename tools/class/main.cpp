// kousuan-class: a class on the school's PostgreSQL server.
//
// The administrator prepares a database once (init) and makes each class with its teacher (create);
// the teacher adds, lists, rekeys and removes the children with the teacher's key; on a child's
// machine, the user who practises joins with the child's text (join), sees what was sent and what
// waits (status), sends what waits (send) and can leave again. Every rule of what a key may do is the
// server's (class/sql): this program only asks. Exit status: 0 done, 1 failed (the reason on standard
// error; status says it in its report), 2 wrong usage.
#include "class/connection.h"
#include "class/deadline.h"
#include "class/joined.h"
#include "class/sending.h"
#include "class/server.h"
#include "files/folders.h"
#include "files/replace.h"
#include "journal/outbox.h"
#include "journal/writer.h"
#include "kousuan/version.h"
#include "tool/command_line.h"
#include "tool/terminal.h"

#include <array>
#include <cerrno>
#include <chrono>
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
using kousuan::classroom::authorityFile;
using kousuan::classroom::joinFile;
using kousuan::classroom::TextUse;
using tool::Fail;

constexpr tool::Option kOptions[] = {{"--yes"}, {"--background"}, {"--help"}, {"-h"}, {"--version"}};

// How long send may take: a terminal's user waits a minute at most; the program's own background
// send, which nobody watches, half that.
constexpr auto kSendDeadline = std::chrono::seconds(60);
constexpr auto kBackgroundDeadline = std::chrono::seconds(30);
// How long status waits for the server.
constexpr auto kStatusDeadline = std::chrono::seconds(20);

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
    "  status                   服务器和孩子，已发送、等待发送和被服务器拒绝而放在一边的作业\n"
    "  send [--background]      现在发送等待发送的作业（最多等一分钟）\n"
    "  leave                    退出班级：忘掉加入文字\n"
    "口算程序在孩子交作业后立即发送；发送不了的（没有网络、服务器不在）留在练习记录里，\n"
    "程序运行时、下次启动时和 kousuan-class send 时再发送。\n"
    "\n"
    "选项：\n"
    "  --yes         用于 remove：确实删除\n"
    "  --background  用于 send：什么也不输出，最多 30 秒（口算程序结束时这样发送还在等待的作业）\n"
    "  --help        显示本说明后退出\n"
    "  --version     显示版本后退出\n"
    "\n"
    "退出状态：0 完成；1 出错（原因写在标准错误上）；2 用法错误\n"
    "status：0 全部说明了；1 加入文字、服务器或练习记录无法读取（原因在它的输出中）\n"
    "send：0 没有作业还在等待；1 还有作业在等待（原因写在标准错误上）\n"
    "不在本机上的服务器（Unix 套接字、localhost、127.0.0.1、::1 以外）只经 TLS 连接：文字须带\n"
    "sslmode=verify-full、channel_binding=require 和签发服务器证书的证书颁发机构（URI 末尾“#”之后\n"
    "PEM 的 base64，或 sslrootcert=文件 或 sslrootcert=system）。\n";

int usage(const std::string& message)
{
    tool::Complain(message + "（运行 kousuan-class --help 查看用法）");
    return tool::kUsage;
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

// Where the join text connects to, never its password.
std::string serverOf(const ConnectionText& text)
{
    const std::string host = text.value("host");
    const std::string port = text.value("port");
    return "服务器：" + (host.empty() ? std::string("本机（默认的 Unix 套接字）") : tool::Printable(host)) + "，端口 " +
           (port.empty() ? std::string("5432") : tool::Printable(port)) + "，数据库 " +
           tool::Printable(text.value("dbname")) + "，角色 " + tool::Printable(text.value("user")) + "\n";
}

// The server's or libpq's words on one line: their line ends and tabs as spaces.
std::string oneLine(const std::string& words)
{
    std::string line;
    for (const char c : words) {
        const bool space = c == '\n' || c == '\r' || c == '\t';
        if (!space)
            line += c;
        else if (!line.empty() && line.back() != ' ')
            line += ' ';
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return tool::Printable(line);
}

// Why the server could not be asked, in a family's words.
std::string troubleOf(const kousuan::classroom::Result& failure)
{
    if (failure.sqlstate.rfind("28", 0) == 0)
        return "服务器不接受加入文字：老师可能已把孩子从班级中删除，或者给了孩子新的加入文字"
               "（用新的加入文字运行 kousuan-class join）。作业留在练习记录里等待。";
    if (failure.stop == kousuan::classroom::Stop::Deadline)
        return "服务器 " + std::to_string(kStatusDeadline.count()) + " 秒内没有回答。作业留在练习记录里等待。";
    // The connection's own words say that it could not connect, and why.
    return (failure.error.empty() ? std::string("连接不上服务器") : oneLine(failure.error)) + "。作业留在练习记录里等待。";
}

// The child's name and the schema version as the server has them; false when it could not be asked.
bool askServer(const ConnectionText& text, std::string& out)
{
    using namespace kousuan::classroom;
    const Limits limits{std::chrono::steady_clock::now() + kStatusDeadline, -1};
    Result failure;
    const std::unique_ptr<DeadlineConnection> connection = DeadlineConnection::open(text, limits, &failure);
    if (!connection) {
        out += troubleOf(failure) + "\n";
        return false;
    }
    // A child reads its own row of the class's children, and no other.
    const Result asked =
        connection->run("SELECT kousuan.schema_version(), (SELECT name FROM kousuan.children LIMIT 1)", {}, limits);
    if (!asked.ok) {
        out += (asked.sqlstate == "42883" || asked.sqlstate == "3F000"
                    ? "服务器上的数据库没有口算班级（" + oneLine(asked.error) + "）"
                    : troubleOf(asked)) + "\n";
        return false;
    }
    const std::optional<std::string> version = asked.rows.at(0).at(0);
    const std::optional<std::string> name = asked.rows.at(0).at(1);
    out += name ? "孩子：" + tool::Printable(*name) + "\n"
                : std::string("服务器上的班级里没有这个孩子：老师可能已把他删除。\n");
    const int newest = version ? std::atoi(version->c_str()) : 0;
    if (newest > knownSchemaVersion())
        out += "本程序太旧：服务器上口算班级的结构是第 " + std::to_string(newest) + " 版，本程序只认识到第 " +
               std::to_string(knownSchemaVersion()) + " 版。请安装新版本的口算；在那之前作业留在练习记录里等待。\n";
    return true;
}

// The journal's outbox; false and *why when it cannot be read. A journal that is not there holds
// nothing.
bool outboxOf(journal::OutboxSummary& summary, std::string* why)
{
    const std::filesystem::path file = journal::DefaultJournalFile();
    if (file.empty()) {
        *why = "找不到本用户的主文件夹，也就找不到练习记录";
        return false;
    }
    journal::Outbox outbox(file);
    journal::Failure failure = outbox.Open();
    if (!failure)
        failure = outbox.Summary(summary);
    if (failure)
        *why = "无法读取练习记录 " + file.string() + "：" + failure.message;
    return !failure;
}

// What the journal holds for the class: sent, waiting and set aside; false when it cannot be read.
bool journalCounts(std::string& out)
{
    journal::OutboxSummary summary;
    std::string why;
    if (!outboxOf(summary, &why)) {
        out += why + "\n";
        return false;
    }
    out += "作业：已发送 " + std::to_string(summary.sent) + " 份，等待发送 " + std::to_string(summary.waiting) + " 份";
    if (!summary.setAside.empty())
        out += "，被服务器拒绝而放在一边 " + std::to_string(summary.setAside.size()) + " 份（不会再发送）：";
    out += "\n";
    for (const journal::SetAsideSheet& sheet : summary.setAside)
        out += "  " + sheet.gradedAt + "  " + std::string(sheet.level.text()) + "  第 " + std::to_string(sheet.sheet) +
               " 份  " + oneLine(sheet.reason) + "\n";
    return true;
}

// The whole report on standard output; 1 when a part of it could not be found out.
int status()
{
    std::string out;
    bool complete = true;
    std::string why;
    const std::optional<ConnectionText> text = kousuan::classroom::readJoined(joinFile(), &why);
    if (text) {
        out += serverOf(*text);
        complete = askServer(*text, out);
    }
    else if (why.empty())
        out += "本用户没有加入口算班级。\n";
    else {
        out += why + "\n";
        complete = false;
    }
    complete = journalCounts(out) && complete;
    const int printed = tool::Print(out);
    return complete ? printed : 1;
}

// Sends what waits. In the background (the program's own hand-over at its end) nothing is written
// at all, and the deadline is shorter.
int send(bool background)
{
    std::string why;
    const std::optional<ConnectionText> text = kousuan::classroom::readJoined(joinFile(), &why);
    if (!text) {
        journal::OutboxSummary summary;
        if (background)
            return 1;
        if (!why.empty())
            return Fail(why);
        if (!outboxOf(summary, &why))
            return Fail(why);
        if (summary.waiting > 0)
            return Fail("本用户没有加入口算班级：" + std::to_string(summary.waiting) +
                        " 份作业在等待，用 kousuan-class join 加入班级后再发送");
        return tool::Print("本用户没有加入口算班级，也没有作业在等待发送。\n");
    }
    const kousuan::classroom::Limits limits{
        std::chrono::steady_clock::now() + (background ? kBackgroundDeadline : kSendDeadline), -1};
    const kousuan::classroom::SendReport report =
        kousuan::classroom::sendWaiting(journal::DefaultJournalFile(), *text, limits);
    const bool done = report.trouble == kousuan::classroom::Trouble::None && report.waiting == 0;
    if (background)
        return done ? 0 : 1;
    std::string said = "已发送 " + std::to_string(report.sent) + " 份作业";
    if (report.setAside > 0)
        said += "；" + std::to_string(report.setAside) + " 份被服务器拒绝而放在一边（kousuan-class status 列出它们）";
    if (done)
        return tool::Print(said + "。没有作业还在等待。\n");
    tool::Print(said + "。\n");
    std::string reason = report.reason.empty() ? std::string("发送没有完成") : oneLine(report.reason);
    if (report.waiting > 0)
        reason += "：还有 " + std::to_string(report.waiting) + " 份作业在等待";
    return Fail(reason);
}

struct Command {
    const char* name;
    std::size_t least;
    std::size_t most;
};
constexpr Command kCommands[] = {{"init", 1, 1},   {"create", 2, 2}, {"add", 2, 2}, {"list", 1, 1},
                                 {"rekey", 2, 2},  {"remove", 2, 2}, {"join", 0, 1}, {"leave", 0, 0},
                                 {"status", 0, 0}, {"send", 0, 0}};

int run(const std::vector<std::string>& arguments)
{
    std::vector<std::string> words;
    bool yes = false;
    bool background = false;
    tool::Handlers handlers;
    handlers.word = [&](std::string_view word) {
        words.emplace_back(word);
        return std::string();
    };
    handlers.option = [&](std::string_view option, const std::string&) {
        if (option == "--yes")
            yes = true;
        if (option == "--background")
            background = true;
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
    if (background && command != "send")
        return usage("选项 --background 只用于 send");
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
    if (command == "status")
        return status();
    if (command == "send")
        return send(background);
    return leave();
}

} // namespace

int main(int argc, char** argv)
{
    kousuan::classroom::forgetEnvironment(); // before any thread: no PG* variable reaches a connection
    tool::SetProgramName("kousuan-class");
    return run(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
