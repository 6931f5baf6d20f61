// kousuan-passwd: sets the account name and password that the program's login window accepts.
//
// On a terminal it asks for the account name and twice for the password, without echo. Otherwise it
// reads the account name from the first line of standard input and the password from the second.
// The texts are read as UTF-8 and stored as the program's GBK texts. Exit status: 0 done, 1 failed
// (nothing changed), 2 wrong usage; with --check 0 usable, 1 not set up, 3 unusable.
#include "credential/credential.h"
#include "hidden_prompt.h"
#include "kousuan/version.h"
#include "line_reader.h"
#include "text/gbk.h"
#include "tool/command_line.h"
#include "tool/terminal.h"

#include <array>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace {

using kousuan::passwd::LineReader;

constexpr int kDone = tool::kSuccess;
constexpr int kCheckNotSetUp = 1;
constexpr int kCheckUnusable = 3;

// A UTF-8 character takes at most four bytes: a longer line is certainly too long.
constexpr std::size_t kLongestLine = 4 * kousuan::kMaxCredentialTextLength;

std::string shownPath()
{
    const std::filesystem::path path = kousuan::credentialPath();
    return path.empty() ? std::string("（找不到本用户的主文件夹）") : path.string();
}

std::string helpText()
{
    std::ostringstream text;
    text << "用法：kousuan-passwd [--check | --help | --version] [--]\n"
            "设置口算程序的登陆窗口接受的账户名和密码。\n"
            "\n"
            "在终端中运行时，它询问账户名，再询问两次密码（输入的密码不显示）；否则从标准输入\n"
            "读取两行：第一行是账户名，第二行是密码。账户名和密码都不能为空，不能含有控制字符\n"
            "（例如制表符），也不能含有 GBK 字符集以外的字符：这些在登陆窗口中无法输入。\n"
            "\n"
            "选项：\n"
            "  --check     只检查有没有可用的设置，什么也不改动\n"
            "  --help      显示本说明后退出\n"
            "  --version   显示版本后退出\n"
            "  --          结束选项\n"
            "\n"
            "退出状态：\n"
            "  0  设置已保存；用 --check 时：有可用的设置\n"
            "  1  出错，原来的设置没有改变；用 --check 时：尚未设置\n"
            "  2  用法错误：未知的选项或多余的参数\n"
            "  3  用 --check 时：有设置文件，但它无法使用\n"
            "\n"
            "设置文件："
         << shownPath() << "\n";
    return text.str();
}

using tool::Fail;

int check()
{
    std::string reason;
    switch (kousuan::credentialFileState(&reason)) {
    case kousuan::CredentialCheck::NotSetUp:
        std::cout << "尚未设置账户名和密码：" << shownPath() << "\n";
        return kCheckNotSetUp;
    case kousuan::CredentialCheck::Unusable:
        std::cout << "账户名和密码的设置无法使用：" << kousuan::gbkToUtf8(reason) << "\n";
        return kCheckUnusable;
    case kousuan::CredentialCheck::LibraryMissing:
        // The status of a file that cannot be used, which is all a script needs to know: no login
        // works now. The words say it is the library, so that no one sets a good file again.
        std::cout << "无法检查账户名和密码的设置：" << kousuan::gbkToUtf8(reason) << "。设置文件 " << shownPath()
                  << " 没有被检查，也没有被改动。\n";
        return kCheckUnusable;
    case kousuan::CredentialCheck::Accepted:
    case kousuan::CredentialCheck::Refused:
        break;
    }
    std::cout << "已设置账户名和密码：" << shownPath() << "\n";
    return kDone;
}

// One text read: the GBK bytes, or the exit status after a message.
struct Text {
    std::string gbk;
    std::optional<int> failure;
};

// Turns a line read into the program's text, or names what went wrong with it.
Text programText(LineReader::Status status, std::string& line, bool isAccount)
{
    using kousuan::CredentialTextProblem;
    const char* const what = isAccount ? "账户名" : "密码";
    switch (status) {
    case LineReader::Status::Line:
        break;
    case LineReader::Status::End:
        return {{}, Fail("输入已结束，没有读到" + std::string(what) + "：需要两行输入，第一行是账户名，第二行是密码。"
                                                                  "原来的设置没有改变。")};
    case LineReader::Status::TooLong:
        return {{}, Fail(kousuan::gbkToUtf8(kousuan::credentialTextMessage(
                        isAccount ? CredentialTextProblem::AccountTooLong : CredentialTextProblem::PasswordTooLong)))};
    case LineReader::Status::Interrupted:
        return {{}, Fail("输入被中断，原来的设置没有改变。")};
    case LineReader::Status::Failed:
        return {{}, Fail("无法读取输入，原来的设置没有改变。")};
    }
    std::optional<std::string> gbk = kousuan::utf8ToGbk(line);
    kousuan::passwd::wipe(line);
    if (!gbk)
        return {{}, Fail(std::string(what) + "不是有效的 UTF-8 文本。")};
    return {std::move(*gbk), std::nullopt};
}

