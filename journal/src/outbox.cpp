#include "journal/outbox.h"

#include "database.h"
#include "journal/clock.h"
#include "journal/writer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace journal {
namespace {

// How long a call waits for a file that another connection holds, the window's writer above all,
// which holds it for a few milliseconds; between its short sleeps the sender may end the wait.
constexpr auto kBusyWait = std::chrono::milliseconds(200);
constexpr auto kBusySleep = std::chrono::milliseconds(2);

constexpr char kSelectWaiting[] =
    "SELECT o.sheet_id, o.run_id, s.run, s.account, s.level, s.sheet, s.shown_at, s.graded_at, s.right_count,"
    " s.wrong_count FROM class_outbox o JOIN graded_sheets s ON s.id = o.sheet_id WHERE o.state = 'waiting'"
    " ORDER BY o.sheet_id LIMIT ?1";
constexpr char kSelectRows[] =
    "SELECT row, question, kind, form, answer_first, answer_second, typed_first, typed_second, second_shown, verdict"
    " FROM graded_rows WHERE sheet_id = ?1 ORDER BY row";
constexpr char kMarkSent[] =
    "UPDATE class_outbox SET state = 'sent', changed_at = ?2 WHERE sheet_id = ?1 AND state <> 'sent'";
constexpr char kSetAside[] = "UPDATE class_outbox SET state = 'aside', reason = ?2, changed_at = ?1 WHERE sheet_id = ?3";
constexpr char kCounts[] =
    "SELECT coalesce(sum(o.state = 'sent'), 0), coalesce(sum(o.state = 'waiting'), 0)"
    " FROM class_outbox o JOIN graded_sheets s ON s.id = o.sheet_id";
constexpr char kSelectAside[] =
    "SELECT o.sheet_id, s.graded_at, s.level, s.sheet, o.reason FROM class_outbox o"
    " JOIN graded_sheets s ON s.id = o.sheet_id WHERE o.state = 'aside' ORDER BY o.sheet_id";

std::string Unknown(const std::string& what, std::string_view value)
{
    return what + "“" + std::string(value) + "”是这个版本不认识的";
}

std::string RowUnknown(int row, const char* what, std::string_view value)
{
    return Unknown("第 " + std::to_string(row) + " 题的" + what, value);
}

// The rows of sheet s read into sheet; why they cannot be sent, when this build does not know what
// they hold, in reason.
Failure ReadRows(sqlite3* database, sqlite3_stmt* s, SheetRecord& sheet, std::string& reason)
{
    int code;
    std::size_t count = 0;
    while ((code = sqlite3_step(s)) == SQLITE_ROW) {
        if (!reason.empty())
            continue;
        const int number = sqlite3_column_int(s, 0);
        if (count >= sheet.rows.size() || number != static_cast<int>(count) + 1) {
            reason = "这张练习的题目不是第 1 到第 20 题";
            continue;
        }
        RowRecord& row = sheet.rows[count++];
        row.row = number;
        row.question = db::ColumnText(s, 1);
        const StoredKind kind = StoredKind::Read(db::ColumnText(s, 2));
        const StoredForm form = StoredForm::Read(db::ColumnText(s, 3));
        const std::string verdict = db::ColumnText(s, 9);
        if (!kind.known())
            reason = RowUnknown(number, "题型", kind.text());
        else if (!form.known())
            reason = RowUnknown(number, "答案形式", form.text());
        else if (verdict != "right" && verdict != "wrong")
            reason = RowUnknown(number, "判定", verdict);
        else {
            row.operation = *kind.known();
            row.form = *form.known();
        }
        row.answer = {sqlite3_column_int(s, 4), sqlite3_column_int(s, 5)};
        row.typedFirst = db::ColumnText(s, 6);
        row.typedSecond = db::ColumnText(s, 7);
        row.secondShown = sqlite3_column_int(s, 8) != 0;
        row.right = verdict == "right";
    }
    sqlite3_reset(s);
    if (code != SQLITE_DONE)
        return db::FailureOf(database, code);
    if (reason.empty() && count != sheet.rows.size())
        reason = "这张练习只有 " + std::to_string(count) + " 道题，不是 20 道";
    return {};
}

bool ReadRandom(int fd, unsigned char* bytes, std::size_t size)
{
    for (std::size_t got = 0; got < size;) {
        const ssize_t n = ::read(fd, bytes + got, size - got);
        if (n > 0)
            got += static_cast<std::size_t>(n);
        else if (n == 0 || errno != EINTR)
            return false;
    }
    return true;
}

bool RandomBytes(unsigned char* bytes, std::size_t size)
{
    for (std::size_t got = 0; got < size;) {
        const ssize_t n = ::getrandom(bytes + got, size - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == ENOSYS) { // a kernel older than the call
            const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0)
                return false;
            const bool read = ReadRandom(fd, bytes + got, size - got);
            ::close(fd);
            return read;
        } else if (n == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

} // namespace

struct Outbox::Connection {
    db::Database database;
    const std::function<bool()>* giveUp = nullptr;
    std::chrono::steady_clock::time_point busySince;
    int version = 0; // the journal's version when this connection last looked
    db::Statement selectWaiting, selectRows, markSent, setAside, counts, selectAside;

    // SQLite's busy handler: short sleeps up to kBusyWait in all, unless the sender gives up first.
    static int Busy(void* self, int count)
    {
        auto& connection = *static_cast<Connection*>(self);
        const auto now = std::chrono::steady_clock::now();
        if (count == 0)
            connection.busySince = now;
        const auto waited = now - connection.busySince;
        if (waited >= kBusyWait || (*connection.giveUp && (*connection.giveUp)()))
            return 0;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kBusySleep, kBusyWait - waited));
        return 1;
    }

