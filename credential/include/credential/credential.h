// The login credential: the expected account name and a slow salted hash of the expected password,
// kept in one small file of the user's configuration folder and set with kousuan-passwd (or, at the
// first start, by the login window's set-up dialog, through the same checks and storeNewCredential).
//
// The file is UTF-8 text, written only by storeCredential (mode 0600, replaced atomically) and
// storeNewCredential (the same, only where no file is):
//
//     # kousuan login credential, set with kousuan-passwd
//     account=<account name, UTF-8>
//     hash=$argon2id$v=19$m=<KiB>,t=<passes>,p=1$<salt>$<hash>
//
// Both keys appear once, every line ends with "\n", lines starting with "#" and empty lines are
// ignored, and the account name is everything after "account=" up to the line end (spaces
// included). The password itself is never stored. The file is used only when it is a regular file of
// this user that no one else may read or write, in the program's own folder, which must be a real
// folder of this user that no one else may write (files/folders.h); and only when its hash asks for
// a cost within the bounds below, so that a hand-edited file can neither make a login nearly free to
// guess nor freeze the window.
//
// Texts are GBK byte strings, as everywhere in the program; messages handed out are GBK too
// (gbkToUtf8 gives the terminal's form).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace kousuan {

// LibraryMissing: libsodium, which every check needs, cannot be loaded or lacks a function: nothing
// is known of the file then, and nothing is said against it.
enum class CredentialCheck { Accepted, Refused, NotSetUp, Unusable, LibraryMissing };

// The settings file: files::configFolder() / "credential". Empty when no home folder can be found.
std::filesystem::path credentialPath();

// Compares the typed account name and password (byte for byte, case-sensitive, no trimming) with the
// stored credential. NotSetUp: there is no file (or no folder). Unusable: the file or its folder
// breaks one of the rules above, cannot be read, is bigger than kMaxCredentialFileSize, or is
// truncated or malformed. A typed text holding a character that GBK lacks (see holdsNonGbk) never
// matches.
CredentialCheck checkCredential(std::string_view accountGbk, std::string_view passwordGbk);

// The state of the settings file without comparing anything: NotSetUp, Unusable, LibraryMissing
// (a file is there, but libsodium is needed to read it), or Accepted when it holds a usable
// credential. For Unusable and LibraryMissing, *reasonGbk (when not null) says why in Chinese.
CredentialCheck credentialFileState(std::string* reasonGbk = nullptr);

// The Chinese message that the login window shows for NotSetUp, Unusable and LibraryMissing; empty
// for the other results.
std::string credentialProblemMessage(CredentialCheck check);

// What makes two texts unfit to be the credential, checked before anything is written, in this
// order: the account name first, then the password.
enum class CredentialTextProblem {
    None,
    EmptyAccount,
    EmptyPassword,
    AccountNotGbk,            // a character the program's texts cannot hold (see holdsNonGbk)
    PasswordNotGbk,
    AccountControlCharacter,  // NUL, Tab, a line break, ESC, DEL...: never typed into the login box
    PasswordControlCharacter,
    AccountTooLong,           // more than kMaxCredentialTextLength characters
    PasswordTooLong,
};
CredentialTextProblem checkCredentialTexts(std::string_view accountGbk, std::string_view passwordGbk);

// The Chinese message for a problem, naming it; empty for None.
std::string credentialTextMessage(CredentialTextProblem problem);

// The longest account name or password, in characters: far more than anyone types, and an account
// name of that length still fits the file.
inline constexpr std::size_t kMaxCredentialTextLength = 100000;

// The longest settings file that is read.
inline constexpr std::size_t kMaxCredentialFileSize = 1024 * 1024;

// Cost of the password hash. The cheapest accepted is libsodium's interactive cost (2 passes over
// 64 MiB, about 0.1 s), which storeCredential writes by default: the login compares on the window's
// only thread, so the window waits that long at each click of 登陆. The dearest accepted is its
// moderate cost (3 passes over 256 MiB, about 0.5 s). Stored hashes outside these bounds are
// Unusable, and storeCredential refuses to write them.
struct HashLimits {
    unsigned long long operations;
    std::size_t memoryBytes;
};
HashLimits interactiveHashLimits();
HashLimits moderateHashLimits();
bool hashLimitsAccepted(HashLimits limits);

// Writes the credential: the account name and an Argon2id hash of the password bytes, as a whole or
// not at all (a temporary file renamed into place and forced to the disk, the folder too), with mode
// 0600, in the program's own folder, created with mode 0700 when missing. Refuses texts that
// checkCredentialTexts refuses, limits outside the accepted bounds, and an unsafe folder or one
// that would have to be made in another user's folder (files/folders.h). On failure the old file is
// untouched, nothing else is left behind, and *errorGbk (when not null) says why in Chinese, fit
// for a window or, through gbkToUtf8, a terminal.
bool storeCredential(std::string_view accountGbk, std::string_view passwordGbk, std::string* errorGbk,
                     HashLimits limits = interactiveHashLimits());

// Like storeCredential, but only while there is no settings file at all at the moment of writing: the
// new file takes its name in one step that fails when the name is taken (files::createFile). A login
// set meanwhile (by kousuan-passwd, say), or anything else in the file's place, stays as it is and
// nothing is written: AlreadySet. Failed says why in *errorGbk, as storeCredential does.
enum class CredentialStore { Stored, AlreadySet, Failed };
CredentialStore storeNewCredential(std::string_view accountGbk, std::string_view passwordGbk, std::string* errorGbk,
                                   HashLimits limits = interactiveHashLimits());

} // namespace kousuan
