/*
 * Reads a journal back from SQLite: graded sheets, their rows, tallies by kind and the latest
 * wrong rows. Open checks the file and its schema and prepares the statements; a query then binds
 * its values, and Handles::Each steps through the result while SheetAt and RowAt build structs
 * through Cells. One Failure is shared by reference along that path, so the first bad value ends
 * the query. Results are appended to the caller's vector, whose content counts only when no
 * failure comes back.
 */
#include "journal/reader.h"

#include "database.h"
#include "journal/clock.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace journal {
namespace {

// SheetAt reads these by position, 0 to 8, so a change of order or number has to be made there and
// in kSheetColumnCount too.
constexpr char kSheetColumns[] =
    "s.id, s.run, s.account, s.level, s.sheet, s.shown_at, s.graded_at, s.right_count, s.wrong_count";
// LatestWrong selects the sheet's columns before the row's, so there r.row is column 9 and
// r.verdict column 18.
constexpr int kSheetColumnCount = 9;

constexpr char kRowColumns[] = "r.row, r.question, r.kind, r.form, r.answer_first, r.answer_second, r.typed_first,"
                               " r.typed_second, r.second_shown, r.verdict";

// The values of one line of a result, each checked where it is read against what its column holds.
// The first that does not fit is the failure: the journal is then damaged (or was changed by hand),
// and nothing of that line is used.
class Cells {
public:
    Cells(sqlite3_stmt* statement, const char* table, Failure& failure)
        : m_statement(statement), m_table(table), m_failure(failure)
    {
    }

    std::string Text(int column, const char* name)
    {
        if (!Is(column, SQLITE_TEXT, name, "不是文字"))
            return {};
        return db::ColumnText(m_statement, column);
    }

    // Returns low for a value that is refused, so what the callers cast to int is in range either
    // way: a sheet number of 0 with low 1 sets the failure and gives 1.
    std::int64_t Integer(int column, const char* name, std::int64_t low, std::int64_t high, const char* range)
    {
        if (!Is(column, SQLITE_INTEGER, name, range))
            return low;
        const std::int64_t value = sqlite3_column_int64(m_statement, column);
        if (value >= low && value <= high)
            return value;
        Refuse(name, range);
        return low;
    }

    // A time as the program writes it, with its milliseconds since 1970.
    std::string Time(int column, const char* name, std::int64_t& ms)
    {
        std::string text = Text(column, name);
        if (m_failure)
            return text;
        if (const auto parsed = ParseIsoTime(text))
            ms = *parsed;
        else
            Refuse(name, "不是带时区的 ISO 8601 时间");
        return text;
    }

    // One of the two texts the program writes.
    bool Either(int column, const char* name, std::string_view yes, std::string_view no)
    {
        // False means no, but also a failure, so the caller must look at the failure before it
        // counts the answer.
        const std::string text = Text(column, name);
        if (!m_failure && text != yes && text != no)
            Refuse(name, "不是 " + std::string(yes) + " 或 " + std::string(no));
        return text == yes;
    }

    // Whether the value is a text, without reading it.
    bool IsText(int column, const char* name) { return Is(column, SQLITE_TEXT, name, "不是文字"); }

private:
    bool Is(int column, int type, const char* name, const char* otherwise)
    {
        // Once a value has been refused, later reads of the line give their defaults without
        // asking SQLite.
        if (m_failure)
            return false;
        // Asked before the value is read, since SQLite leaves the type undefined once a read has
        // converted the value.
        const int stored = sqlite3_column_type(m_statement, column);
        if (stored == type)
            return true;
        Refuse(name, stored == SQLITE_NULL ? "是 NULL" : otherwise);
        return false;
    }

    void Refuse(const char* name, const std::string& why)
    {
        if (!m_failure)
            m_failure = {Failure::Kind::Damaged,
                         std::string("文件已损坏或被改动过（") + m_table + " 表 " + name + " 列的一个值" + why + "）",
                         SQLITE_CORRUPT};
    }