// The problem of the account name alone, told before the password is asked for: beside a password
// that passes, only the account name's problem can show.
std::optional<int> accountFailure(const std::string& accountGbk)
{
    const kousuan::CredentialTextProblem problem = kousuan::checkCredentialTexts(accountGbk, "-");
    if (problem == kousuan::CredentialTextProblem::None)
        return std::nullopt;
    return Fail(kousuan::gbkToUtf8(kousuan::credentialTextMessage(problem)));
}

// Asks on the terminal: the account name with echo, then twice the password without. The exit
// status when that gives no login.
std::optional<int> askOnTerminal(LineReader& reader, Text& account, Text& password)
{
    std::string line;
    std::cerr << "设置口算程序登陆时使用的账户名和密码。\n账户名：" << std::flush;
    LineReader::Status status;
    while ((status = reader.next(line)) == LineReader::Status::Interrupted) {
    }
    account = programText(status, line, true);
    if (account.failure)
        return account.failure;
    if (const std::optional<int> failure = accountFailure(account.gbk))
        return failure;
    password = programText(kousuan::passwd::askHidden(reader, STDIN_FILENO, "密码（输入时不显示）：", line), line, false);
    if (password.failure)
        return password.failure;
    Text again = programText(kousuan::passwd::askHidden(reader, STDIN_FILENO, "再次输入密码：", line), line, false);
    if (again.failure)
        return again.failure;
    const bool same = again.gbk == password.gbk;
    kousuan::passwd::wipe(again.gbk);
    if (!same)
        return Fail("两次输入的密码不一样，原来的设置没有改变。");
    return std::nullopt;
}

// Reads the account name from the first line and the password from the second.
std::optional<int> readTwoLines(LineReader& reader, Text& account, Text& password)
{
    std::string line;
    account = programText(reader.next(line), line, true);
    if (account.failure)
        return account.failure;
    password = programText(reader.next(line), line, false);
    return password.failure;
}

int setCredential()
{
    LineReader reader(STDIN_FILENO, kLongestLine);
    Text account;
    Text password;
    const std::optional<int> failure = ::isatty(STDIN_FILENO) ? askOnTerminal(reader, account, password)
                                                              : readTwoLines(reader, account, password);
    if (failure)
        return *failure;
    std::string error;
    const bool stored = kousuan::storeCredential(account.gbk, password.gbk, &error);
    kousuan::passwd::wipe(password.gbk);
    if (!stored)
        return Fail(kousuan::gbkToUtf8(error));
    std::cout << "已保存账户名和密码的设置：" << shownPath() << "\n";
    return kDone;
}

int run(const std::vector<std::string>& arguments)
{
    static constexpr std::array<tool::Option, 1> kOptions{{{"--check"}}};
    bool checkOnly = false;
    tool::Handlers handlers;
    handlers.word = [](std::string_view word) { return "多余的参数：" + std::string(word); };
    handlers.option = [&](std::string_view, const std::string&) {
        checkOnly = true;
        return std::string();
    };
    handlers.describe = tool::PlainMisuse;
    const tool::Reading reading = tool::ReadCommandLine(arguments, kOptions, handlers);
    switch (reading.end) {
    case tool::Reading::End::Help:
        return tool::Print(helpText());
    case tool::Reading::End::Version:
        return tool::Print(std::string("kousuan-passwd ") + kousuan::kVersion + "\n");
    case tool::Reading::End::Mistake:
        tool::Complain(reading.error + "（运行 kousuan-passwd --help 查看用法）");
        return tool::kUsage;
    case tool::Reading::End::Read:
        break;
    }
    return checkOnly ? check() : setCredential();
}

} // namespace

int main(int argc, char** argv)
{
    tool::SetProgramName("kousuan-passwd");
    return run(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
