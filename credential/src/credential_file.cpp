// The settings file's content: its lines, its keys and the form of the stored hash.
#include "credential/credential_file.h"
#include "text/gbk.h"
#include "text/utf8.h"

#include <sodium.h>

#include <algorithm>
#include <charconv>

namespace kousuan::credential_file {
namespace {

// Takes a decimal number without a sign or leading zeros from the front of text.
std::optional<unsigned long long> takeNumber(std::string_view& text)
{
    const std::size_t digits = std::min(text.find_first_not_of("0123456789"), text.size());
    if (digits == 0 || (digits > 1 && text[0] == '0') || digits > 12)
        return std::nullopt;
    unsigned long long value = 0;
    std::from_chars(text.data(), text.data() + digits, value);
    text.remove_prefix(digits);
    return value;
}

bool take(std::string_view& text, std::string_view expected)
{
    if (!text.starts_with(expected))
        return false;
    text.remove_prefix(expected.size());
    return true;
}

// Unpadded base64 of the standard alphabet, as libsodium writes the salt and the hash.
bool takeBase64(std::string_view& text, std::size_t length)
{
    const auto base64 = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    };
    if (text.size() < length || !std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length), base64))
        return false;
    text.remove_prefix(length);
    return true;
}

bool isText(std::string_view content)
{
    if (content.find('\0') != std::string_view::npos)
        return false;
    return isValidUtf8(content);
}

} // namespace

bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::string sodiumProblem()
{
    if (sodiumReady())
        return {};
    const std::string why = sodiumLoadProblem();
    return why.empty() ? std::string("sodium_init 失败") : why;
}

std::optional<HashLimits> hashCost(std::string_view hash)
{
    constexpr std::size_t kSaltDigits = 22; // 16 bytes
    constexpr std::size_t kHashDigits = 43; // 32 bytes
    if (!take(hash, "$argon2id$v=19$m="))
        return std::nullopt;
    const auto memoryKiB = takeNumber(hash);
    if (!memoryKiB || !take(hash, ",t="))
        return std::nullopt;
    const auto operations = takeNumber(hash);
    if (!operations || !take(hash, ",p=1$") || !takeBase64(hash, kSaltDigits) || !take(hash, "$")
        || !takeBase64(hash, kHashDigits) || !hash.empty())
        return std::nullopt;
    return HashLimits{*operations, static_cast<std::size_t>(*memoryKiB * 1024)};
}

ParsedCredential parseCredentialFile(std::string_view content)
{
    ParsedCredential parsed; // Malformed until every check has passed
    if (content.empty() || content.back() != '\n' || !isText(content))
        return parsed; // truncated or binary
    std::optional<std::string_view> account;
    std::optional<std::string_view> hash;
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        const std::string_view line = content.substr(0, end);
        content.remove_prefix(end + 1);
        if (line.empty() || line.starts_with('#'))
            continue;
        if (line.starts_with(kAccountKey) && !account)
            account = line.substr(kAccountKey.size());
        else if (line.starts_with(kHashKey) && !hash)
            hash = line.substr(kHashKey.size());
        else
            return parsed; // an unknown or repeated key
    }
    if (!account || !hash)
        return parsed;
    // Only an account name that could have been stored, and so typed, is read: UTF-8 of a GBK text
    // without control characters.
    const std::optional<std::string> accountGbk = utf8ToGbk(*account);
    if (!accountGbk || textProblem(*accountGbk) != TextProblem::None)
        return parsed;
    const std::optional<HashLimits> cost = hashCost(*hash);
    if (!cost)
        return parsed;
    if (!hashLimitsAccepted(*cost)) {
        parsed.problem = ContentProblem::CostOutOfBounds;
        return parsed;
    }
    std::string hashText(*hash);
    // The last word on the hash is libsodium's: -1 means it cannot read it (0 and 1 only say
    // whether its cost is the one given).
    if (!sodiumReady()
        || crypto_pwhash_str_needs_rehash(hashText.c_str(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                          crypto_pwhash_MEMLIMIT_INTERACTIVE) == -1)
        return parsed;
    parsed.credential = {*accountGbk, std::move(hashText)};
    parsed.problem = ContentProblem::None;
    return parsed;
}

std::string formatCredentialFile(std::string_view accountGbk, std::string_view hash)
{
    std::string content(kHeader);
    content.append(kAccountKey).append(gbkToUtf8(accountGbk)).append("\n");
    content.append(kHashKey).append(hash).append("\n");
    return content;
}

} // namespace kousuan::credential_file

namespace kousuan {

HashLimits interactiveHashLimits()
{
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

HashLimits moderateHashLimits()
{
    return {crypto_pwhash_OPSLIMIT_MODERATE, crypto_pwhash_MEMLIMIT_MODERATE};
}

bool hashLimitsAccepted(HashLimits limits)
{
    const HashLimits low = interactiveHashLimits();
    const HashLimits high = moderateHashLimits();
    return limits.operations >= low.operations && limits.operations <= high.operations
           && limits.memoryBytes >= low.memoryBytes && limits.memoryBytes <= high.memoryBytes;
}

} // namespace kousuan