    sqlite3_stmt* m_statement;
    const char* m_table;
    Failure& m_failure;
};

constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();
// The bounds are spelled out in these texts while the checks use engine::kRows, so the two have to
// change together.
constexpr char kRowNumbers[] = "不是 1 到 20 之间的整数";
constexpr char kCounts[] = "不是 0 到 20 之间的整数";

StoredSheet SheetAt(sqlite3_stmt* s, Failure& failure)
{
    Cells cells(s, "graded_sheets", failure);
    StoredSheet sheet;
    sheet.id = sqlite3_column_int64(s, 0); // the table's key: always an integer
    std::int64_t started = 0;
    sheet.run = cells.Time(1, "run", started);
    sheet.account = cells.Text(2, "account");
    sheet.level = StoredLevel::Read(cells.Text(3, "level"));
    sheet.sheet = static_cast<int>(cells.Integer(4, "sheet", 1, kIntMax, "不是正整数"));
    std::int64_t shown = 0;
    sheet.shownAt = cells.Time(5, "shown_at", shown);
    sheet.gradedAt = cells.Time(6, "graded_at", sheet.gradedMs);
    sheet.right = static_cast<int>(cells.Integer(7, "right_count", 0, engine::kRows, kCounts));
    sheet.wrong = static_cast<int>(cells.Integer(8, "wrong_count", 0, engine::kRows, kCounts));
    // Shown at 10:00:00.000 and graded at 10:01:30.500 makes 90500 ms, or 90.5 seconds.
    sheet.seconds = static_cast<double>(sheet.gradedMs - shown) / 1000.0;
    return sheet;
}

// first is where the row's columns begin: 0 in Rows, kSheetColumnCount in LatestWrong, where the
// sheet's come before them.
StoredRow RowAt(sqlite3_stmt* s, int first, Failure& failure)
{
    Cells cells(s, "graded_rows", failure);
    constexpr std::int64_t kLeast = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kMost = std::numeric_limits<std::int32_t>::max();
    StoredRow row;
    row.row = static_cast<int>(cells.Integer(first, "row", 1, engine::kRows, kRowNumbers));
    row.question = cells.Text(first + 1, "question");
    row.kind = StoredKind::Read(cells.Text(first + 2, "kind"));
    row.form = StoredForm::Read(cells.Text(first + 3, "form"));
    row.answerFirst = static_cast<std::int32_t>(cells.Integer(first + 4, "answer_first", kLeast, kMost, "不是 32 位整数"));
    row.answerSecond = static_cast<std::int32_t>(cells.Integer(first + 5, "answer_second", kLeast, kMost, "不是 32 位整数"));
    row.typedFirst = cells.Text(first + 6, "typed_first");
    row.typedSecond = cells.Text(first + 7, "typed_second");
    row.secondShown = cells.Integer(first + 8, "second_shown", 0, 1, "不是 0 或 1") != 0;
    row.right = cells.Either(first + 9, "verdict", "right", "wrong");
    return row;
}

} // namespace

struct JournalReader::Handles {
    db::Database database;
    // Declared after database and so destroyed before it: the statements go before the connection
    // they belong to.
    db::Statement sheets, rows, kinds, wrong;

    // Steps through the rows of statement, handing each to take, which sets failure for a value that
    // does not fit its column; stops at the first error.
    template <typename Take>
    Failure Each(sqlite3_stmt* statement, Take take)
    {
        Failure failure;
        // Set before it is read: the loop can end without a failure only after a step that gave
        // something other than a row.
        int code;
        while (!failure && (code = sqlite3_step(statement)) == SQLITE_ROW)
            take(statement, failure);
        // Also needed when a bad value stops the loop halfway: it ends the read and lets the
        // statement be bound again for the next query.
        sqlite3_reset(statement);
        if (failure)
            return failure;
        return code == SQLITE_DONE ? Failure{} : db::FailureOf(database.get(), code);
    }
};

JournalReader::JournalReader(std::unique_ptr<Handles> handles, int version)
    : m_handles(std::move(handles)), m_version(version)
{
}

JournalReader::~JournalReader() = default;

