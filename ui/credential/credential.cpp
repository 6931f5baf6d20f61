/*
 * Keeps the login's account name and password hash in one file, and checks typed logins against
 * it. checkCredential reads the file afresh on every call that gets past the libsodium check:
 * readCredentialFile checks the open file and loads its bytes, parseCredential and validHash
 * accept or reject the content, and only then are account and password compared. storeCredential
 * goes the other way, refusing what the reader could not take back, and replaces the file only
 * once the new one is complete. Account names are GBK in memory and UTF-8 in the file, so both
 * directions convert them.
 */
#include "credential/credential.h"

#include "text/gbk.h"

#include <QString>
#include <QStringDecoder>

#include <sodium.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kousuan {
namespace {

constexpr std::string_view kAccountKey = "account=";
constexpr std::string_view kHashKey = "hash=";
constexpr std::string_view kHeader = "# kousuan login credential, set with kousuan-passwd\n";

struct StoredCredential {
    std::string accountGbk;
    std::string hash;
};

// The credential is filled in only when state is Accepted. Here that value speaks of the file
// alone; no login has been compared yet.
struct FileResult {
    CredentialCheck state; // NotSetUp, Unusable, or Accepted for a usable file
    StoredCredential credential;
};

// The static runs sodium_init once and keeps its result, so a failure lasts until the process
// ends. sodium_init returns 1 when the library was already initialised, hence the test for >= 0.
bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Takes prefix and the decimal number after it off the front of text, so that calls can follow
// each other: "v=19$m=65536" with "v=" gives 19 and leaves "$m=65536". A different prefix, no
// digits or a number too large for the type gives nullopt.
std::optional<unsigned long long> parseNumber(std::string_view& text, std::string_view prefix)
{
    if (!text.starts_with(prefix))
        return std::nullopt;
    text.remove_prefix(prefix.size());
    unsigned long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end == text.data())
        return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

// An Argon2id hash string that libsodium accepts, with a cost no higher than its "sensitive"
// limits: a hand-edited file must not make a login allocate gigabytes or run for minutes.
bool validHash(const std::string& hash)
{
    // crypto_pwhash_STRBYTES counts the closing NUL, so a valid string is shorter than that.
    if (hash.size() >= crypto_pwhash_STRBYTES || !hash.starts_with(crypto_pwhash_argon2id_STRPREFIX))
        return false;
    std::string_view rest = std::string_view(hash).substr(std::strlen(crypto_pwhash_argon2id_STRPREFIX));
    // The order of these calls is the order of the fields in the hash string, since each one
    // continues where the last stopped. The '$' required afterwards makes sure that the lane count
    // ends there.
    const auto version = parseNumber(rest, "v=");
    const auto memoryKiB = parseNumber(rest, "$m=");
    const auto operations = parseNumber(rest, ",t=");
    const auto lanes = parseNumber(rest, ",p=");
    if (!version || !memoryKiB || !operations || !lanes || !rest.starts_with('$'))
        return false;
    // The string gives its memory in KiB while libsodium's limit is in bytes, hence the division
    // by 1024. This comes before any hashing, because crypto_pwhash_str_verify takes the cost from
    // the stored string.
    if (*memoryKiB > crypto_pwhash_MEMLIMIT_SENSITIVE / 1024 || *operations > crypto_pwhash_OPSLIMIT_SENSITIVE)
        return false;
    // -1 means libsodium cannot read the string; 0 or 1 only say whether its cost is the one given.
    return crypto_pwhash_str_needs_rehash(hash.c_str(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != -1;
}

std::optional<StoredCredential> parseCredential(std::string_view content)
{
    // The final line break is also what keeps the loop below simple: every search for '\n'
    // succeeds, so end + 1 never passes the end of content. A NUL would cut the hash short where
    // it is handed on as a C string.
    if (content.empty() || content.back() != '\n' || content.find('\0') != std::string_view::npos)
        return std::nullopt; // truncated or binary
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    // The decoder works only when its result is converted to a QString, so this variable is needed
    // although its text is not used: hasError would otherwise have nothing to report.
    const QString text = utf8(QByteArrayView(content.data(), static_cast<qsizetype>(content.size())));
    if (utf8.hasError())
        return std::nullopt;

    // Both are views into the caller's buffer, copied into StoredCredential further down. An
    // optional tells a missing key from an empty value, and a key that is already set makes its
    // second line fall through to the rejection.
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
            return std::nullopt; // an unknown or repeated key
    }
    if (!account || !hash || account->empty())
        return std::nullopt;

    StoredCredential stored;
    stored.accountGbk = toGbk(QString::fromUtf8(account->data(), static_cast<qsizetype>(account->size())));
    stored.hash = std::string(*hash);
    // An account name GBK cannot hold could never be typed into the login window.
    if (holdsNonGbk(stored.accountGbk) || !validHash(stored.hash))
        return std::nullopt;
    return stored;
}

FileResult readCredentialFile()
{
    const std::filesystem::path path = credentialPath();
    if (path.empty())
        return {CredentialCheck::Unusable, {}};
    // O_NONBLOCK: a FIFO in the file's place must not make the login window wait forever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    // Only a file that does not exist counts as not set up. Other failures, such as a denied
    // permission, are Unusable, so the user gets a different message.
    if (fd < 0)
        return {errno == ENOENT ? CredentialCheck::NotSetUp : CredentialCheck::Unusable, {}};

    struct stat info {};
    std::string content;
    // The checks use the open descriptor, not the path, so they hold for the very file that is
    // read even if the path is replaced meanwhile. Mode 0644 fails, as 0644 & 077 is 044; 0600
    // gives 0.
    bool usable = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077) == 0
                  && info.st_uid == ::geteuid();
    if (usable) {
        char buffer[16384];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            // The limit is applied to the bytes actually read, so a file that grows during reading
            // is still stopped. One of exactly kMaxCredentialFileSize bytes passes. The test for
            // got < 0 must come first, or the cast would turn -1 into a huge size.
            if (got < 0 || content.size() + static_cast<std::size_t>(got) > kMaxCredentialFileSize) {
                usable = false;
                break;
            }
            if (got == 0)
                break;
            content.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    if (!usable)
        return {CredentialCheck::Unusable, {}};
    std::optional<StoredCredential> stored = parseCredential(content);
    if (!stored)
        return {CredentialCheck::Unusable, {}};
    return {CredentialCheck::Accepted, std::move(*stored)};
}

void setError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

// Reads errno, so it has to be called before anything else can change it.
std::string systemError(const std::string& what, const std::filesystem::path& path)
{
    return what + " " + path.string() + ": " + std::strerror(errno);
}

// Creates the missing folders of dir, each with mode 0700.
bool makeFolders(const std::filesystem::path& dir, std::string* error)
{
    std::filesystem::path partial;
    // Goes down from the root: for /home/u/.config it tries /, /home, /home/u and then the whole
    // path. Folders that exist answer EEXIST and keep their mode.
    for (const std::filesystem::path& part : dir) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            setError(error, systemError("无法创建文件夹 (cannot create the folder)", partial));
            return false;
        }
    }
    struct stat info {};
    // EEXIST is also the answer when a plain file has the name, so the end result is checked. stat
    // follows links, so a link to a folder is accepted.
    if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        setError(error, "不是文件夹 (not a folder): " + dir.string());
        return false;
    }
    return true;
}

