// Fuzz target for kousuan-report reading journals from outside.
//
// Every input becomes a journal: the two tables with the columns this version reads, declared
// without types or NOT NULL, so that each value is stored just as the input gives it: a NULL, an
// integer, a real, a text, a blob, or a value of the column's own kind (a time, a level name, a row
// number ...). The input makes up to four sheets with up to twenty rows each. The report then reads
// it as the terminal summary, both CSVs and the PDF, once as a whole and once through a filter the
// input chooses.
//
// What must hold, judged by a plain reading of the values as the journal stores them:
// - nothing crashes and the sanitizers see nothing;
// - a journal whose every value is of its column's kind gives the summary and both CSVs;
// - a sheet's value of the wrong kind makes the summary and both CSVs fail, a row's value of the
//   wrong kind the CSV of the rows, each time with a message that names the file as damaged;
// - the terminal summary holds no control character but the line feeds that end its lines.
// Anything else prints the input's journal and aborts, which libFuzzer keeps as a finding.

#include "report/csv.h"
#include "report/journals.h"
#include "report/report_pdf.h"
#include "report/summary.h"

#include "journal/clock.h"
#include "tool/pdf_fonts.h"
#include "tool/qt_application.h"

#include <QApplication>
#include <QBuffer>

#include <fuzzer/FuzzedDataProvider.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr char kSchema[] = R"sql(
CREATE TABLE graded_sheets (id INTEGER PRIMARY KEY, run, account, level, sheet, shown_at, graded_at,
                            right_count, wrong_count);
CREATE TABLE graded_rows (sheet_id INTEGER, row, question, kind, form, answer_first, answer_second,
                          typed_first, typed_second, second_shown, verdict);
PRAGMA user_version = 1;
)sql";

// What a column holds in a journal this version writes.
enum class Kind {
    Time,    // ISO 8601 with its offset
    Text,    // any text
    Level,   // any text; 简单, 中等 and 困难 are this version's
    Number,  // the sheet's number: 1 and up, an int
    Count,   // right or wrong rows: 0..20
    Row,     // 1..20
    Answer,  // an int
    Flag,    // 0 or 1
    Verdict, // right or wrong
    Name,    // any text; the kinds and forms this version knows are the likely ones
};

constexpr Kind kSheetKinds[] = {Kind::Time, Kind::Text, Kind::Level, Kind::Number,
                                Kind::Time, Kind::Time, Kind::Count, Kind::Count};
constexpr Kind kRowKinds[] = {Kind::Row,    Kind::Text, Kind::Name, Kind::Name,   Kind::Answer,
                              Kind::Answer, Kind::Text, Kind::Text, Kind::Flag, Kind::Verdict};

[[noreturn]] void Finding(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "report_fuzz: %s\n%s\n", what, detail.c_str());
    std::abort();
}

void Check(bool holds, const char* what, const std::string& detail = {})
{
    if (!holds)
        Finding(what, detail);
}