Failure JournalReader::Open(const std::filesystem::path& file, std::unique_ptr<JournalReader>& reader)
{
    reader.reset();
    if (Failure failure = db::CheckRegularFile(file))
        return failure;
    auto handles = std::make_unique<Handles>();
    db::SchemaState state;
    Failure failure;
    if ((failure = db::OpenForReading(file, state, handles->database)) || (failure = db::CheckSchema(state, false)))
        return failure;
    sqlite3* database = handles->database.get();
    if (state.version == 0) { // made by the program a moment before it could write its schema
        // No handles means an empty journal: each query then succeeds and adds nothing.
        reader.reset(new JournalReader(nullptr, 0));
        return {};
    }

    const std::string from = std::string(" FROM graded_sheets s WHERE") + db::kFilterCondition;
    const std::string sheetColumns = std::string("SELECT ") + kSheetColumns;
    // The sheets first, each with its rows by the rows' key: the order the wrong rows are wanted in, so
    // the latest ones are found without sorting every row.
    const std::string join = " FROM graded_sheets s CROSS JOIN graded_rows r ON r.sheet_id = s.id WHERE";
    // The last statement takes its limit as ?5, so BindFilter must leave that number free. CROSS
    // JOIN makes SQLite keep the sheets as the outer loop. With a limit of 3, and two wrong rows
    // each in sheets 8 and 7, it gives both of sheet 8 and then the first of sheet 7.
    const std::pair<std::string, db::Statement*> statements[] = {
        {sheetColumns + from + " ORDER BY s.id", &handles->sheets},
        {std::string("SELECT ") + kRowColumns + " FROM graded_rows r WHERE r.sheet_id = ?1 ORDER BY r.row",
         &handles->rows},
        {"SELECT r.kind, r.verdict" + join + db::kFilterCondition, &handles->kinds},
        {sheetColumns + ", " + kRowColumns + join + db::kFilterCondition +
             " AND r.verdict = 'wrong' ORDER BY s.id DESC, r.row LIMIT ?5",
         &handles->wrong},
    };
    for (const auto& [sql, statement] : statements) {
        if ((failure = db::Prepare(database, sql, *statement))) {
            // A newer version may have changed what this one reads.
            failure.message = "无法读取这个版本的练习记录：" + failure.message;
            return failure;
        }
    }
    reader.reset(new JournalReader(std::move(handles), state.version));
    return {};
}

Failure JournalReader::Sheets(const Filter& filter, std::vector<StoredSheet>& sheets)
{
    if (!m_handles)
        return {};
    sqlite3_stmt* s = m_handles->sheets.get();
    db::BindFilter(s, filter);
    return m_handles->Each(s, [&](sqlite3_stmt* row, Failure& failure) { sheets.push_back(SheetAt(row, failure)); });
}

Failure JournalReader::Rows(std::int64_t sheetId, std::vector<StoredRow>& rows)
{
    if (!m_handles)
        return {};
    sqlite3_stmt* s = m_handles->rows.get();
    sqlite3_bind_int64(s, 1, sheetId);
    return m_handles->Each(s, [&](sqlite3_stmt* row, Failure& failure) { rows.push_back(RowAt(row, 0, failure)); });
}

// Adds to the counts already in tallies, so start with an empty vector for the totals of one
// filter. Kinds stand in the order they are first met: add right, add wrong, divide right gives
// add with 2 rows, 1 wrong, then divide with 1 row, 0 wrong.
Failure JournalReader::KindTallies(const Filter& filter, std::vector<KindTally>& tallies)
{
    if (!m_handles)
        return {};
    sqlite3_stmt* s = m_handles->kinds.get();
    db::BindFilter(s, filter);
    // Counted here rather than with GROUP BY, which would sort every row by its kind first.
    return m_handles->Each(s, [&](sqlite3_stmt* row, Failure& failure) {
        Cells cells(row, "graded_rows", failure);
        const bool text = cells.IsText(0, "kind");
        const bool right = cells.Either(1, "verdict", "right", "wrong");
        if (!text || failure)
            return;
        // A view of SQLite's own memory, good only until the next step: comparing costs no copy,
        // and a string is made just for a kind not yet in tallies.
        const std::string_view stored = reinterpret_cast<const char*>(sqlite3_column_text(row, 0));
        auto tally = std::find_if(tallies.begin(), tallies.end(), [&](const KindTally& t) { return t.kind.text() == stored; });
        if (tally == tallies.end())
            tally = tallies.insert(tallies.end(), {StoredKind::Read(std::string(stored)), 0, 0});
        tally->rows += 1;
        tally->wrong += right ? 0 : 1;
    });
}

Failure JournalReader::LatestWrong(const Filter& filter, int limit, std::vector<WrongRow>& rows)
{
    if (!m_handles)
        return {};
    sqlite3_stmt* s = m_handles->wrong.get();
    db::BindFilter(s, filter);
    // SQLite takes a negative limit as no limit.
    sqlite3_bind_int(s, 5, limit);
    return m_handles->Each(s, [&](sqlite3_stmt* row, Failure& failure) {
        StoredSheet sheet = SheetAt(row, failure);
        // After a failure in the sheet's columns RowAt reads nothing more, so the message names
        // the sheet's value.
        rows.push_back({std::move(sheet), RowAt(row, kSheetColumnCount, failure)});
    });
}

} // namespace journal