    // Inside a transaction: the journal's schema looked at again when its version is not the one this
    // connection knows (the writer adds the outbox at the first sheet for a class), and the outbox's
    // statements prepared once it is there. hasOutbox is false while there is none.
    Failure Check(bool& hasOutbox)
    {
        sqlite3* handle = database.get();
        db::SchemaState state;
        Failure failure;
        if ((failure = db::ReadSchemaState(handle, state)) || (failure = db::CheckSchema(state, true)))
            return failure;
        if (state.version != version && !(state.version == 0 && state.empty) &&
            (failure = db::CheckOwnSchema(handle)))
            return failure;
        version = state.version;
        hasOutbox = version >= db::kOutboxVersion;
        if (!hasOutbox || selectWaiting)
            return {};
        const std::pair<const char*, db::Statement*> statements[] = {
            {kSelectWaiting, &selectWaiting}, {kSelectRows, &selectRows}, {kMarkSent, &markSent},
            {kSetAside, &setAside},           {kCounts, &counts},         {kSelectAside, &selectAside}};
        for (const auto& [sql, statement] : statements) {
            if ((failure = db::Prepare(handle, sql, *statement)))
                return failure;
        }
        return {};
    }

    // One transaction around work, which runs only when the journal has an outbox: a read, or for
    // write one that takes the file's write lock at once.
    template <typename Work>
    Failure Transaction(bool write, Work work)
    {
        sqlite3* handle = database.get();
        Failure failure = db::Execute(handle, write ? "BEGIN IMMEDIATE" : "BEGIN");
        if (failure)
            return failure;
        bool hasOutbox = false;
        if (!(failure = Check(hasOutbox)) && !(hasOutbox && (failure = work())) &&
            !(failure = db::Execute(handle, "COMMIT")))
            return {};
        sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
        return failure;
    }

    Failure Step(sqlite3_stmt* statement)
    {
        const int code = sqlite3_step(statement);
        sqlite3_reset(statement);
        return code == SQLITE_DONE ? Failure{} : db::FailureOf(database.get(), code);
    }

