// Which account names and passwords can be the credential: texts the login box can take as typed.
#include "credential/credential_file.h"
#include "text/gbk.h"

#include <QString>

#include <algorithm>

namespace kousuan {
namespace credential_file {

TextProblem textProblem(std::string_view gbk)
{
    if (gbk.empty())
        return TextProblem::Empty;
    // Bytes that are no GBK text would not come back from the file as the same bytes.
    const QString text = fromGbk(gbk);
    if (holdsNonGbk(gbk) || toGbk(text) != gbk)
        return TextProblem::NotGbk;
    // In GBK every byte below 0x40 stands for itself (trail bytes are 0x40 to 0xFE, without 0x7F), so
    // a control character shows as such a byte.
    const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
    if (std::any_of(gbk.begin(), gbk.end(), control))
        return TextProblem::ControlCharacter;
    // Every character GBK holds is a single UTF-16 unit.
    if (static_cast<std::size_t>(text.size()) > kMaxCredentialTextLength)
        return TextProblem::TooLong;
    return TextProblem::None;
}

} // namespace credential_file

CredentialTextProblem checkCredentialTexts(std::string_view accountGbk, std::string_view passwordGbk)
{
    using credential_file::TextProblem;
    using P = CredentialTextProblem;
    switch (credential_file::textProblem(accountGbk)) {
    case TextProblem::Empty: return P::EmptyAccount;
    case TextProblem::NotGbk: return P::AccountNotGbk;
    case TextProblem::ControlCharacter: return P::AccountControlCharacter;
    case TextProblem::TooLong: return P::AccountTooLong;
    case TextProblem::None: break;
    }
    switch (credential_file::textProblem(passwordGbk)) {
    case TextProblem::Empty: return P::EmptyPassword;
    case TextProblem::NotGbk: return P::PasswordNotGbk;
    case TextProblem::ControlCharacter: return P::PasswordControlCharacter;
    case TextProblem::TooLong: return P::PasswordTooLong;
    case TextProblem::None: break;
    }
    return P::None;
}

std::string credentialTextMessage(CredentialTextProblem problem)
{
    using P = CredentialTextProblem;
    const auto notGbk = [](const QString& what) {
        return what + QStringLiteral("中有程序无法保存的字符（GBK 字符集以外的字符，例如表情符号）。");
    };
    const auto control = [](const QString& what) {
        return what + QStringLiteral("中有控制字符（例如制表符、换行符或 Esc），在登陆窗口中无法输入。");
    };
    const auto tooLong = [](const QString& what) {
        return what + QStringLiteral("太长：最多 %1 个字符。").arg(kMaxCredentialTextLength);
    };
    const QString account = QStringLiteral("账户名");
    const QString password = QStringLiteral("密码");
    switch (problem) {
    case P::None: return {};
    case P::EmptyAccount: return toGbk(QStringLiteral("账户名不能为空。"));
    case P::EmptyPassword: return toGbk(QStringLiteral("密码不能为空。"));
    case P::AccountNotGbk: return toGbk(notGbk(account));
    case P::PasswordNotGbk: return toGbk(notGbk(password));
    case P::AccountControlCharacter: return toGbk(control(account));
    case P::PasswordControlCharacter: return toGbk(control(password));
    case P::AccountTooLong: return toGbk(tooLong(account));
    case P::PasswordTooLong: return toGbk(tooLong(password));
    }
    return {};
}

} // namespace kousuan
