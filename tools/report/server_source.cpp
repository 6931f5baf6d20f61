#include "report/server_source.h"

#include "class/connection.h"
#include "class/server.h"
#include "journal/clock.h"
#include "text/utf8.h"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <limits>

namespace report {
namespace {

using kousuan::classroom::Connection;
using kousuan::classroom::KeyKind;
using Row = std::vector<std::optional<std::string>>;

// Every sheet the login may read with its rows, the rows of a sheet together and in order. The row
// rules of the server decide what that is: a teacher's class, or the child's own sheets. The
// moments come as microseconds since 1970, whatever the server's time zone.
constexpr char kClassSheets[] =
    "SELECT c.child_id::text, c.name, s.run_id::text, s.ordinal, s.level,"
    " (extract(epoch FROM s.shown_at) * 1000000)::bigint, (extract(epoch FROM s.graded_at) * 1000000)::bigint,"
    " s.right_count, s.wrong_count, r.row_number, r.question, r.kind, r.form, r.answer_first, r.answer_second,"
    " r.typed_first, r.typed_second, r.second_shown, r.verdict"
    " FROM kousuan.sheets s"
    " JOIN kousuan.children c ON c.class_id = s.class_id AND c.child_id = s.child_id"
    " JOIN kousuan.sheet_rows r ON r.class_id = s.class_id AND r.child_id = s.child_id AND r.run_id = s.run_id"
    "  AND r.ordinal = s.ordinal"
    " ORDER BY s.graded_at, c.name, s.run_id, s.ordinal, r.row_number";
constexpr std::size_t kColumns = 19;

enum Column : std::size_t {
    ChildId, ChildName, Run, Ordinal, Level, ShownAt, GradedAt, Right, Wrong, RowNumber, Question, Kind, Form,
    AnswerFirst, AnswerSecond, TypedFirst, TypedSecond, SecondShown, Verdict
};
constexpr const char* kColumnNames[kColumns] = {
    "child_id", "name", "run_id", "ordinal", "level", "shown_at", "graded_at", "right_count", "wrong_count",
    "row_number", "question", "kind", "form", "answer_first", "answer_second", "typed_first", "typed_second",
    "second_shown", "verdict"};

// The moments a sheet may have: from 2000 to 2200, as the server's table allows.
constexpr std::int64_t kEarliestMicros = 946684800LL * 1000000;
constexpr std::int64_t kLatestMicros = 7258118400LL * 1000000;

// One row of the query, each value read by its column's type; the first bad value ends the reading.
class Reader {
public:
    Reader(const Row& row, std::size_t number) : m_row(row), m_number(number) {}

    const std::string* Text(Column column, std::size_t longest)
    {
        const std::optional<std::string>& value = m_row[column];
        if (!value)
            return Bad(column, "没有值");
        if (!kousuan::isValidUtf8(*value))
            return Bad(column, "不是有效的 UTF-8 文字");
        if (value->size() > longest * 4)
            return Bad(column, "太长");
        return &*value;
    }

    std::optional<std::int64_t> Integer(Column column, std::int64_t least, std::int64_t most)
    {
        const std::string* text = Text(column, 20);
        if (!text)
            return std::nullopt;
        std::int64_t value = 0;
        const char* end = text->data() + text->size();
        const auto [stop, failed] = std::from_chars(text->data(), end, value);
        if (failed != std::errc() || stop != end || text->empty())
            return BadValue(column, "不是整数");
        if (value < least || value > most)
            return BadValue(column, "超出范围");
        return value;
    }

    std::optional<bool> Boolean(Column column, const char* yes, const char* no)
    {
        const std::string* text = Text(column, 8);
        if (!text)
            return std::nullopt;
        if (*text != yes && *text != no) {
            Bad(column, "不是 " + std::string(yes) + " 或 " + no);
            return std::nullopt;
        }
        return *text == yes;
    }

