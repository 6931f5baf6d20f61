#include "class/sending.h"

#include "class/server.h"
#include "journal/outbox.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace kousuan::classroom {
namespace {

constexpr int kBatch = 100;              // sheets per transaction
constexpr std::size_t kTypedLimit = 200; // code points of a typed text the server keeps
constexpr auto kPassTime = std::chrono::seconds(20);
constexpr auto kFirstPause = std::chrono::seconds(1);
constexpr auto kLongestPause = std::chrono::minutes(5);

constexpr const char* kAddSheet = "SELECT kousuan.add_sheet($1::uuid, $2, $3, $4::timestamptz, $5::timestamptz, $6, $7, "
                                  "$8::jsonb)";

// ---- The rows as the server's add_sheet takes them ----

// Appends the code point to out as UTF-8.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The code points of text, each invalid byte of UTF-8 (and the longest start of a sequence that
// cannot be completed) read as U+FFFD, as a browser reads it; NUL, which no text of PostgreSQL can
// hold, is U+FFFD too. A sheet with a stray byte in a typed answer is sent with the mark in its
// place instead of being refused for ever.
std::u32string codePoints(std::string_view text)
{
    std::u32string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t c = 0;
        unsigned char low = 0x80, high = 0xBF; // the allowed range of the second byte
        if (byte < 0x80) {
            out += byte == 0 ? U'\uFFFD' : char32_t(byte);
            ++i;
            continue;
        }
        if (byte >= 0xC2 && byte <= 0xDF) {
            length = 2, c = byte & 0x1F;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            length = 3, c = byte & 0x0F;
            low = byte == 0xE0 ? 0xA0 : 0x80; // no overlong form
            high = byte == 0xED ? 0x9F : 0xBF; // no surrogate
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            length = 4, c = byte & 0x07;
            low = byte == 0xF0 ? 0x90 : 0x80;
            high = byte == 0xF4 ? 0x8F : 0xBF; // nothing past U+10FFFF
        } else {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        std::size_t taken = 1;
        for (; taken < length && i + taken < text.size(); ++taken) {
            const auto next = static_cast<unsigned char>(text[i + taken]);
            if (next < (taken == 1 ? low : 0x80) || next > (taken == 1 ? high : 0xBF))
                break;
            c = c << 6 | (next & 0x3F);
        }
        out += taken == length ? c : U'\uFFFD';
        i += taken;
    }
    return out;
}

// A JSON string of text, valid UTF-8, at most limit code points; *cut when it was longer.
std::string jsonString(std::string_view text, std::size_t limit = std::u32string::npos, bool* cut = nullptr)
{
    std::u32string points = codePoints(text);
    if (points.size() > limit) {
        points.resize(limit);
        *cut = true;
    }
    std::string out = "\"";
    for (const char32_t c : points) {
        if (c == U'"' || c == U'\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            static constexpr char digits[] = "0123456789abcdef";
            out += "\\u00";
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            appendUtf8(out, c);
        }
    }
    return out + "\"";
}

// The sheet's rows: the columns of kousuan.sheet_rows after ordinal.
std::string rowsJson(const journal::SheetRecord& sheet)
{
    std::string out = "[";
    for (const journal::RowRecord& row : sheet.rows) {
        bool cut = false;
        const std::string first = jsonString(row.typedFirst, kTypedLimit, &cut);
        const std::string second = jsonString(row.typedSecond, kTypedLimit, &cut);
        if (out.size() > 1)
            out += ',';
        out += "{\"row_number\":" + std::to_string(row.row);
        out += ",\"question\":" + jsonString(row.question);
        out += ",\"kind\":" + jsonString(journal::KindName(row.operation));
        out += ",\"form\":" + jsonString(engine::FormName(row.form));
        out += ",\"answer_first\":" + std::to_string(row.answer[0]);
        out += ",\"answer_second\":" + std::to_string(row.answer[1]);
        out += ",\"typed_first\":" + first;
        out += ",\"typed_second\":" + second;
        out += std::string(",\"typed_cut\":") + (cut ? "true" : "false");
        out += std::string(",\"second_shown\":") + (row.secondShown ? "true" : "false");
        out += std::string(",\"verdict\":") + (row.right ? "\"right\"" : "\"wrong\"");
        out += '}';
    }
    return out + "]";
}

std::vector<Value> addSheetValues(const journal::SheetRecord& sheet)
{
    return {sheet.runId,
            std::to_string(sheet.sheet),
            std::string(journal::StoredLevelName(sheet.level)),
            sheet.shownAt,
            sheet.gradedAt,
            std::to_string(sheet.right),
            std::to_string(sheet.wrong),
            rowsJson(sheet)};
}

// ---- What went wrong ----

bool readable(int fd)
{
    if (fd < 0)
        return false;
    pollfd one{fd, POLLIN, 0};
    return ::poll(&one, 1, 0) > 0 && (one.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// The server refused the sheet for what it holds: data exceptions and broken constraints.
bool refusedForContent(const Result& result)
{
    return result.stop == Stop::None && result.sqlstate.size() == 5
        && (result.sqlstate.rfind("22", 0) == 0 || result.sqlstate.rfind("23", 0) == 0);
}

// The server's or the connection's words, without the connection's own "could not connect" before a
// connection that was never made (the reasons here say that in their own way), and the SQLSTATE.
std::string withState(const Result& result)
{
    static constexpr std::string_view kConnection = "无法连接服务器：";
    const std::string_view words = result.error;
    std::string said(words.substr(words.rfind(kConnection, 0) == 0 ? kConnection.size() : 0));
    return result.sqlstate.empty() ? said : said + "（SQLSTATE " + result.sqlstate + "）";
}

// Why a connection or a statement failed, as a pass's end.
SendReport troubleOf(const Result& result)
{
    SendReport report;
    if (result.stop == Stop::Deadline) {
        report.trouble = Trouble::TimedOut;
        report.reason = "班级服务器没有在时限内回答";
    } else if (result.stop == Stop::Woken) {
        report.trouble = Trouble::Woken;
        report.reason = "发送中途停止了（程序正在结束）";
    } else if (result.sqlstate.empty()) {
        report.trouble = Trouble::Unreachable;
        report.reason = "连不上班级服务器：" + withState(result);
    } else if (result.sqlstate == "28P01" || result.sqlstate == "28000") {
        report.trouble = Trouble::KeyRefused;
        report.reason = "班级服务器不接受这个孩子的加入文字（孩子可能已被老师移除；老师给了新的加入文字时，用 "
                        "kousuan-class join 重新加入）：" +
                        withState(result);
    } else if (result.sqlstate == "53300") {
        report.trouble = Trouble::TooManyClients;
        report.reason = "班级服务器的连接已满：" + withState(result);
    } else {
        report.trouble = Trouble::ServerTrouble;
        report.reason = "班级服务器出错：" + withState(result);
    }
    return report;
}

// ---- One pass ----

class Pass {
public:
    Pass(const std::filesystem::path& journal, const ConnectionText& text, const Limits& limits)
        : m_outbox(journal), m_text(text), m_limits(limits)
    {
        const int fd = limits.wakeFd;
        m_outbox.SetGiveUp([fd] { return readable(fd); });
    }

    SendReport run()
    {
        std::vector<journal::OutgoingSheet> batch;
        if (!kept(m_outbox.Open()) || !kept(m_outbox.Waiting(kBatch, batch)))
            return finish();
        if (batch.empty()) {
            m_report.waiting = 0;
            return m_report;
        }
        Result failure;
        m_connection = DeadlineConnection::open(m_text, m_limits, &failure);
        if (!m_connection)
            return fail(failure);
        const Result version = m_connection->run("SELECT kousuan.schema_version()", {}, m_limits);
        if (!version.ok)
            return fail(version);
        const int theirs = version.rows.empty() || !version.rows[0][0] ? 0 : std::atoi(version.rows[0][0]->c_str());
        if (theirs > knownSchemaVersion()) {
            m_report.trouble = Trouble::TooOld;
            m_report.reason = "班级服务器的结构是第 " + std::to_string(theirs) + " 版，比本程序认识的第 " +
                              std::to_string(knownSchemaVersion()) + " 版新：请更新口算程序";
            return finish();
        }
        while (!batch.empty()) {
            if (std::chrono::steady_clock::now() >= m_limits.deadline) {
                Result late;
                late.stop = Stop::Deadline;
                return fail(late);
            }
            if (!send(batch))
                return finish();
            batch.clear();
            if (!kept(m_outbox.Waiting(kBatch, batch)))
                return finish();
        }
        m_report.waiting = 0;
        return m_report;
    }

private:
    // One batch in one transaction, then marked sent in the journal, and the sheets the server
    // refused for their content set aside.
    bool send(const std::vector<journal::OutgoingSheet>& batch)
    {
        std::vector<std::string> refused(batch.size()); // the server's words for each sheet it refused
        // A sheet alone is its statement's own transaction: two round trips fewer for the sheet
        // that is sent as it is graded.
        if (batch.size() == 1 ? !add(batch[0], refused[0]) : !sendTogether(batch, refused))
            return false;
        std::vector<std::int64_t> sent;
        for (std::size_t i = 0; i < batch.size(); ++i)
            if (refused[i].empty())
                sent.push_back(batch[i].id);
        if (!sent.empty() && !kept(m_outbox.MarkSent(sent)))
            return false;
        m_report.sent += static_cast<int>(sent.size());
        for (std::size_t i = 0; i < batch.size(); ++i) {
            if (refused[i].empty())
                continue;
            if (!kept(m_outbox.SetAside(batch[i].id, refused[i])))
                return false;
            ++m_report.setAside;
        }
        return true;
    }

    // Optimistic: every sheet of the batch in a row, as nearly always none is refused; when one is
    // refused for its content, the transaction is rolled back and the batch sent again with a
    // savepoint before each sheet, so that a refused one costs only itself. (A savepoint for every
    // sheet every time would double the round trips to the server of a whole district, and a
    // transaction of more than 64 subtransactions slows every other session's snapshots.)
    bool sendTogether(const std::vector<journal::OutgoingSheet>& batch, std::vector<std::string>& refused)
    {
        for (bool careful = false;; careful = true) {
            std::fill(refused.begin(), refused.end(), std::string());
            if (!statement("BEGIN"))
                return false;
            bool again = false;
            for (std::size_t i = 0; i < batch.size() && !again; ++i) {
                if (careful && !statement("SAVEPOINT sheet"))
                    return false;
                if (!add(batch[i], refused[i]))
                    return false;
                if (refused[i].empty())
                    continue;
                if (!careful)
                    again = true;
                else if (!statement("ROLLBACK TO SAVEPOINT sheet"))
                    return false;
            }
            if (!again)
                return statement("COMMIT");
            if (!statement("ROLLBACK"))
                return false;
        }
    }

    // Adds the sheet, or finds it there; *refusal: the server's words when it refused the sheet for
    // its content. False, with the pass's trouble, when it failed otherwise.
    bool add(const journal::OutgoingSheet& sheet, std::string& refusal)
    {
        const Result added = m_connection->run(kAddSheet, addSheetValues(sheet.sheet), m_limits);
        if (added.ok)
            return true;
        if (!refusedForContent(added)) {
            troubleFrom(added);
            return false;
        }
        refusal = withState(added);
        return true;
    }

    bool statement(const char* sql)
    {
        const Result result = m_connection->run(sql, {}, m_limits);
        if (!result.ok)
            troubleFrom(result);
        return result.ok;
    }

    // False, with the pass's trouble, when the outbox failed.
    bool kept(const journal::Failure& failure)
    {
        if (!failure)
            return true;
        if (readable(m_limits.wakeFd)) {
            m_report.trouble = Trouble::Woken;
            m_report.reason = "发送中途停止了（程序正在结束）";
        } else {
            m_report.trouble = Trouble::Journal;
            m_report.reason = "练习记录中等着交的练习读写不了：" + failure.message;
        }
        return false;
    }

    void troubleFrom(const Result& result)
    {
        const SendReport trouble = troubleOf(result);
        m_report.trouble = trouble.trouble;
        m_report.reason = trouble.reason;
    }

    SendReport fail(const Result& result)
    {
        troubleFrom(result);
        return finish();
    }

    // The pass ends early: how many still wait, when the journal says.
    SendReport finish()
    {
        m_connection.reset();
        journal::OutboxSummary summary;
        m_report.waiting = m_report.trouble != Trouble::Journal && m_report.trouble != Trouble::Woken
                                   && !m_outbox.Summary(summary)
                               ? summary.waiting
                               : -1;
        return m_report;
    }

    journal::Outbox m_outbox;
    const ConnectionText& m_text;
    const Limits& m_limits;
    std::unique_ptr<DeadlineConnection> m_connection;
    SendReport m_report;
};

} // namespace

SendReport sendWaiting(const std::filesystem::path& journal, const ConnectionText& text, const Limits& limits)
{
    return Pass(journal, text, limits).run();
}

// ---- The sender's thread ----

struct Sender::State {
    JournalFile journal;
    JoinText join;
    Complaint complain;

    std::mutex mutex;
    std::condition_variable changed;
    std::thread thread;
    int stopFd = -1;      // an eventfd, written once by stop(): every wait of a pass ends at once
    bool stopping = false;
    bool pending = false; // woken since the last pass began
    bool mayWait = false; // the last pass left sheets waiting, or could not tell
    std::optional<std::chrono::steady_clock::time_point> retryAt;
    int failures = 0;     // passes failed in a row
    std::set<Trouble> said;
    std::mt19937 random{std::random_device{}()};

    void run();
    std::string passEnded(const SendReport& report); // the line to say, if any
};

namespace {

void toStandardError(const std::string& line)
{
    std::fprintf(stderr, "%s\n", line.c_str());
}

} // namespace

Sender::Sender(JournalFile journal, JoinText join, Complaint complain) : m_state(std::make_unique<State>())
{
    m_state->journal = std::move(journal);
    m_state->join = std::move(join);
    m_state->complain = complain ? std::move(complain) : toStandardError;
}

Sender::~Sender()
{
    stop();
}

void Sender::wake()
{
    State& state = *m_state;
    const std::lock_guard lock(state.mutex);
    if (state.stopping)
        return;
    state.pending = true;
    if (!state.thread.joinable()) {
        state.stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        state.thread = std::thread([&state] { state.run(); });
    }
    state.changed.notify_one();
}

bool Sender::stop()
{
    State& state = *m_state;
    {
        const std::lock_guard lock(state.mutex);
        state.stopping = true;
        if (state.stopFd >= 0) {
            const std::uint64_t one = 1;
            if (::write(state.stopFd, &one, sizeof one) < 0) {
                // Only a counter at its limit refuses a write, and that one is readable already.
            }
        }
        state.changed.notify_one();
    }
    if (state.thread.joinable())
        state.thread.join();
    if (state.stopFd >= 0) {
        ::close(state.stopFd);
        state.stopFd = -1;
    }
    return state.pending || state.mayWait;
}

void Sender::State::run()
{
    std::unique_lock lock(mutex);
    for (;;) {
        const auto due = [this] { return stopping || pending || (retryAt && std::chrono::steady_clock::now() >= *retryAt); };
        if (retryAt)
            changed.wait_until(lock, *retryAt, due);
        else
            changed.wait(lock, due);
        if (stopping)
            return;
        pending = false;
        retryAt.reset();
        lock.unlock();

        std::string why;
        const std::optional<ConnectionText> text = join(&why);
        SendReport report;
        if (text) {
            report = sendWaiting(journal(), *text, Limits{std::chrono::steady_clock::now() + kPassTime, stopFd});
        } else if (why.empty()) {
            report.trouble = Trouble::NotJoined;
            report.waiting = 0; // what waits is not this sender's to send
        } else {
            report.trouble = Trouble::JoinText;
            report.reason = "加入班级的文字读不了：" + why;
            report.waiting = -1;
        }

        lock.lock();
        // Said outside the lock: a wake from the window never waits for standard error.
        if (const std::string line = passEnded(report); !line.empty()) {
            lock.unlock();
            complain(line);
            lock.lock();
        }
    }
}

// After a failure the next pass comes after a pause that doubles from a second to five minutes, each
// drawn within a quarter of it either way, so that a class refused at once does not come back at once.
// A new sheet does not wait for the pause. A server newer than this program is not tried again until
// then: the program does not get newer while it runs.
std::string Sender::State::passEnded(const SendReport& report)
{
    mayWait = report.waiting != 0 || (report.trouble != Trouble::None && report.trouble != Trouble::NotJoined);
    switch (report.trouble) {
    case Trouble::None:
    case Trouble::NotJoined:
        failures = 0;
        return {};
    case Trouble::Woken:
        return {};
    default:
        break;
    }
    std::string line;
    if (said.insert(report.trouble).second)
        line = "kousuan: 练习没有交到班级服务器：" + report.reason + "（程序会再试）";
    if (report.trouble == Trouble::TooOld)
        return line;
    ++failures;
    auto pause = std::chrono::duration<double>(kFirstPause) * std::pow(2.0, std::min(failures - 1, 20));
    pause = std::min(pause, std::chrono::duration<double>(kLongestPause));
    pause *= std::uniform_real_distribution<double>(0.75, 1.25)(random);
    retryAt = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(pause);
    return line;
}

} // namespace kousuan::classroom