// write may take only part of the data, so the rest is offered again until nothing is left. A
// result of 0 counts as a failure, which keeps the loop from running forever.
bool writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

std::filesystem::path credentialPath()
{
    std::filesystem::path base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            // The user database stands in when HOME is missing or relative. It is asked for the
            // effective user, the same one that readCredentialFile requires as the file's owner.
            // pw_dir points into storage that a later call may overwrite, so it is copied into
            // base at once.
            const passwd* entry = ::getpwuid(::geteuid());
            home = entry ? entry->pw_dir : nullptr;
        }
        if (!home || home[0] != '/')
            return {};
        base = std::filesystem::path(home) / ".config";
    }
    return base / "kousuan" / "credential";
}

CredentialCheck credentialFileState()
{
    return readCredentialFile().state;
}

CredentialCheck checkCredential(std::string_view accountGbk, std::string_view passwordGbk)
{
    // The order decides the answer: a library or file problem is reported before the typed texts
    // are looked at, so even a wrong login shows that the settings need attention.
    if (!sodiumReady())
        return CredentialCheck::Unusable;
    const FileResult file = readCredentialFile();
    if (file.state != CredentialCheck::Accepted)
        return file.state;
    if (holdsNonGbk(accountGbk) || holdsNonGbk(passwordGbk))
        return CredentialCheck::Refused;
    const bool accountMatches = accountGbk == file.credential.accountGbk;
    // The password is checked whatever the account, so a refusal takes as long either way.
    const bool passwordMatches
        = crypto_pwhash_str_verify(file.credential.hash.c_str(), passwordGbk.data(), passwordGbk.size()) == 0;
    return accountMatches && passwordMatches ? CredentialCheck::Accepted : CredentialCheck::Refused;
}