    // The waiting sheets; those this build cannot read back whole go to setAside with the reason.
    Failure ReadWaiting(int limit, std::vector<OutgoingSheet>& sheets,
                        std::vector<std::pair<std::int64_t, std::string>>& unreadable)
    {
        sqlite3* handle = database.get();
        sqlite3_stmt* s = selectWaiting.get();
        sqlite3_bind_int(s, 1, limit);
        int code;
        while ((code = sqlite3_step(s)) == SQLITE_ROW) {
            OutgoingSheet outgoing;
            outgoing.id = sqlite3_column_int64(s, 0);
            SheetRecord& sheet = outgoing.sheet;
            sheet.runId = db::ColumnText(s, 1);
            sheet.forClass = true;
            sheet.run = db::ColumnText(s, 2);
            sheet.account = db::ColumnText(s, 3);
            const StoredLevel level = StoredLevel::Read(db::ColumnText(s, 4));
            sheet.sheet = sqlite3_column_int(s, 5);
            sheet.shownAt = db::ColumnText(s, 6);
            sheet.gradedAt = db::ColumnText(s, 7);
            sheet.right = sqlite3_column_int(s, 8);
            sheet.wrong = sqlite3_column_int(s, 9);
            std::string reason;
            if (level.known())
                sheet.level = *level.known();
            else
                reason = Unknown("难度", level.text());
            sqlite3_bind_int64(selectRows.get(), 1, outgoing.id);
            if (Failure failure = ReadRows(handle, selectRows.get(), sheet, reason)) {
                sqlite3_reset(s);
                return failure;
            }
            if (reason.empty())
                sheets.push_back(std::move(outgoing));
            else
                unreadable.emplace_back(outgoing.id, std::move(reason));
        }
        sqlite3_reset(s);
        return code == SQLITE_DONE ? Failure{} : db::FailureOf(handle, code);
    }

    // Opens the journal first if need be, then makes the call on its connection; nothing when there
    // is no journal yet. A failure that says the file is not to be used drops the connection: the next
    // call opens it again, and checks it again.
    template <typename Call>
    static Failure Using(Outbox& outbox, Call call)
    {
        if (Failure failure = outbox.Open())
            return failure;
        if (!outbox.m_connection)
            return {};
        Failure failure = call(*outbox.m_connection);
        if (failure.refusal())
            outbox.m_connection.reset();
        return failure;
    }

    Failure SetAside(std::int64_t id, const std::string& reason, const std::string& now)
    {
        sqlite3_stmt* s = setAside.get();
        db::BindText(s, 1, now);
        db::BindText(s, 2, reason);
        sqlite3_bind_int64(s, 3, id);
        return Step(s);
    }
};

Outbox::Outbox(std::filesystem::path journal)
{
    std::error_code ignored; // as the writer names it
    m_file = journal.empty() ? journal : std::filesystem::absolute(journal, ignored);
}

Outbox::~Outbox() = default;

void Outbox::SetGiveUp(std::function<bool()> giveUp)
{
    m_giveUp = std::move(giveUp);
}

Failure Outbox::Open()
{
    if (m_connection)
        return {};
    if (m_file.empty())
        return {}; // no home folder: no journal either
    // What the writer would not write is not written here either: the same place, the same schemas,
    // a file that holds together. A journal that is not there yet holds nothing that waits.
    if (Failure failure = JournalPlaceProblem(m_file))
        return failure;
    struct stat info {};
    if (::lstat(m_file.c_str(), &info) != 0 && errno == ENOENT)
        return {};
    auto connection = std::make_unique<Connection>();
    connection->giveUp = &m_giveUp;
    Failure failure = db::Open(m_file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, connection->database);
    if (failure)
        return failure;
    sqlite3* handle = connection->database.get();
    sqlite3_busy_handler(handle, &Connection::Busy, connection.get());
    db::SchemaState state;
    if (!(failure = db::ReadSchemaState(handle, state)) && !(failure = db::CheckSchema(state, true)) &&
        !(state.version == 0 && state.empty) && !(failure = db::CheckOwnSchema(handle)))
        failure = db::QuickCheck(handle);
    // As the writer's: in WAL mode a commit survives a kill. And no checkpoint after a commit here:
    // one that empties the -wal file would make the window's next commit start a new one, which waits
    // for the disk; the writer copies the -wal file into the journal when it opens and closes it.
    if (!failure)
        failure = db::Execute(handle, "PRAGMA synchronous = NORMAL; PRAGMA wal_autocheckpoint = 0");
    if (failure) {
        // A file that is refused keeps its -wal file as it is, as the writer leaves it.
        if (failure.refusal())
            sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        return failure;
    }
    connection->version = state.version;
    m_connection = std::move(connection);
    return {};
}

