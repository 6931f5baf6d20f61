#include "journal/reader.h"

#include "database.h"
#include "journal/clock.h"

#include <algorithm>

namespace journal {
namespace {

constexpr char kSheetColumns[] =
    "s.id, s.run, s.account, s.level, s.sheet, s.shown_at, s.graded_at, s.right_count, s.wrong_count";
constexpr int kSheetColumnCount = 9;

constexpr char kRowColumns[] = "r.row, r.question, r.kind, r.form, r.answer_first, r.answer_second, r.typed_first,"
                               " r.typed_second, r.second_shown, r.verdict";

StoredSheet SheetAt(sqlite3_stmt* s)
{
    StoredSheet sheet;
    sheet.id = sqlite3_column_int64(s, 0);
    sheet.run = db::ColumnText(s, 1);
    sheet.account = db::ColumnText(s, 2);
    sheet.level = StoredLevel::Read(db::ColumnText(s, 3));
    sheet.sheet = sqlite3_column_int(s, 4);
    sheet.shownAt = db::ColumnText(s, 5);
    sheet.gradedAt = db::ColumnText(s, 6);
    sheet.right = sqlite3_column_int(s, 7);
    sheet.wrong = sqlite3_column_int(s, 8);
    const auto shown = ParseIsoTime(sheet.shownAt);
    const auto graded = ParseIsoTime(sheet.gradedAt);
    sheet.gradedMs = graded.value_or(0);
    if (shown && graded)
        sheet.seconds = static_cast<double>(*graded - *shown) / 1000.0;
    return sheet;
}

StoredRow RowAt(sqlite3_stmt* s, int first)
{
    StoredRow row;
    row.row = sqlite3_column_int(s, first);
    row.question = db::ColumnText(s, first + 1);
    row.kind = StoredKind::Read(db::ColumnText(s, first + 2));
    row.form = StoredForm::Read(db::ColumnText(s, first + 3));
    row.answerFirst = sqlite3_column_int(s, first + 4);
    row.answerSecond = sqlite3_column_int(s, first + 5);
    row.typedFirst = db::ColumnText(s, first + 6);
    row.typedSecond = db::ColumnText(s, first + 7);
    row.secondShown = sqlite3_column_int(s, first + 8) != 0;
    row.right = db::ColumnText(s, first + 9) == "right";
    return row;
}

} // namespace

struct JournalReader::Handles {
    db::Database database;
    db::Statement sheets, rows, kinds, wrong;

    // Steps through the rows of statement, handing each to take; stops at the first error.
    template <typename Take>
    Failure Each(sqlite3_stmt* statement, Take take)
    {
        int code;
        while ((code = sqlite3_step(statement)) == SQLITE_ROW)
            take(statement);
        sqlite3_reset(statement);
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
        reader.reset(new JournalReader(nullptr, 0));
        return {};
    }

    const std::string from = std::string(" FROM graded_sheets s WHERE") + db::kFilterCondition;
    const std::string sheetColumns = std::string("SELECT ") + kSheetColumns;
    // The sheets first, each with its rows by the rows' key: the order the wrong rows are wanted in, so
    // the latest ones are found without sorting every row.
    const std::string join = " FROM graded_sheets s CROSS JOIN graded_rows r ON r.sheet_id = s.id WHERE";
    const std::pair<std::string, db::Statement*> statements[] = {
        {sheetColumns + from + " ORDER BY s.id", &handles->sheets},
        {std::string("SELECT ") + kRowColumns + " FROM graded_rows r WHERE r.sheet_id = ?1 ORDER BY r.row",
         &handles->rows},
        {"SELECT r.kind, r.verdict = 'wrong'" + join + db::kFilterCondition, &handles->kinds},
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
    return m_handles->Each(s, [&](sqlite3_stmt* row) { sheets.push_back(SheetAt(row)); });
}

Failure JournalReader::Rows(std::int64_t sheetId, std::vector<StoredRow>& rows)
{
    if (!m_handles)
        return {};
    sqlite3_stmt* s = m_handles->rows.get();
    sqlite3_bind_int64(s, 1, sheetId);
    return m_handles->Each(s, [&](sqlite3_stmt* row) { rows.push_back(RowAt(row, 0)); });
}

Failure JournalReader::KindTallies(const Filter& filter, std::vector<KindTally>& tallies)
{
    if (!m_handles)
        return {};
    sqlite3_stmt* s = m_handles->kinds.get();
    db::BindFilter(s, filter);
    // Counted here rather than with GROUP BY, which would sort every row by its kind first.
    return m_handles->Each(s, [&](sqlite3_stmt* row) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, 0));
        const std::string_view stored = text ? text : "";
        auto tally = std::find_if(tallies.begin(), tallies.end(), [&](const KindTally& t) { return t.kind.text() == stored; });
        if (tally == tallies.end())
            tally = tallies.insert(tallies.end(), {StoredKind::Read(std::string(stored)), 0, 0});
        tally->rows += 1;
        tally->wrong += sqlite3_column_int(row, 1);
    });
}

Failure JournalReader::LatestWrong(const Filter& filter, int limit, std::vector<WrongRow>& rows)
{
    if (!m_handles)
        return {};
    sqlite3_stmt* s = m_handles->wrong.get();
    db::BindFilter(s, filter);
    sqlite3_bind_int(s, 5, limit);
    return m_handles->Each(s, [&](sqlite3_stmt* row) {
        rows.push_back({SheetAt(row), RowAt(row, kSheetColumnCount)});
    });
}

} // namespace journal