    bool failed() const { return !m_error.empty(); }
    const std::string& error() const { return m_error; }

private:
    const std::string* Bad(Column column, const std::string& why)
    {
        if (m_error.empty())
            m_error = "第 " + std::to_string(m_number) + " 行的 " + kColumnNames[column] + why;
        return nullptr;
    }
    std::optional<std::int64_t> BadValue(Column column, const std::string& why)
    {
        Bad(column, why);
        return std::nullopt;
    }

    const Row& m_row;
    std::size_t m_number;
    std::string m_error;
};

std::string LocalTime(std::int64_t micros)
{
    return journal::IsoLocalTime(std::chrono::system_clock::time_point(std::chrono::microseconds(micros)));
}

bool IsUuid(const std::string& text)
{
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// The sheet part of a row, the first of its sheet.
std::optional<LoadedSheet> SheetOf(Reader& read, std::string& child, std::string* why)
{
    const std::string* id = read.Text(ChildId, 36);
    const std::string* name = read.Text(ChildName, 64);
    const std::string* run = read.Text(Run, 36);
    const auto ordinal = read.Integer(Ordinal, 1, 1000000);
    const std::string* level = read.Text(Level, 16);
    const auto shown = read.Integer(ShownAt, kEarliestMicros, kLatestMicros);
    const auto graded = read.Integer(GradedAt, kEarliestMicros, kLatestMicros);
    const auto right = read.Integer(Right, 0, 20);
    const auto wrong = read.Integer(Wrong, 0, 20);
    if (read.failed()) {
        *why = read.error();
        return std::nullopt;
    }
    if (!IsUuid(*id) || !IsUuid(*run) || name->empty()) {
        *why = "孩子或练习的标识不对";
        return std::nullopt;
    }
    if (*right + *wrong != 20 || *graded < *shown) {
        *why = "一张练习的对错数或时间不对";
        return std::nullopt;
    }
    child = *id;
    LoadedSheet sheet;
    journal::StoredSheet& stored = sheet.stored;
    stored.run = *run;
    stored.account = *name;
    stored.level = journal::StoredLevel::Read(*level);
    stored.sheet = static_cast<int>(*ordinal);
    stored.shownAt = LocalTime(*shown);
    stored.gradedAt = LocalTime(*graded);
    stored.right = static_cast<int>(*right);
    stored.wrong = static_cast<int>(*wrong);
    stored.gradedMs = *graded / 1000;
    stored.seconds = static_cast<double>(*graded - *shown) / 1e6;
    return sheet;
}

std::optional<journal::StoredRow> RowOf(Reader& read)
{
    constexpr std::int64_t least = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t most = std::numeric_limits<std::int32_t>::max();
    journal::StoredRow row;
    const auto number = read.Integer(RowNumber, 1, 20);
    const std::string* question = read.Text(Question, 64);
    const std::string* kind = read.Text(Kind, 32);
    const std::string* form = read.Text(Form, 32);
    const auto first = read.Integer(AnswerFirst, least, most);
    const auto second = read.Integer(AnswerSecond, least, most);
    const std::string* typedFirst = read.Text(TypedFirst, 200);
    const std::string* typedSecond = read.Text(TypedSecond, 200);
    const auto shown = read.Boolean(SecondShown, "t", "f");
    const auto right = read.Boolean(Verdict, "right", "wrong");
    if (read.failed())
        return std::nullopt;
    row.row = static_cast<int>(*number);
    row.question = *question;
    row.kind = journal::StoredKind::Read(*kind);
    row.form = journal::StoredForm::Read(*form);
    row.answerFirst = static_cast<std::int32_t>(*first);
    row.answerSecond = static_cast<std::int32_t>(*second);
    row.typedFirst = *typedFirst;
    row.typedSecond = *typedSecond;
    row.secondShown = *shown;
    row.right = *right;
    return row;
}

// Whether sheet has its 20 rows, numbered in order, as many right as it says.
bool Complete(const LoadedSheet& sheet)
{
    if (sheet.rows.size() != 20)
        return false;
    int right = 0;
    for (std::size_t i = 0; i < sheet.rows.size(); ++i) {
        if (sheet.rows[i].row != static_cast<int>(i) + 1)
            return false;
        right += sheet.rows[i].right;
    }
    return right == sheet.stored.right;
}

std::string Unreadable(const std::string& why)
{
    return "无法读取班级服务器上的练习记录：" + why;
}

} // namespace

bool SheetsFromRows(const std::vector<Row>& rows, std::vector<LoadedSheet>& sheets, std::string* error)
{
    sheets.clear();
    std::string child; // the child, run and ordinal of the sheet being read
    std::string why;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].size() != kColumns) {
            *error = Unreadable("服务器送来的列不对");
            return false;
        }
        Reader read(rows[i], i + 1);
        const bool same = !sheets.empty() && rows[i][ChildId] == child &&
                          rows[i][Run] == sheets.back().stored.run &&
                          rows[i][Ordinal] == std::to_string(sheets.back().stored.sheet);
        if (!same) {
            if (!sheets.empty() && !Complete(sheets.back())) {
                *error = Unreadable("第 " + std::to_string(i) + " 行之前的一张练习不是完整的 20 道题");
                return false;
            }
            std::optional<LoadedSheet> sheet = SheetOf(read, child, &why);
            if (!sheet) {
                *error = Unreadable(why.empty() ? read.error() : why);
                return false;
            }
            sheets.push_back(std::move(*sheet));
        }
        std::optional<journal::StoredRow> row = RowOf(read);
        if (!row) {
            *error = Unreadable(read.error());
            return false;
        }
        sheets.back().rows.push_back(std::move(*row));
    }
    if (!sheets.empty() && !Complete(sheets.back())) {
        *error = Unreadable("最后一张练习不是完整的 20 道题");
        return false;
    }
    return true;
}