std::string credentialProblemMessage(CredentialCheck check)
{
    switch (check) {
    case CredentialCheck::NotSetUp:
        return toGbk(QStringLiteral("尚未设置账户名和密码。请在终端中运行命令 kousuan-passwd 设置账户名和密码。"));
    case CredentialCheck::Unusable:
        return toGbk(QStringLiteral("账户名和密码的设置无法使用（设置文件无法读取、已损坏，或其他用户可以读写它）。"
                                    "请在终端中运行命令 kousuan-passwd 重新设置。"));
    case CredentialCheck::Accepted:
    case CredentialCheck::Refused:
        break;
    }
    return {};
}

HashLimits interactiveHashLimits()
{
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

// Everything that can be checked without the disk comes first, hashing included, so a refused text
// leaves folders and the existing file untouched.
bool storeCredential(std::string_view accountGbk, std::string_view passwordGbk, std::string* error, HashLimits limits)
{
    if (accountGbk.empty() || passwordGbk.empty()) {
        setError(error, "账户名和密码都不能为空 (the account name and the password must not be empty)");
        return false;
    }
    if (holdsNonGbk(accountGbk) || holdsNonGbk(passwordGbk)) {
        setError(error, "账户名或密码含有 GBK 无法表示的字符 (a character that GBK cannot hold)");
        return false;
    }
    // A line break would split the account line and could add a key of its own. The length 3 is
    // given because the list contains a NUL, at which a plain literal would end.
    if (accountGbk.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos) {
        setError(error, "账户名不能含有换行符或 NUL (the account name holds a line break or NUL)");
        return false;
    }
    // The file keeps the account name as UTF-8; it must come back as the very same GBK bytes.
    const QByteArray accountUtf8 = fromGbk(accountGbk).toUtf8();
    if (toGbk(QString::fromUtf8(accountUtf8)) != accountGbk) {
        setError(error, "账户名不是有效的 GBK 文本 (the account name is no valid GBK text)");
        return false;
    }
    if (!sodiumReady()) {
        setError(error, "libsodium 无法初始化 (libsodium cannot be initialised)");
        return false;
    }
    char hash[crypto_pwhash_STRBYTES];
    // The string written to hash contains a fresh random salt and the cost, so storing the same
    // password twice gives different strings, and verifying needs no further settings.
    if (crypto_pwhash_str(hash, passwordGbk.data(), passwordGbk.size(), limits.operations, limits.memoryBytes) != 0) {
        setError(error, "无法计算密码的散列值：内存不足 (out of memory while hashing the password)");
        return false;
    }
    std::string content(kHeader);
    content.append(kAccountKey).append(accountUtf8.constData(), static_cast<std::size_t>(accountUtf8.size()));
    content.append("\n").append(kHashKey).append(hash).append("\n");
    sodium_memzero(hash, sizeof hash);
    // The limit is the one readCredentialFile applies; a longer file would be written and then
    // rejected at every login.
    if (content.size() > kMaxCredentialFileSize) {
        setError(error, "账户名太长 (the account name is too long)");
        return false;
    }

    const std::filesystem::path path = credentialPath();
    if (path.empty()) {
        setError(error, "找不到设置文件夹：HOME 和 XDG_CONFIG_HOME 都没有设置 (neither HOME nor XDG_CONFIG_HOME is set)");
        return false;
    }
    if (!makeFolders(path.parent_path(), error))
        return false;
    // The temporary file sits in the target's own folder, because rename cannot move a file to
    // another file system. mkstemp replaces the X's inside temp, so temp then holds the real name.
    std::string temp = (path.parent_path() / ".credential.XXXXXX").string();
    const int fd = ::mkstemp(temp.data()); // mode 0600
    if (fd < 0) {
        setError(error, systemError("无法写入 (cannot write)", path.parent_path()));
        return false;
    }
    // The data reaches the disk before the rename, so that a crash should not leave the final name
    // on an incomplete file. fchmod sets the exact mode that the reader's permission check
    // accepts.
    const bool written = ::fchmod(fd, 0600) == 0 && writeAll(fd, content) && ::fsync(fd) == 0;
    // close may overwrite errno, so the value from the failed write is kept. The message then
    // shows that one, or close's own when only close failed.
    const int writeErrno = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        errno = written ? errno : writeErrno;
        setError(error, systemError("无法写入 (cannot write)", temp));
        ::unlink(temp.c_str());
        return false;
    }
    // rename swaps the file in one step: a reader finds either the old credential or the new one,
    // and if it fails the old one remains.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        setError(error, systemError("无法保存 (cannot save)", path));
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

} // namespace kousuan
