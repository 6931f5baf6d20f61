// The login credential: the expected account name and a slow salted hash of the expected password,
// kept in one small file of the user's configuration folder and set with kousuan-passwd.
//
// The file is UTF-8 text, written only by storeCredential (mode 0600, replaced atomically):
//
//     # kousuan login credential, set with kousuan-passwd
//     account=<account name, UTF-8>
//     hash=$argon2id$v=19$m=...,t=...,p=1$<salt>$<hash>
//
// Both keys appear once, every line ends with "\n", lines starting with "#" and empty lines are
// ignored, and the account name is everything after "account=" up to the line end (spaces
// included). The password itself is never stored. A file that any other user may read or write
// (any permission bit for group or others, or another owner) is not used: it could expose the
// hash or let someone else set the login.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace kousuan {

enum class CredentialCheck { Accepted, Refused, NotSetUp, Unusable };

// The settings file: $XDG_CONFIG_HOME/kousuan/credential, else $HOME/.config/kousuan/credential
// (a relative XDG_CONFIG_HOME is ignored). Empty when neither folder can be found.
std::filesystem::path credentialPath();

// Compares the typed account name and password (GBK bytes, byte for byte, case-sensitive, no
// trimming) with the stored credential. NotSetUp: there is no file. Unusable: the file cannot be
// read, is no regular file, is bigger than kMaxCredentialFileSize, is truncated or malformed, holds
// an invalid hash, or other users may read or write it. A typed text holding a character that GBK
// lacks (see holdsNonGbk) never matches.
CredentialCheck checkCredential(std::string_view accountGbk, std::string_view passwordGbk);

// The state of the settings file without comparing anything: NotSetUp, Unusable, or Accepted when
// it holds a usable credential.
CredentialCheck credentialFileState();

// The Chinese message (GBK) that the login window shows for NotSetUp and Unusable; empty for the
// other results.
std::string credentialProblemMessage(CredentialCheck check);

// Cost of the password hash. The program always uses the interactive limits; tests may pass cheaper
// ones, since verification reads the limits from the stored hash.
struct HashLimits {
    unsigned long long operations;
    std::size_t memoryBytes;
};
HashLimits interactiveHashLimits();

// The longest settings file that is read; longer account names cannot be stored.
inline constexpr std::size_t kMaxCredentialFileSize = 1024 * 1024;

// Writes the credential: the account name and an Argon2id hash of the password bytes, through a
// temporary file renamed into place, with mode 0600, creating missing folders with mode 0700.
// Refuses empty texts, texts with characters GBK lacks, and account names holding a line break or
// NUL. On failure returns false and sets *error (UTF-8, for a terminal) when error is not null.
bool storeCredential(std::string_view accountGbk, std::string_view passwordGbk, std::string* error,
                     HashLimits limits = interactiveHashLimits());

} // namespace kousuan
