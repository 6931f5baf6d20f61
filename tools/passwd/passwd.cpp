// kousuan-passwd: sets the account name and password that the program's login window accepts.
//
// On a terminal it asks for the account name and twice for the password, without echo. Otherwise it
// reads the account name from the first line of standard input and the password from the second.
// The texts are read as UTF-8 and stored as the program's GBK texts.
#include "credential/credential.h"
#include "text/gbk.h"

#include <QString>
#include <QStringDecoder>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

void printHelp(std::ostream& out)
{
    out << "用法 (usage): kousuan-passwd [--check | --help]\n"
                 "\n"
                 "设置口算程序登陆时的账户名和密码 (sets the account name and password of the login).\n"
                 "在终端中运行时，它询问账户名，并询问两次密码（不回显）；\n"
                 "否则从标准输入读取两行：第一行是账户名，第二行是密码。\n"
                 "On a terminal it asks for the account name and twice for the password (not echoed);\n"
                 "otherwise it reads two lines from standard input: the account name, then the password.\n"
                 "\n"
                 "  --check  只检查是否已有可用的设置 (only check whether a usable credential is set):\n"
                 "           exit status 0 yes, 1 not set up, 2 unusable\n"
                 "  --help   显示本说明 (show this help)\n"
                 "\n"
                 "设置文件 (settings file): "
              << kousuan::credentialPath().string() << "\n";
}

int fail(const std::string& message)
{
    std::cerr << "kousuan-passwd: " << message << "\n";
    return kFailed;
}

// One line of standard input without its line ending ("\n" or "\r\n"); nullopt at the end of input.
std::optional<std::string> readLine()
{
    std::string line;
    if (!std::getline(std::cin, line)) {
        if (line.empty())
            return std::nullopt;
        std::cin.clear(); // a last line without "\n"
    }
    if (line.ends_with('\r'))
        line.pop_back();
    return line;
}

termios savedTerminal {};
volatile std::sig_atomic_t echoOff = 0;

void restoreEchoAndExit(int signal)
{
    if (echoOff)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

std::optional<std::string> askHidden(const char* prompt)
{
    // The echo goes off before the prompt shows, so nothing typed after the prompt can be echoed.
    termios quiet {};
    const bool canHide = ::tcgetattr(STDIN_FILENO, &savedTerminal) == 0;
    if (canHide) {
        quiet = savedTerminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        echoOff = 1;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::cerr << prompt << std::flush;
    std::optional<std::string> line = readLine();
    if (canHide) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
        echoOff = 0;
    }
    return line;
}

// The GBK bytes of a UTF-8 text, or nullopt with a message when it is no UTF-8 or GBK lacks a character.
std::optional<std::string> toProgramText(const std::string& utf8, const char* what, std::string& message)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
    if (decoder.hasError()) {
        message = std::string(what) + "不是有效的 UTF-8 文本 (is no valid UTF-8 text)";
        return std::nullopt;
    }
    std::string gbk = kousuan::toGbk(text);
    if (kousuan::holdsNonGbk(gbk)) {
        message = std::string(what) + "含有 GBK 无法表示的字符，程序中无法输入 (holds a character that GBK cannot hold)";
        return std::nullopt;
    }
    return gbk;
}

int check()
{
    switch (kousuan::credentialFileState()) {
    case kousuan::CredentialCheck::NotSetUp:
        std::cout << "尚未设置账户名和密码 (no credential is set): " << kousuan::credentialPath().string() << "\n";
        return 1;
    case kousuan::CredentialCheck::Unusable:
        std::cout << "设置文件无法使用 (the credential cannot be used): " << kousuan::credentialPath().string() << "\n";
        return 2;
    default:
        std::cout << "已设置 (a credential is set): " << kousuan::credentialPath().string() << "\n";
        return 0;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2) {
        printHelp(std::cerr);
        return kUsage;
    }
    if (argc == 2) {
        if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
            printHelp(std::cout);
            return 0;
        }
        if (std::strcmp(argv[1], "--check") == 0)
            return check();
        std::cerr << "kousuan-passwd: 未知的选项 (unknown option) " << argv[1] << "\n";
        printHelp(std::cerr);
        return kUsage;
    }

    std::optional<std::string> account;
    std::optional<std::string> password;
    if (::isatty(STDIN_FILENO)) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            std::signal(signal, restoreEchoAndExit);
        std::cerr << "设置口算程序登陆时的账户名和密码 (set the login of kousuan).\n";
        std::cerr << "账户名 (account name): " << std::flush;
        account = readLine();
        if (account && !account->empty()) {
            password = askHidden("密码 (password): ");
            if (password && !password->empty()) {
                const std::optional<std::string> again = askHidden("再次输入密码 (password again): ");
                if (!again)
                    return fail("输入已结束 (the input ended)");
                if (*again != *password)
                    return fail("两次输入的密码不一致，没有修改设置 (the passwords differ; nothing was changed)");
            }
        }
    } else {
        account = readLine();
        password = readLine();
    }
    const char* const twoLines = "需要两行输入：账户名和密码 (expected two lines: the account name and the password)";
    if (!account)
        return fail(twoLines);
    if (account->empty())
        return fail("账户名不能为空 (the account name must not be empty)");
    if (!password)
        return fail(twoLines);
    if (password->empty())
        return fail("密码不能为空 (the password must not be empty)");

    std::string message;
    const std::optional<std::string> accountGbk = toProgramText(*account, "账户名", message);
    if (!accountGbk)
        return fail(message);
    const std::optional<std::string> passwordGbk = toProgramText(*password, "密码", message);
    if (!passwordGbk)
        return fail(message);
    std::string error;
    if (!kousuan::storeCredential(*accountGbk, *passwordGbk, &error))
        return fail(error);
    std::cout << "已保存账户名和密码的设置 (credential stored in): " << kousuan::credentialPath().string() << "\n";
    return 0;
}
