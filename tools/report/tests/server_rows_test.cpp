// The rows a class server sends, read as a journal from outside is: a whole sheet becomes the
// structures a journal gives, and each value that breaks its column's type or range, or a sheet that
// is not twenty rows in order adding up to its count, is refused with the place it was found.
#include "report/server_source.h"

#include "journal/clock.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Row = std::vector<std::optional<std::string>>;

// Child and run are both UUIDs. Every row of a sheet repeats them.
constexpr char kChild[] = "0b6f1d0e-8a53-4c1e-9a2f-3d4b5c6d7e8f";
constexpr char kRun[] = "5a0c2e4f-1b3d-4f6a-8c9e-0a1b2c3d4e5f";
// 2026-03-01 02:00:00Z and three minutes later, in microseconds.
constexpr char kShown[] = "1772330400000000";
// 180,000,000 microseconds after kShown, which is where the 180.0 seconds expected below come
// from.
constexpr char kGraded[] = "1772330580000000";

// Builds twenty rows of nineteen columns, the first `right` of them answered correctly. Columns 0
// to 8 describe the sheet and are the same in each row, while 9 to 18 describe the single
// question. The cases below address the columns by these positions, so inserting one here shifts
// them all.
std::vector<Row> Sheet(int right)
{
    std::vector<Row> rows;
    for (int i = 1; i <= 20; ++i) {
        const bool isRight = i <= right;
        // The two counts are derived from the same number as the verdicts, so the sheet adds up:
        // Sheet(18) claims 18 right and 2 wrong, and rows 19 and 20 are the ones that typed 8 for
        // 7.
        rows.push_back({kChild, "小明", kRun, "3", "中等", kShown, kGraded, std::to_string(right),
                        std::to_string(20 - right), std::to_string(i), "3 + 4 =", "add", "Single", "7", "0",
                        isRight ? "7" : "8", "", "f", isRight ? "right" : "wrong"});
    }
    return rows;
}

TEST(ServerRows, AWholeSheetReadsAsAJournalsSheet)
{
    std::vector<report::LoadedSheet> sheets;
    std::string error;
    auto rows = Sheet(18);
    auto second = Sheet(20);
    // Only the ordinal tells the two sheets apart, since both carry the same child, run and times.
    // Forty rows must therefore come back as two sheets.
    for (auto& row : second)
        row[3] = "4";
    rows.insert(rows.end(), second.begin(), second.end());
    // ASSERT here and on the sizes, because the lines after them index into the vectors.
    ASSERT_TRUE(report::SheetsFromRows(rows, sheets, &error)) << error;
    ASSERT_EQ(sheets.size(), 2u);
    const journal::StoredSheet& sheet = sheets[0].stored;
    EXPECT_EQ(sheet.account, "小明");
    EXPECT_EQ(sheet.run, kRun);
    EXPECT_EQ(sheet.sheet, 3);
    EXPECT_EQ(sheet.level, engine::Level::Medium);
    EXPECT_EQ(sheet.right, 18);
    EXPECT_EQ(sheet.wrong, 2);
    // The rows give microseconds and the stored sheet milliseconds, so the last three digits go.
    EXPECT_EQ(sheet.gradedMs, 1772330580000);
    EXPECT_DOUBLE_EQ(sheet.seconds, 180.0);
    EXPECT_EQ(journal::ParseIsoTime(sheet.gradedAt), 1772330580000);
    ASSERT_EQ(sheets[0].rows.size(), 20u);
    // Index 19 is row 20, one of the two wrong ones.
    EXPECT_EQ(sheets[0].rows[19].typedFirst, "8");
    EXPECT_FALSE(sheets[0].rows[19].right);
    EXPECT_EQ(sheets[0].rows[0].kind, engine::Operation::Add);
    EXPECT_EQ(sheets[1].stored.sheet, 4);
}

TEST(ServerRows, AValueThatBreaksItsTypeIsRefused)
{
    // One change to an otherwise good sheet: the value put at a zero-based row and column. nullopt
    // stands for a missing value, which is a different case from an empty text.
    struct Case {
        const char* what;
        std::size_t row;
        std::size_t column;
        std::optional<std::string> value;
    };
    // The numeric cases sit close to their limits: 21 is one above the count's range, 18 right
    // with 3 wrong makes 21, and 2147483648 is one more than a signed 32-bit integer holds. The
    // last case marks row 20 right, giving 19 right rows against a count of 18.
    const Case cases[] = {
        {"a missing name", 0, 1, std::nullopt},
        {"an empty name", 0, 1, ""},
        {"a name that is not UTF-8", 0, 1, "\xff\xfe"},
        {"a run that is no uuid", 0, 2, "run; DROP"},
        {"an ordinal that is no number", 0, 3, "3x"},
        {"an ordinal out of range", 0, 3, "0"},
        {"an ordinal beyond 64 bits", 0, 3, "99999999999999999999"},
        {"a moment before 2000", 0, 5, "-1"},
        {"graded before shown", 0, 6, "1772330300000000"},
        {"a count over 20", 0, 7, "21"},
        {"counts that do not make 20", 0, 8, "3"},
        {"a row number of 21", 5, 9, "21"},
        {"rows out of order", 5, 9, "7"},
        {"a question that is not UTF-8", 5, 10, "3 \xc3 4"},
        {"an answer beyond 32 bits", 5, 13, "2147483648"},
        {"a missing typed text", 5, 15, std::nullopt},
        {"a boolean that is neither", 5, 17, "yes"},
        {"a verdict that is neither", 5, 18, "maybe"},
        {"a right row more than the count", 19, 18, "right"},
    };
    for (const Case& c : cases) {
        // A fresh sheet for every case, so that a refusal can only come from the one value
        // changed.
        auto rows = Sheet(18);
        rows[c.row][c.column] = c.value;
        std::vector<report::LoadedSheet> sheets;
        std::string error;
        EXPECT_FALSE(report::SheetsFromRows(rows, sheets, &error)) << c.what;
        EXPECT_NE(error.find("无法读取班级服务器上的练习记录"), std::string::npos) << c.what << ": " << error;
    }

    // Without row 20 there are 18 right rows and one wrong, while the counts still claim 18 and 2.
    auto short_ = Sheet(18);
    short_.pop_back();
    short_.back()[18] = "wrong";
    std::vector<report::LoadedSheet> sheets;
    std::string error;
    EXPECT_FALSE(report::SheetsFromRows(short_, sheets, &error)) << "19 rows";
    auto columns = Sheet(18);
    // The first row is left with eighteen columns, its verdict gone.
    columns[0].pop_back();
    EXPECT_FALSE(report::SheetsFromRows(columns, sheets, &error)) << "a column missing";
}

} // namespace