std::string Two(int value)
{
    return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

// A time as the program writes it, its fields from the input: mostly a real one.
std::string SomeTime(FuzzedDataProvider& input)
{
    const int year = input.ConsumeIntegralInRange(2000, 2099);
    std::string text = std::to_string(year) + "-" + Two(input.ConsumeIntegralInRange(1, 12)) + "-" +
                       Two(input.ConsumeIntegralInRange(1, 31)) + "T" + Two(input.ConsumeIntegralInRange(0, 24)) + ":" +
                       Two(input.ConsumeIntegralInRange(0, 59)) + ":" + Two(input.ConsumeIntegralInRange(0, 60)) + "." +
                       Two(input.ConsumeIntegralInRange(0, 99)) + "0";
    const int offset = input.ConsumeIntegralInRange(0, 3);
    return text + (offset == 0 ? "+08:00" : offset == 1 ? "-05:00" : offset == 2 ? "Z" : "+00:00");
}

std::string OneOf(FuzzedDataProvider& input, std::initializer_list<const char*> names)
{
    const auto at = input.ConsumeIntegralInRange<std::size_t>(0, names.size());
    return at < names.size() ? std::string(names.begin()[at]) : input.ConsumeRandomLengthString(12);
}

// Binds a value of the column's own kind, or (when the input says so) any other value, to ?index.
void BindValue(FuzzedDataProvider& input, sqlite3_stmt* statement, int index, Kind kind)
{
    const auto text = [&](const std::string& value) {
        sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    };
    switch (input.ConsumeIntegralInRange(0, 8)) {
    case 5:
        sqlite3_bind_null(statement, index);
        return;
    case 6:
        sqlite3_bind_int64(statement, index, input.ConsumeIntegral<std::int64_t>());
        return;
    case 7:
        sqlite3_bind_double(statement, index, input.ConsumeFloatingPoint<double>());
        return;
    case 8: {
        const std::string bytes = input.ConsumeRandomLengthString(24);
        if (input.ConsumeBool())
            sqlite3_bind_blob(statement, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        else
            text(bytes);
        return;
    }
    default:
        break;
    }
    switch (kind) {
    case Kind::Time:
        text(SomeTime(input));
        return;
    case Kind::Text:
        text(input.ConsumeRandomLengthString(24));
        return;
    case Kind::Level:
        text(OneOf(input, {"简单", "中等", "困难"}));
        return;
    case Kind::Name:
        text(OneOf(input, {"add", "subtract", "multiply", "divide", "fraction-add", "fraction-subtract", "Single",
                           "QuotientRemainder", "Fraction"}));
        return;
    case Kind::Number:
        sqlite3_bind_int64(statement, index, input.ConsumeIntegralInRange<std::int64_t>(1, 3));
        return;
    case Kind::Count:
        sqlite3_bind_int64(statement, index, input.ConsumeIntegralInRange<std::int64_t>(0, 20));
        return;
    case Kind::Row:
        sqlite3_bind_int64(statement, index, input.ConsumeIntegralInRange<std::int64_t>(1, 20));
        return;
    case Kind::Answer:
        sqlite3_bind_int64(statement, index, input.ConsumeIntegralInRange<std::int64_t>(-3, 200));
        return;
    case Kind::Flag:
        sqlite3_bind_int64(statement, index, input.ConsumeIntegralInRange<std::int64_t>(0, 1));
        return;
    case Kind::Verdict:
        text(input.ConsumeBool() ? "right" : "wrong");
        return;
    }
}

// The plain reading: whether the stored value at column of statement is of kind.
bool Fits(sqlite3_stmt* statement, int column, Kind kind)
{
    const int type = sqlite3_column_type(statement, column);
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const std::string text = type == SQLITE_TEXT && bytes
                                 ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
                                 : std::string();
    const std::int64_t number = sqlite3_column_int64(statement, column);
    const auto between = [&](std::int64_t low, std::int64_t high) {
        return type == SQLITE_INTEGER && number >= low && number <= high;
    };
    switch (kind) {
    case Kind::Time:
        return type == SQLITE_TEXT && journal::ParseIsoTime(text).has_value();
    case Kind::Text:
    case Kind::Level:
    case Kind::Name:
        return type == SQLITE_TEXT;
    case Kind::Number:
        return between(1, std::numeric_limits<int>::max());
    case Kind::Count:
        return between(0, 20);
    case Kind::Row:
        return between(1, 20);
    case Kind::Answer:
        return between(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    case Kind::Flag:
        return between(0, 1);
    case Kind::Verdict:
        return type == SQLITE_TEXT && (text == "right" || text == "wrong");
    }
    return false;
}

// A stored value as a finding shows it.
std::string Stored(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
        return "NULL";
    case SQLITE_BLOB:
        return "a blob of " + std::to_string(sqlite3_column_bytes(statement, column)) + " bytes";
    case SQLITE_TEXT:
        return "'" + std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, column))) + "'";
    default:
        return reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    }
}

struct Made {
    bool sheetsFit = true;
    bool rowsFit = true;
    std::string dump; // the stored values, for a finding
};

void Execute(sqlite3* database, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(database, sql, nullptr, nullptr, &error) != SQLITE_OK)
        Finding("cannot make the journal", error ? error : "");
}

