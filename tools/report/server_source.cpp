#include "report/server_source.h"

#include "class/connection.h"
#include "class/server.h"
#include "journal/clock.h"
#include "text/utf8.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <limits>
#include <string_view>
#include <tuple>

namespace report {
namespace {

using kousuan::classroom::Connection;
using kousuan::classroom::KeyKind;
using kousuan::classroom::Table;
using Row = std::vector<std::optional<std::string>>;

// Every sheet the login may read, and every row, each in the order of its table's primary key, in
// one snapshot: the row rules of the server decide what that is, a teacher's class or the child's
// own sheets. Two scans of the primary keys, with no sort on the server: a sort of a large class's
// rows would outgrow a role's temporary-file limit, and a join would look up each sheet's rows on
// its own. The rows are put to their sheets, and the sheets in order, here (ClassRows). The moments
// come as microseconds since 1970, whatever the server's time zone. The planner is told to keep from
// sorting for this transaction (a table just filled may have no statistics yet, and then a scan and a
// sort look cheaper to it than the primary key's order).
constexpr char kSnapshot[] = "BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY; SET LOCAL enable_sort = off";
constexpr char kClassSheets[] =
    "SELECT c.child_id::text, c.name, s.run_id::text, s.ordinal, s.level,"
    " (extract(epoch FROM s.shown_at) * 1000000)::bigint, (extract(epoch FROM s.graded_at) * 1000000)::bigint,"
    " s.right_count, s.wrong_count"
    " FROM kousuan.sheets s JOIN kousuan.children c ON c.class_id = s.class_id AND c.child_id = s.child_id"
    " ORDER BY s.class_id, s.child_id, s.run_id, s.ordinal";
constexpr char kClassRows[] =
    "SELECT r.child_id::text, r.run_id::text, r.ordinal, r.row_number, r.question, r.kind, r.form,"
    " r.answer_first, r.answer_second, r.typed_first, r.typed_second, r.second_shown, r.verdict"
    " FROM kousuan.sheet_rows r ORDER BY r.class_id, r.child_id, r.run_id, r.ordinal, r.row_number";
constexpr std::size_t kRowKey = 3; // kClassRows: a row's child, run and ordinal, before its own columns
constexpr std::size_t kColumns = 19;
using Fields = std::array<std::optional<std::string_view>, kColumns>; // one row of the class's query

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
    Reader(const Fields& row, std::size_t number) : m_row(row), m_number(number) {}

    const std::string_view* Text(Column column, std::size_t longest)
    {
        const std::optional<std::string_view>& value = m_row[column];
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
        const std::string_view* text = Text(column, 20);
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
        const std::string_view* text = Text(column, 8);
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
    const std::string_view* Bad(Column column, const std::string& why)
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

    const Fields& m_row;
    std::size_t m_number;
    std::string m_error;
};

std::string LocalTime(std::int64_t micros)
{
    return journal::IsoLocalTime(std::chrono::system_clock::time_point(std::chrono::microseconds(micros)));
}

bool IsUuid(std::string_view text)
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
    const std::string_view* id = read.Text(ChildId, 36);
    const std::string_view* name = read.Text(ChildName, 64);
    const std::string_view* run = read.Text(Run, 36);
    const auto ordinal = read.Integer(Ordinal, 1, 1000000);
    const std::string_view* level = read.Text(Level, 16);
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
    stored.level = journal::StoredLevel::Read(std::string(*level));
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
    const std::string_view* question = read.Text(Question, 64);
    const std::string_view* kind = read.Text(Kind, 32);
    const std::string_view* form = read.Text(Form, 32);
    const auto first = read.Integer(AnswerFirst, least, most);
    const auto second = read.Integer(AnswerSecond, least, most);
    const std::string_view* typedFirst = read.Text(TypedFirst, 200);
    const std::string_view* typedSecond = read.Text(TypedSecond, 200);
    const auto shown = read.Boolean(SecondShown, "t", "f");
    const auto right = read.Boolean(Verdict, "right", "wrong");
    if (read.failed())
        return std::nullopt;
    row.row = static_cast<int>(*number);
    row.question = *question;
    row.kind = journal::StoredKind::Read(std::string(*kind));
    row.form = journal::StoredForm::Read(std::string(*form));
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

// Reads the rows of the class's query one after the other into sheets: a sheet's rows together and
// in order.
class SheetsReader {
public:
    explicit SheetsReader(std::vector<LoadedSheet>& sheets) : m_sheets(sheets) { sheets.clear(); }

    bool Add(const Fields& row, std::string* error)
    {
        const std::size_t number = ++m_rows;
        Reader read(row, number);
        const bool same = !m_sheets.empty() && row[ChildId] == m_child && row[Run] == m_sheets.back().stored.run &&
                          row[Ordinal] == std::to_string(m_sheets.back().stored.sheet);
        if (!same) {
            if (!m_sheets.empty() && !Complete(m_sheets.back())) {
                *error = Unreadable("第 " + std::to_string(number - 1) + " 行之前的一张练习不是完整的 20 道题");
                return false;
            }
            std::string why;
            std::optional<LoadedSheet> sheet = SheetOf(read, m_child, &why);
            if (!sheet) {
                *error = Unreadable(why.empty() ? read.error() : why);
                return false;
            }
            m_sheets.push_back(std::move(*sheet));
        }
        std::optional<journal::StoredRow> stored = RowOf(read);
        if (!stored) {
            *error = Unreadable(read.error());
            return false;
        }
        m_sheets.back().rows.push_back(std::move(*stored));
        return true;
    }