bool ReadClassSheets(const std::string& text, std::vector<LoadedSheet>& sheets, std::string* className,
                     std::string* error)
{
    std::string why;
    const auto read = kousuan::classroom::readConnectionText(text, kousuan::classroom::TextUse::Key, &why);
    if (!read) {
        *error = why;
        return false;
    }
    const std::unique_ptr<Connection> connection = Connection::open(*read, &why);
    if (!connection) {
        *error = why;
        return false;
    }
    const std::optional<int> version = kousuan::classroom::schemaVersion(*connection, &why);
    if (!version) {
        *error = why;
        return false;
    }
    if (*version > kousuan::classroom::knownSchemaVersion()) {
        *error = "服务器上口算班级的结构（第 " + std::to_string(*version) + " 版）比本程序新：请使用新版本的 kousuan-report";
        return false;
    }
    const std::optional<KeyKind> kind = kousuan::classroom::keyKind(*connection, &why);
    if (!kind) {
        *error = why;
        return false;
    }
    if (*kind == KeyKind::None) {
        *error = "这个文字能连接服务器，但不是口算班级里老师的钥匙或孩子的加入文字";
        return false;
    }
    // The class's name, which its teacher and its children may read.
    const kousuan::classroom::Result named = connection->run("SELECT name FROM kousuan.classes", {});
    if (!named.ok) {
        *error = Unreadable(named.error);
        return false;
    }
    if (named.rows.size() != 1 || named.rows[0].size() != 1 || !named.rows[0][0] ||
        !kousuan::isValidUtf8(*named.rows[0][0])) {
        *error = Unreadable("班级的名字不对");
        return false;
    }
    *className = *named.rows[0][0];
    const kousuan::classroom::Result result = connection->run(kClassSheets, {});
    if (!result.ok) {
        *error = Unreadable(result.error);
        return false;
    }
    return SheetsFromRows(result.rows, sheets, error);
}

} // namespace report
