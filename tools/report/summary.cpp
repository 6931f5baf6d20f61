/*
 * Turns stored practice sheets into totals and lays those totals out as Chinese text for a
 * terminal. Summarize asks the journals for sheets, tallies by kind and the latest wrong answers,
 * then adds the sheets up overall and by day, account and level. TerminalSummary reads only the
 * filled Summary, so Summarize must have succeeded first. The small formatters for time, percent
 * and typed answers keep the figures alike wherever they are printed.
 */
#include "report/summary.h"

#include "report/csv.h"

#include "tool/terminal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>

namespace report {
namespace {

constexpr int kTerminalDays = 14;  // days with practice listed one by one when no dates are asked for
// Caps the printed list only; Summarize takes its own limit, wrongRows, so a Summary may hold
// more.
constexpr int kTerminalWrong = 10; // latest wrong answers in the terminal

// The known levels in their own order, then any level of a newer version by its text.
int LevelOrder(const journal::StoredLevel& level)
{
    // All unknown levels share this one number, so a sort key needs the level's text as well to
    // keep them apart.
    return level.known() ? static_cast<int>(*level.known()) : static_cast<int>(engine::kLevels.size());
}

} // namespace

std::string Shown(const std::string& typed)
{
    // An answer left empty gets a visible mark, since a blank would look like a gap in the line.
    return typed.empty() ? "（空）" : tool::Printable(typed);
}

std::int64_t WholeSeconds(double seconds)
{
    // Negative times become 0, and halves round up: 59.5 gives 60. With 0.0 as the first argument
    // of max, a NaN also gives 0.
    return std::llround(std::max(0.0, seconds));
}

std::string Duration(std::int64_t total)
{
    total = std::max<std::int64_t>(0, total);
    // 3725 gives 1 小时 2 分 5 秒 and 3600 gives 1 小时 0 分: zero seconds are dropped only in this form,
    // while 60 still gives 1 分 0 秒.
    if (total >= 3600)
        return std::to_string(total / 3600) + " 小时 " + std::to_string(total % 3600 / 60) + " 分" +
               (total % 60 ? " " + std::to_string(total % 60) + " 秒" : "");
    if (total >= 60)
        return std::to_string(total / 60) + " 分 " + std::to_string(total % 60) + " 秒";
    return std::to_string(total) + " 秒";
}

std::string Percent(std::int64_t right, std::int64_t rows)
{
    // No rows means no rate, and the division below would be 0 by 0.
    if (rows == 0)
        return "-";
    // Rounds to the nearest whole, so 199 of 200 (99.5) shows as 100% despite a wrong answer.
    return std::to_string(std::lround(100.0 * static_cast<double>(right) / static_cast<double>(rows))) + "%";
}

std::string TypedAnswer(const journal::StoredRow& row)
{
    if (!row.secondShown)
        return Shown(row.typedFirst);
    const char* separator = row.form == engine::AnswerForm::Fraction ? "/" : " …… ";
    return Shown(row.typedFirst) + separator + Shown(row.typedSecond);
}

bool Summarize(Journals& journals, const journal::Filter& filter, int wrongRows, Summary& summary,
               std::string* error)
{
    // Set before the reads; NoSheets uses it to tell an empty selection from an empty journal.
    summary.filtered = filter.account || filter.level || filter.since || filter.until;
    // The reads stop at the first failure, which can leave summary partly filled. The totals below
    // are added to, not reset, so the caller must pass a fresh Summary.
    if (!journals.Sheets(filter, summary.sheets, error) || !journals.KindTallies(filter, summary.kinds, error) ||
        !journals.LatestWrong(filter, wrongRows, summary.latestWrong, error))
        return false;
    std::set<std::string> accounts;
    // The key's order becomes the order of summary.days: date, account, level. Its last part is a
    // view, so the text it refers to must outlive the map.
    std::map<std::tuple<std::string, std::string, int, std::string_view>, DayTotals> days;
    for (const Sheet& sheet : summary.sheets) {
        const journal::StoredSheet& s = sheet.stored;
        accounts.insert(s.account);
        summary.right += s.right;
        summary.rows += s.right + s.wrong;
        // Rounded for each sheet before adding, so the day totals sum exactly to the overall
        // total: two sheets of 1.5 seconds count as 4, not 3.
        const std::int64_t seconds = WholeSeconds(s.seconds);
        summary.seconds += seconds;
        DayTotals& day = days[{s.gradedAt.substr(0, 10), s.account, LevelOrder(s.level), s.level.text()}];
        day.day = s.gradedAt.substr(0, 10);
        day.account = s.account;
        day.level = s.level;
        day.sheets += 1;
        day.right += s.right;
        day.rows += s.right + s.wrong;
        day.seconds += seconds;
    }
    summary.accounts.assign(accounts.begin(), accounts.end());
    for (auto& [key, day] : days)
        summary.days.push_back(std::move(day));
    return true;
}

std::string NoSheets(const Summary& summary)
{
    return summary.filtered ? "没有符合条件的练习记录。" : "还没有练习记录。";
}

std::string TerminalSummary(const Summary& summary, bool dateFiltered)
{
    if (summary.sheets.empty())
        return NoSheets(summary) + "\n";
    const bool manyAccounts = summary.accounts.size() > 1;
    std::string out = "口算练习成绩";
    if (!manyAccounts && !summary.accounts.front().empty())
        out += "：" + Shown(summary.accounts.front());
    // The range is taken from the first and last sheet, so it relies on the sheets being in order
    // of grading.
    out += "（" + tool::Printable(summary.sheets.front().stored.gradedAt.substr(0, 10)) + " 至 " +
           tool::Printable(summary.sheets.back().stored.gradedAt.substr(0, 10)) + "）\n";
    if (manyAccounts)
        out += std::to_string(summary.accounts.size()) + " 个账户\n";
    out += "共 " + std::to_string(summary.sheets.size()) + " 张练习，" + std::to_string(summary.rows) + " 道题，答对 " +
           std::to_string(summary.right) + " 道（" + Percent(summary.right, summary.rows) + "），用时 " +
           Duration(summary.seconds) + "\n\n";

    // These column widths are repeated in the rows below; change both together.
    out += "按日期和级别：\n  " + tool::Padded("日期", 12) + (manyAccounts ? tool::Padded("账户", 12) : "") + tool::Padded("级别", 6) +
           tool::RightAligned("张数", 4) + tool::RightAligned("答对/题数", 12) + tool::RightAligned("正确率", 8) + "  用时\n";
    std::set<std::string> lastDays;
    // Walks back from the newest day. One date can have several entries, by account and level, so
    // the set counts distinct dates; the 15th is taken out again and ends the walk.
    for (auto day = summary.days.rbegin(); day != summary.days.rend(); ++day) {
        lastDays.insert(day->day);
        if (!dateFiltered && lastDays.size() > static_cast<std::size_t>(kTerminalDays)) {
            lastDays.erase(day->day);
            break;
        }
    }
    bool earlier = false;
    for (const DayTotals& day : summary.days) {
        if (!lastDays.count(day.day)) {
            earlier = true;
            continue;
        }
        out += "  " + tool::Padded(tool::Printable(day.day), 12) +
               (manyAccounts ? tool::Padded(Shown(day.account), 12) : "") +
               tool::Padded(tool::Printable(day.level.text()), 6) + tool::RightAligned(std::to_string(day.sheets), 4) +
               tool::RightAligned(std::to_string(day.right) + "/" + std::to_string(day.rows), 12) +
               tool::RightAligned(Percent(day.right, day.rows), 8) + "  " + Duration(day.seconds) + "\n";
    }
    if (earlier)
        out += "  （只列出有练习的最后 " + std::to_string(kTerminalDays) + " 天；更早的用 --since 和 --until 来看）\n";

    std::vector<journal::KindTally> kinds;
    for (const auto& kind : summary.kinds) {
        if (kind.wrong > 0)
            kinds.push_back(kind);
    }
    // Stable, so kinds with equally many wrong answers keep the order of the tallies.
    std::stable_sort(kinds.begin(), kinds.end(), [](const auto& a, const auto& b) { return a.wrong > b.wrong; });
    out += "\n最常答错的题型：\n";
    if (kinds.empty())
        out += "  没有答错的题目\n";
    for (const auto& kind : kinds) {
        const auto label = journal::KindLabel(*kind.kind.known());
        out += "  " + tool::Padded(std::string(label), 20) + "错 " + std::to_string(kind.wrong) + " 道，共 " +
               std::to_string(kind.rows) + " 道，正确率 " + Percent(kind.rows - kind.wrong, kind.rows) + "\n";
    }

    if (!summary.latestWrong.empty()) {
        out += "\n最近答错的题目（写的答案，正确答案）：\n";
        const std::size_t count = std::min<std::size_t>(summary.latestWrong.size(), kTerminalWrong);
        for (std::size_t i = 0; i < count; ++i) {
            const auto& wrong = summary.latestWrong[i];
            // Cuts date and minutes out of the ISO time: 2024-05-03T14:07:09 gives 2024-05-03
            // 14:07.
            const std::string when = wrong.sheet.gradedAt.substr(0, 10) + " " + wrong.sheet.gradedAt.substr(11, 5);
            out += "  " + tool::Printable(when) + "  " +
                   (manyAccounts ? tool::Padded(Shown(wrong.sheet.account), 10) : "") +
                   tool::Printable(wrong.sheet.level.text()) + " " +
                   tool::Padded("第 " + std::to_string(wrong.sheet.sheet) + " 张第 " + std::to_string(wrong.row.row) + " 题", 18) +
                   tool::Padded(tool::Printable(wrong.row.question), 18) + "写 " +
                   tool::Padded(TypedAnswer(wrong.row), 14) + "应为 ";
            const std::string reason = ReasonOf(wrong.row);
            // The answer is padded only when a reason follows, which avoids trailing spaces.
            out += (reason.empty() ? AnswerOf(wrong.row) : tool::Padded(AnswerOf(wrong.row), 12) + reason) + "\n";
        }
    }
    return out;
}

} // namespace report