// Writes the journal the input describes, and judges its values as stored.
Made MakeJournal(const std::filesystem::path& file, FuzzedDataProvider& input)
{
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    sqlite3* database = nullptr;
    if (sqlite3_open(file.c_str(), &database) != SQLITE_OK)
        Finding("cannot make the journal", sqlite3_errmsg(database));
    Execute(database, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF");
    Execute(database, kSchema);
    sqlite3_stmt* sheet = nullptr;
    sqlite3_stmt* row = nullptr;
    sqlite3_prepare_v2(database, "INSERT INTO graded_sheets VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)", -1, &sheet,
                       nullptr);
    sqlite3_prepare_v2(database, "INSERT INTO graded_rows VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)", -1,
                       &row, nullptr);
    const int sheets = 1 + input.ConsumeIntegralInRange(0, 3);
    for (int s = 1; s <= sheets; ++s) {
        sqlite3_bind_int(sheet, 1, s);
        for (int c = 0; c < 8; ++c)
            BindValue(input, sheet, c + 2, kSheetKinds[c]);
        sqlite3_step(sheet);
        sqlite3_reset(sheet);
        const int rows = 20 - input.ConsumeIntegralInRange(0, 20);
        for (int r = 0; r < rows; ++r) {
            sqlite3_bind_int(row, 1, s);
            for (int c = 0; c < 10; ++c)
                BindValue(input, row, c + 2, kRowKinds[c]);
            sqlite3_step(row);
            sqlite3_reset(row);
        }
    }
    sqlite3_finalize(sheet);
    sqlite3_finalize(row);

    Made made;
    const auto judge = [&](const char* sql, const Kind* kinds, int count, bool& fit) {
        sqlite3_stmt* read = nullptr;
        sqlite3_prepare_v2(database, sql, -1, &read, nullptr);
        while (sqlite3_step(read) == SQLITE_ROW) {
            for (int c = 0; c < count; ++c) {
                const bool fits = Fits(read, c, kinds[c]);
                fit = fit && fits;
                made.dump += std::string(fits ? "  " : "! ") + sqlite3_column_name(read, c) + ": " + Stored(read, c) + "\n";
            }
        }
        sqlite3_finalize(read);
    };
    judge("SELECT run, account, level, sheet, shown_at, graded_at, right_count, wrong_count FROM graded_sheets",
          kSheetKinds, 8, made.sheetsFit);
    judge("SELECT row, question, kind, form, answer_first, answer_second, typed_first, typed_second, second_shown,"
          " verdict FROM graded_rows",
          kRowKinds, 10, made.rowsFit);
    sqlite3_close(database);
    return made;
}

// The first control character in text other than a line feed, as a terminal would take it.
bool HasControl(const std::string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F)
            return true;
        if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0)
            return true;
    }
    return false;
}

struct Place {
    std::filesystem::path folder;
    std::filesystem::path file;
    std::unique_ptr<QApplication> application;
    std::optional<tool::PdfFonts> fonts;
};

Place* place = nullptr;

// A failure of reading must name the file.
void CheckNamed(const std::string& error, const Made& made)
{
    Check(error.find(place->file.string()) != std::string::npos, "a failure does not name the file",
          error + "\n" + made.dump);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    place = new Place;
    std::string pattern = (std::filesystem::temp_directory_path() / "report-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        Finding("no temporary folder", "");
    place->folder = pattern;
    place->file = place->folder / "journal.sqlite3";
    place->application = tool::StartQt<QApplication>(false);
    place->fonts = tool::FindPdfFonts();
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(place->folder, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    journal::Filter filter;
    const unsigned choice = input.ConsumeIntegral<std::uint8_t>();
    if (choice & 1)
        filter.account = input.ConsumeRandomLengthString(8);
    if (choice & 2)
        filter.level = static_cast<decltype(filter.level)::value_type>(input.ConsumeIntegralInRange(0, 2));
    if (choice & 4)
        filter.since = "2050-01-01";
    if (choice & 8)
        filter.until = "2050-12-31";
    const Made made = MakeJournal(place->file, input);
    const bool fits = made.sheetsFit && made.rowsFit;

    // Each reading on a journal opened afresh, as the program opens it.
    const auto open = [&](report::Journals& journals) {
        std::string error;
        Check(journals.Open({place->file}, false, &error), "the journal does not open", error);
    };
    report::Summary summary;
    std::string error;
    {
        report::Journals journals;
        open(journals);
        const bool summarized = report::Summarize(journals, {}, report::kPdfWrongRows, summary, &error);
        Check(summarized || !fits, "a journal that fits gives no summary", error + "\n" + made.dump);
        Check(!summarized || made.sheetsFit, "a sheet that does not fit gives a summary", made.dump);
        if (!summarized)
            CheckNamed(error, made);
        if (summarized) {
            Check(!HasControl(report::TerminalSummary(summary, false)), "a control in the summary", made.dump);
            if (place->fonts) {
                QBuffer pdf;
                pdf.open(QIODevice::WriteOnly);
                Check(report::WriteReportPdf(summary, *place->fonts, pdf), "the PDF fails", made.dump);
            }
        }
    }
    for (const bool rows : {false, true}) {
        report::Journals journals;
        open(journals);
        std::string csv;
        error.clear();
        const bool written = rows ? report::RowsCsv(journals, {}, csv, &error) : report::SheetsCsv(journals, {}, csv, &error);
        const bool expected = rows ? fits : made.sheetsFit;
        Check(written == expected, written ? "a value that does not fit gives a CSV" : "a journal that fits gives no CSV",
              error + "\n" + made.dump);
        if (!written)
            CheckNamed(error, made);
    }
    {
        report::Journals journals;
        open(journals);
        report::Summary filtered;
        if (report::Summarize(journals, filter, 10, filtered, &error))
            Check(!HasControl(report::TerminalSummary(filtered, filter.since || filter.until)), "a control in the summary",
                  made.dump);
        std::string csv;
        report::RowsCsv(journals, filter, csv, &error);
    }
    return 0;
}
