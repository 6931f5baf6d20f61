// The content of the settings file, apart from the file system: what storeCredential writes and what
// the login reads (the format is described in credential.h). Shared by the files of the credential
// module, its tests and the fuzz target of the reader.
#pragma once

#include "credential/credential.h"

#include <optional>
#include <string>
#include <string_view>

namespace kousuan::credential_file {

inline constexpr std::string_view kHeader = "# kousuan login credential, set with kousuan-passwd\n";
inline constexpr std::string_view kAccountKey = "account=";
inline constexpr std::string_view kHashKey = "hash=";

struct StoredCredential {
    std::string accountGbk;
    std::string hash; // as libsodium writes it: "$argon2id$v=19$m=..."
};

enum class ContentProblem {
    None,
    Malformed,     // not the format: truncated, binary, an unknown or repeated key, a bad account or hash
    CostOutOfBounds, // a well-formed hash asking for less or more than hashLimitsAccepted allows
};

struct ParsedCredential {
    ContentProblem problem = ContentProblem::Malformed;
    StoredCredential credential; // meaningful only without a problem
};

// Reads a whole file's content. The account name comes back as the GBK bytes it was stored from.
ParsedCredential parseCredentialFile(std::string_view content);

// The file's content for an account name that checkCredentialTexts accepts and a hash from
// crypto_pwhash_str.
std::string formatCredentialFile(std::string_view accountGbk, std::string_view hash);

// The cost a hash asks for, when it has exactly the form crypto_pwhash_str gives (Argon2id, version
// 19, one lane, a 16-byte salt and a 32-byte hash in unpadded base64); nullopt otherwise.
std::optional<HashLimits> hashCost(std::string_view hash);

// libsodium, set up once; false when it cannot be.
bool sodiumReady();

// Why libsodium cannot be used, in words fit to follow "加密库 libsodium 无法使用：" (the dynamic
// loader's, or the function the library lacks); empty while it can.
std::string sodiumProblem();
std::string sodiumLoadProblem(); // the loading part of it, from the forwarders

// What checkCredentialTexts finds in one text, the account name or the password.
enum class TextProblem { None, Empty, NotGbk, ControlCharacter, TooLong };
TextProblem textProblem(std::string_view gbk);

} // namespace kousuan::credential_file
