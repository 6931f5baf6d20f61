// Fuzz target for the reader of the login's settings file (credential/credential_file.h), apart
// from the file system.
//
// Every input is read by parseCredentialFile as a whole file, and the verdict must equal what a
// second, deliberately plain reading of the format gives: UTF-8 text without NUL that ends with a
// line break; lines that are empty, comments ("#...") or one of the two keys, each once; an
// account name that the login box could take (no control character, every character in GBK, at most
// kMaxCredentialTextLength of them); a hash of exactly the form crypto_pwhash_str writes, with a
// cost within the accepted bounds, that libsodium can read. What is accepted must come back the same
// through formatCredentialFile. The input is also taken as an account name: whenever
// checkCredentialTexts accepts it, the file storeCredential would write for it must read back as
// the same bytes.
//
// Any disagreement prints what was found and aborts, which libFuzzer keeps as a finding.

#include "credential/credential_file.h"
#include "text/gbk.h"

#include <QString>

#include <sodium.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <string_view>

namespace {

using kousuan::credential_file::ContentProblem;

// A hash as crypto_pwhash_str writes it at the interactive cost.
constexpr std::string_view kHash
    = "$argon2id$v=19$m=65536,t=2,p=1$knaffKXnUNwcLWisCcWk4A$q1ekRm3ibiSqvDLlxUNODe/Cr1a6Kzr4xAEwHEuVowM";

[[noreturn]] void fail(const char* what, std::string_view input)
{
    std::fprintf(stderr, "credential_fuzz: %s (%zu bytes of input)\n", what, input.size());
    std::abort();
}

// Well-formed UTF-8 by the table of the Unicode standard: no overlong forms, no surrogates, nothing
// above U+10FFFF.
bool wellFormedUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
        const unsigned char lead = byte(0);
        std::size_t length = 1;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead < 0x80) {
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char lowest = k == 1 ? low : 0x80;
            const unsigned char highest = k == 1 ? high : 0xBF;
            if (byte(k) < lowest || byte(k) > highest)
                return false;
        }
        i += length;
    }
    return true;
}

// The account name's GBK bytes when the login box could take it; nullopt otherwise.
std::optional<std::string> plainAccount(std::string_view utf8)
{
    if (utf8.empty())
        return std::nullopt;
    for (const char c : utf8)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return std::nullopt;
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    const std::string gbk = kousuan::toGbk(text);
    if (kousuan::holdsNonGbk(gbk) || kousuan::fromGbk(gbk) != text
        || static_cast<std::size_t>(text.size()) > kousuan::kMaxCredentialTextLength)
        return std::nullopt;
    return gbk;
}

enum class Hash { Malformed, OutOfBounds, Usable };

Hash plainHash(const std::string& hash)
{
    static const std::regex form(R"(\$argon2id\$v=19\$m=(0|[1-9][0-9]{0,11}),t=(0|[1-9][0-9]{0,11}),p=1\$)"
                                 R"([A-Za-z0-9+/]{22}\$[A-Za-z0-9+/]{43})");
    std::smatch parts;
    if (!std::regex_match(hash, parts, form))
        return Hash::Malformed;
    const unsigned long long memoryKiB = std::stoull(parts[1]);
    const unsigned long long passes = std::stoull(parts[2]);
    if (memoryKiB < 65536 || memoryKiB > 262144 || passes < 2 || passes > 3)
        return Hash::OutOfBounds;
    return crypto_pwhash_str_needs_rehash(hash.c_str(), 2, 65536 * 1024) == -1 ? Hash::Malformed : Hash::Usable;
}

struct Plain {
    bool accepted = false;
    bool costOutOfBounds = false;
    std::string accountGbk;
    std::string hash;
};

Plain plainReading(std::string_view content)
{
    Plain plain;
    if (content.empty() || content.back() != '\n' || content.find('\0') != std::string_view::npos
        || !wellFormedUtf8(content))
        return plain;
    std::optional<std::string_view> account;
    std::optional<std::string_view> hash;
    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t end = content.find('\n', start);
        const std::string_view line = content.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        if (line.substr(0, 8) == "account=" && !account)
            account = line.substr(8);
        else if (line.substr(0, 5) == "hash=" && !hash)
            hash = line.substr(5);
        else
            return plain;
    }
    if (!account || !hash)
        return plain;
    const std::optional<std::string> gbk = plainAccount(*account);
    if (!gbk)
        return plain;
    plain.hash = std::string(*hash);
    const Hash verdict = plainHash(plain.hash);
    plain.costOutOfBounds = verdict == Hash::OutOfBounds;
    plain.accepted = verdict == Hash::Usable;
    plain.accountGbk = *gbk;
    return plain;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace file = kousuan::credential_file;
    if (sodium_init() < 0)
        fail("libsodium cannot be set up", {});
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const file::ParsedCredential parsed = file::parseCredentialFile(input);
    const Plain plain = plainReading(input);
    if ((parsed.problem == ContentProblem::None) != plain.accepted)
        fail(plain.accepted ? "a file of the format is refused" : "a file outside the format is accepted", input);
    if ((parsed.problem == ContentProblem::CostOutOfBounds) != plain.costOutOfBounds)
        fail("a hash's cost is judged otherwise", input);
    if (plain.accepted) {
        if (parsed.credential.accountGbk != plain.accountGbk || parsed.credential.hash != plain.hash)
            fail("the account name or the hash is read otherwise", input);
        const file::ParsedCredential again
            = file::parseCredentialFile(file::formatCredentialFile(parsed.credential.accountGbk, parsed.credential.hash));
        if (again.problem != ContentProblem::None || again.credential.accountGbk != plain.accountGbk)
            fail("what was read does not come back through formatCredentialFile", input);
    }

    // The input as an account name typed into the set-up.
    if (kousuan::checkCredentialTexts(input, "x") == kousuan::CredentialTextProblem::None) {
        const file::ParsedCredential stored = file::parseCredentialFile(file::formatCredentialFile(input, kHash));
        if (stored.problem != ContentProblem::None || stored.credential.accountGbk != input)
            fail("an account name storeCredential takes does not read back the same", input);
    }
    return 0;
}