Failure Outbox::Waiting(int limit, std::vector<OutgoingSheet>& sheets)
{
    sheets.clear();
    return Connection::Using(*this, [&](Connection& connection) {
        // A sheet set aside here is never read again, so this ends.
        for (;;) {
            std::vector<std::pair<std::int64_t, std::string>> unreadable;
            Failure failure = connection.Transaction(false, [&] {
                sheets.clear();
                return connection.ReadWaiting(limit, sheets, unreadable);
            });
            if (failure || unreadable.empty())
                return failure;
            const std::string now = IsoLocalTime(std::chrono::system_clock::now());
            failure = connection.Transaction(true, [&] {
                for (const auto& [id, reason] : unreadable) {
                    if (Failure aside = connection.SetAside(id, reason, now))
                        return aside;
                }
                return Failure{};
            });
            if (failure)
                return failure;
        }
    });
}

Failure Outbox::MarkSent(const std::vector<std::int64_t>& ids)
{
    if (ids.empty())
        return {};
    return Connection::Using(*this, [&](Connection& connection) {
        const std::string now = IsoLocalTime(std::chrono::system_clock::now());
        return connection.Transaction(true, [&] {
            sqlite3_stmt* s = connection.markSent.get();
            for (const std::int64_t id : ids) {
                sqlite3_bind_int64(s, 1, id);
                db::BindText(s, 2, now);
                if (Failure failure = connection.Step(s))
                    return failure;
            }
            return Failure{};
        });
    });
}

Failure Outbox::SetAside(std::int64_t id, const std::string& reason)
{
    return Connection::Using(*this, [&](Connection& connection) {
        const std::string now = IsoLocalTime(std::chrono::system_clock::now());
        return connection.Transaction(true, [&] { return connection.SetAside(id, reason, now); });
    });
}

Failure Outbox::Summary(OutboxSummary& summary)
{
    summary = {};
    return Connection::Using(*this, [&](Connection& connection) {
        return connection.Transaction(false, [&] {
            sqlite3* handle = connection.database.get();
            sqlite3_stmt* c = connection.counts.get();
            int code = sqlite3_step(c);
            if (code == SQLITE_ROW) {
                summary.sent = sqlite3_column_int64(c, 0);
                summary.waiting = sqlite3_column_int64(c, 1);
            }
            sqlite3_reset(c);
            if (code != SQLITE_ROW)
                return db::FailureOf(handle, code);
            sqlite3_stmt* a = connection.selectAside.get();
            while ((code = sqlite3_step(a)) == SQLITE_ROW) {
                summary.setAside.push_back({sqlite3_column_int64(a, 0), db::ColumnText(a, 1),
                                            StoredLevel::Read(db::ColumnText(a, 2)), sqlite3_column_int(a, 3),
                                            db::ColumnText(a, 4)});
            }
            sqlite3_reset(a);
            return code == SQLITE_DONE ? Failure{} : db::FailureOf(handle, code);
        });
    });
}

std::string NewRunId()
{
    unsigned char bytes[16];
    if (!RandomBytes(bytes, sizeof bytes))
        return {};
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40); // version 4: random
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // the variant of RFC 4122
    constexpr char kDigits[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            id += '-';
        id += kDigits[bytes[i] >> 4];
        id += kDigits[bytes[i] & 0x0F];
    }
    return id;
}

} // namespace journal