    bool Finish(std::string* error)
    {
        if (!m_sheets.empty() && !Complete(m_sheets.back())) {
            *error = Unreadable("最后一张练习不是完整的 20 道题");
            return false;
        }
        return true;
    }

private:
    std::vector<LoadedSheet>& m_sheets;
    std::string m_child; // the child of the sheet being read
    std::size_t m_rows = 0;
};

// The class's sheets and rows as two scans gave them (kClassSheets, kClassRows), read as the rows of
// the class's query: each sheet's columns, then one of its rows; the sheets by when they were graded,
// then the child's name, the run and the ordinal. Both scans come in the order of the primary keys
// (a uuid's order is that of its text), so each sheet's rows follow one another; a row of no sheet
// is left out (the two tables are read in one snapshot, and a sheet is added with its rows). The
// values are read where libpq holds them.
bool SheetsFromScans(const Table& sheetScan, const Table& rowScan, std::vector<LoadedSheet>& sheets,
                     std::string* error)
{
    const auto number = [](const std::optional<std::string_view>& text) {
        std::int64_t value = 0;
        if (text)
            std::from_chars(text->data(), text->data() + text->size(), value);
        return value;
    };
    const auto text = [](const std::optional<std::string_view>& value) { return value.value_or(std::string_view()); };
    const auto keyOf = [&](const Table& table, std::size_t row, std::size_t child, std::size_t run,
                           std::size_t ordinal) {
        return std::tuple(text(table.at(row, child)), text(table.at(row, run)), number(table.at(row, ordinal)));
    };
    // A sheet's columns come before its row's.
    if (sheetScan.rows() > 0 && (sheetScan.columns() != RowNumber ||
                                 (rowScan.rows() > 0 && rowScan.columns() != kRowKey + kColumns - RowNumber))) {
        *error = Unreadable("服务器送来的列不对");
        return false;
    }
    std::vector<std::pair<std::size_t, std::size_t>> rowsOf(sheetScan.rows()); // [first, last) in rowScan
    std::size_t next = 0;
    for (std::size_t i = 0; i < sheetScan.rows(); ++i) {
        const auto key = keyOf(sheetScan, i, ChildId, Run, Ordinal);
        for (; next < rowScan.rows() && keyOf(rowScan, next, 0, 1, 2) < key; ++next) {
        }
        const std::size_t first = next;
        for (; next < rowScan.rows() && keyOf(rowScan, next, 0, 1, 2) == key; ++next) {
        }
        rowsOf[i] = {first, next};
    }
    std::vector<std::size_t> order(sheetScan.rows());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::tuple(number(sheetScan.at(a, GradedAt)), sheetScan.at(a, ChildName), sheetScan.at(a, Run),
                          number(sheetScan.at(a, Ordinal))) <
               std::tuple(number(sheetScan.at(b, GradedAt)), sheetScan.at(b, ChildName), sheetScan.at(b, Run),
                          number(sheetScan.at(b, Ordinal)));
    });
    SheetsReader reader(sheets);
    Fields joined;
    for (const std::size_t i : order) {
        for (std::size_t c = 0; c < RowNumber; ++c)
            joined[c] = sheetScan.at(i, c);
        for (std::size_t r = rowsOf[i].first; r < rowsOf[i].second; ++r) {
            for (std::size_t c = RowNumber; c < kColumns; ++c)
                joined[c] = rowScan.at(r, c - RowNumber + kRowKey);
            if (!reader.Add(joined, error))
                return false;
        }
    }
    return reader.Finish(error);
}

} // namespace

bool SheetsFromRows(const std::vector<Row>& rows, std::vector<LoadedSheet>& sheets, std::string* error)
{
    SheetsReader reader(sheets);
    Fields fields;
    for (const Row& row : rows) {
        if (row.size() != kColumns) {
            *error = Unreadable("服务器送来的列不对");
            return false;
        }
        for (std::size_t c = 0; c < kColumns; ++c)
            fields[c] = row[c] ? std::optional<std::string_view>(*row[c]) : std::nullopt;
        if (!reader.Add(fields, error))
            return false;
    }
    return reader.Finish(error);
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
    const kousuan::classroom::Result begun = connection->run(kSnapshot);
    if (!begun.ok) {
        *error = Unreadable(begun.error);
        return false;
    }
    const Table sheetScan = connection->table(kClassSheets);
    if (!sheetScan.ok()) {
        *error = Unreadable(sheetScan.status().error);
        return false;
    }
    const Table rowScan = connection->table(kClassRows);
    if (!rowScan.ok()) {
        *error = Unreadable(rowScan.status().error);
        return false;
    }
    connection->run("COMMIT");
    return SheetsFromScans(sheetScan, rowScan, sheets, error);
}

} // namespace report
