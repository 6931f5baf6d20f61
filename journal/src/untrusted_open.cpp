#include "untrusted_open.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>

namespace journal::db {
namespace {

namespace fs = std::filesystem;

constexpr char kNotAJournal[] = "这个 SQLite 文件不是口算的练习记录，程序不会改动它";

// The columns this version reads; a later version may add more.
constexpr std::array<const char*, 9> kSheetColumns{"id",       "run",      "account",     "level",      "sheet",
                                                   "shown_at", "graded_at", "right_count", "wrong_count"};
constexpr std::array<const char*, 11> kRowColumns{"sheet_id",     "row",         "question",    "kind",
                                                  "form",         "answer_first", "answer_second", "typed_first",
                                                  "typed_second", "second_shown", "verdict"};

// How many times a copy is made again when the journal changed while it was being copied.
constexpr int kCopyAttempts = 5;

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Limits on what one statement, and the schema the file brings, may hold: a few times what this
// version's own statements and schema need, and well below SQLite's defaults. The length of a text is
// left at SQLite's own bound, which is also the writer's: an answer box has no limit of its own.
struct Limit {
    int id;
    int value;
};
constexpr Limit kLimits[] = {
    {SQLITE_LIMIT_SQL_LENGTH, 100000},    {SQLITE_LIMIT_COLUMN, 100},        {SQLITE_LIMIT_EXPR_DEPTH, 20},
    {SQLITE_LIMIT_COMPOUND_SELECT, 3},    {SQLITE_LIMIT_VDBE_OP, 25000},     {SQLITE_LIMIT_FUNCTION_ARG, 8},
    {SQLITE_LIMIT_ATTACHED, 0},           {SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 50},
    {SQLITE_LIMIT_VARIABLE_NUMBER, 10},   {SQLITE_LIMIT_TRIGGER_DEPTH, 1},   {SQLITE_LIMIT_WORKER_THREADS, 0},
};

Failure Configure(sqlite3* database, int option, int value)
{
    int now = -1;
    const int code = sqlite3_db_config(database, option, value, &now);
    if (code == SQLITE_OK && now == value)
        return {};
    Failure failure = FailureOf(database, code == SQLITE_OK ? SQLITE_ERROR : code);
    failure.message = "这个 SQLite 版本不能安全地读取练习记录（" + failure.message + "）";
    return failure;
}

// Every value of the first column of sql, which takes text as ?1 when it is not null.
Failure Column(sqlite3* database, const char* sql, const char* text, std::vector<std::string>& values)
{
    Statement statement;
    if (Failure failure = Prepare(database, sql, statement))
        return failure;
    if (text)
        BindText(statement.get(), 1, text);
    int code;
    while ((code = sqlite3_step(statement.get())) == SQLITE_ROW)
        values.push_back(ColumnText(statement.get(), 0));
    return code == SQLITE_DONE ? Failure{} : FailureOf(database, code);
}

// SQLite's quick check of every schema of the connection, a damaged file named by its first finding.
Failure CheckPages(sqlite3* database)
{
    std::vector<std::string> found;
    if (Failure failure = Column(database, "PRAGMA quick_check(1)", nullptr, found))
        return failure;
    if (found.size() == 1 && found[0] == "ok")
        return {};
    return {Failure::Kind::Damaged,
            "文件已损坏，程序不会改动它（" + (found.empty() ? std::string("quick_check") : found[0]) + "）",
            SQLITE_CORRUPT};
}

// Whether table is an ordinary table (not a virtual one) with every column of columns, none of them
// computed when it is read. schema holds type, name and sql of every entry of sqlite_schema.
template <std::size_t N>
Failure HasTable(sqlite3* database, const std::vector<std::string>& schema, const char* table,
                 const std::array<const char*, N>& columns, bool& has)
{
    has = false;
    bool ordinary = false;
    for (std::size_t i = 0; i + 2 < schema.size(); i += 3) {
        if (Lower(schema[i + 1]) == table)
            ordinary = schema[i] == "table" && !Lower(schema[i + 2]).starts_with("create virtual");
    }
    if (!ordinary)
        return {};
    std::vector<std::string> names;
    if (Failure failure = Column(database, "SELECT lower(name) FROM pragma_table_xinfo(?1) WHERE hidden = 0", table, names))
        return failure;
    has = std::all_of(columns.begin(), columns.end(), [&](const char* column) {
        return std::find(names.begin(), names.end(), column) != names.end();
    });
    return {};
}

// The schema state, and a failure unless the schema is one of a journal this version reads.
Failure CheckTables(sqlite3* database, SchemaState& state)
{
    Failure failure;
    if ((failure = ReadSchemaState(database, state)) || (failure = CheckSchema(state, false)))
        return failure;
    if (state.version < 0)
        return {Failure::Kind::NotOurs, kNotAJournal};
    std::vector<std::string> schema;
    if ((failure = Column(database, "SELECT type FROM sqlite_schema", nullptr, schema)))
        return failure;
    const bool plain = std::none_of(schema.begin(), schema.end(),
                                    [](const std::string& type) { return type == "view" || type == "trigger"; });
    schema.clear();
    if (plain && state.version == 0) // made by the program a moment before it could write its schema
        return {};
    Statement entries;
    if ((failure = Prepare(database, "SELECT type, name, sql FROM sqlite_schema", entries)))
        return failure;
    int code;
    while ((code = sqlite3_step(entries.get())) == SQLITE_ROW) {
        for (int column = 0; column < 3; ++column)
            schema.push_back(ColumnText(entries.get(), column));
    }
    if (code != SQLITE_DONE)
        return FailureOf(database, code);
    bool sheets = false, rows = false;
    if (plain && !(failure = HasTable(database, schema, "graded_sheets", kSheetColumns, sheets)) && sheets &&
        !(failure = HasTable(database, schema, "graded_rows", kRowColumns, rows)) && rows)
        return {};
    if (!failure)
        failure = {Failure::Kind::NotOurs, kNotAJournal};
    return failure;
}

std::string ImmutableUri(const fs::path& file)
{
    std::string uri = "file:";
    for (const char c : file.string()) {
        if (c == '%' || c == '?' || c == '#') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            uri += escaped;
        } else {
            uri += c;
        }
    }
    return uri + "?immutable=1";
}

// Opens one connection for reading, hardens it and checks the file; database stays null after a
// failure.
Failure OpenChecked(const std::string& name, int flags, SchemaState& state, Database& database)
{
    Failure failure = Open(name, flags | SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, database);
    if (failure)
        return failure;
    sqlite3_busy_timeout(database.get(), kReadBusyTimeoutMs);
    // A connection that only reads never copies the -wal file into the journal as it closes, which
    // would change the journal's bytes and take its -wal and -shm files away.
    if ((failure = Harden(database.get())) ||
        (failure = Configure(database.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1)) ||
        (failure = CheckJournal(database.get(), state)))
        database.reset();
    return failure;
}

// What identifies one version of a file: a file that was written or replaced has another.
struct Stamp {
    bool exists = false;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    bool operator==(const Stamp& other) const
    {
        return exists == other.exists && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

Stamp StampOf(const fs::path& file)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return {};
    return {true, info.st_ino, info.st_size, info.st_mtim};
}

// A folder of this process's own in the temporary folder, taken away with everything in it when
// this ends.
class PrivateFolder {
public:
    PrivateFolder()
    {
        std::error_code error;
        std::string pattern = (fs::temp_directory_path(error) / "kousuan-journal-XXXXXX").string();
        if (!error && ::mkdtemp(pattern.data()))
            m_path = pattern;
        else
            m_reason = std::strerror(errno);
    }
    ~PrivateFolder()
    {
        std::error_code ignored;
        if (!m_path.empty())
            fs::remove_all(m_path, ignored);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const fs::path& path() const { return m_path; }
    const std::string& reason() const { return m_reason; }

private:
    fs::path m_path;
    std::string m_reason;
};

Failure CopyInto(const fs::path& from, const fs::path& to)
{
    std::error_code error;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    if (!error)
        return {};
    return {Failure::Kind::Transient, "无法复制文件 " + from.string() + "（" + error.message() + "）"};
}

// Reads file from a copy of it and its -wal file: the copy is made again when the journal changed
// while it was copied, so the two belong together. Once the check has read the whole copy, every file
// SQLite needs is open, and the folder is taken away.
Failure OpenCopy(const fs::path& file, SchemaState& state, Database& database)
{
    const fs::path wal = file.string() + "-wal";
    for (int attempt = 0; attempt < kCopyAttempts; ++attempt) {
        PrivateFolder folder;
        if (folder.path().empty())
            return {Failure::Kind::Transient, "无法建立临时文件夹（" + folder.reason() + "）"};
        const fs::path copy = folder.path() / "journal.sqlite3";
        const Stamp journalBefore = StampOf(file), walBefore = StampOf(wal);
        Failure failure;
        if ((failure = CopyInto(file, copy)) || (walBefore.exists && (failure = CopyInto(wal, copy.string() + "-wal"))))
            return failure;
        if (!(StampOf(file) == journalBefore) || StampOf(wal).inode != walBefore.inode)
            continue; // copied into the journal meanwhile, or made anew
        return OpenChecked(copy.string(), 0, state, database);
    }
    return {Failure::Kind::Transient, "文件在复制时一直在变，请稍后再试"};
}

} // namespace

Failure Harden(sqlite3* database)
{
    for (const Limit& limit : kLimits)
        sqlite3_limit(database, limit.id, limit.value);
    constexpr std::pair<int, int> kSettings[] = {{SQLITE_DBCONFIG_DEFENSIVE, 1},
                                                 {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
                                                 {SQLITE_DBCONFIG_ENABLE_VIEW, 0},
                                                 {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0}};
    for (const auto& [option, value] : kSettings) {
        if (Failure failure = Configure(database, option, value))
            return failure;
    }
    return Execute(database, "PRAGMA cell_size_check = ON; PRAGMA mmap_size = 0");
}

Failure CheckJournal(sqlite3* database, SchemaState& state)
{
    if (Failure failure = CheckPages(database))
        return failure;
    return CheckTables(database, state);
}

Failure OpenUntrusted(const fs::path& file, SchemaState& state, Database& database)
{
    // Reading may have to wait for a program that is writing its sheet; nothing here writes.
    std::error_code unknown; // taken as there: the copy then says what it cannot read
    const bool hasWal = fs::exists(fs::path(file.string() + "-wal"), unknown) || unknown;
    const bool hasShm = fs::exists(fs::path(file.string() + "-shm"), unknown) && !unknown;
    if (!hasWal) {
        // All there is is in the file itself, and no program is writing it: one that starts meanwhile
        // keeps its sheets in a -wal file of its own and puts them into the file as its run ends, not
        // within the moment this takes to read.
        return OpenChecked(ImmutableUri(file), SQLITE_OPEN_URI, state, database);
    }
    if (hasShm) {
        // A program may be writing: its -shm file says which part of the -wal file belongs to the
        // journal, as SQLite uses it. One this user cannot use makes a copy.
        const Failure failure = OpenChecked(file.string(), 0, state, database);
        if (!failure || failure.kind == Failure::Kind::Damaged || failure.kind == Failure::Kind::NotOurs)
            return failure;
    }
    // A -wal file without its -shm file (a program was killed, and the folder cannot be written, or
    // the -shm file cannot be used): opened in place, SQLite would make a -shm file, or read the
    // journal without its -wal file.
    return OpenCopy(file, state, database);
}

} // namespace journal::db
