/*
 * Turns the command line into a Request, or into an error text in Chinese. ParseArguments hands
 * tool::ReadCommandLine the option table and three handlers; ReadOption checks single values and
 * stores them, while Seen notes which outputs were asked for. Rules that involve several options
 * are checked only after reading has finished, so the order of the options does not matter to
 * them. The one Output value is worked out last, from Seen.
 */
#include "report/report_request.h"

#include "journal/clock.h"
#include "text/utf8.h"
#include "tool/command_line.h"
#include "tool/terminal.h"

#include <array>
#include <optional>
#include <string_view>

namespace report {
namespace {

using tool::Quoted;

// The first flag marks an option that takes a value, the second one that may be repeated. An
// option added here also needs its own branch in ReadOption, whose last branch takes whatever is
// left for a date, and a line in UsageText.
constexpr std::array<tool::Option, 12> kOptions{{
    {"--pdf", true},
    {"--export", true},
    {"--open"},
    {"--csv"},
    {"--rows"},
    {"--forget"},
    {"--yes"},
    {"--account", true},
    {"--level", true},
    {"--since", true},
    {"--until", true},
    {"--journal", true, true},
}};

// Kept apart from Request because its single output could not show that two were asked for.
struct Seen {
    bool pdf = false, open = false, csv = false, rows = false, forget = false, exported = false;
    // Adds the flags as 0 or 1. rows is left out since it only modifies --csv: --csv --rows counts
    // 1, --csv --pdf counts 2.
    int outputs() const { return pdf + open + csv + forget + exported; }
};

// What the value of an option names, for the message when it is missing.
std::string_view ValueOf(std::string_view option)
{
    if (option == "--account")
        return "账户名";
    if (option == "--level")
        return "级别";
    if (option == "--since" || option == "--until")
        return "日期";
    // Reached by --pdf, --export and --journal; an option with another kind of value needs a case
    // above.
    return "文件名";
}

std::string Describe(const tool::Misuse& misuse)
{
    const std::string option = Quoted(misuse.option);
    switch (misuse.kind) {
    case tool::Misuse::Kind::UnknownOption:
        break;
    case tool::Misuse::Kind::ValueGiven:
        return "选项" + option + "不带值";
    case tool::Misuse::Kind::GivenTwice:
        return "选项" + option + "只能给一次";
    case tool::Misuse::Kind::MissingValue:
        // A non-empty word is the option that stood where the value was expected, and the message
        // names it.
        return "选项" + option + "后面缺少" + std::string(ValueOf(misuse.option)) +
               (misuse.word.empty() ? std::string() : "（" + Quoted(misuse.word) + "是选项）");
    }
    return "未知的选项" + option;
}

// Leaves into untouched when the date is refused. The date stays text, which ParseArguments later
// compares as text.
std::string ReadDate(std::string_view option, const std::string& value, std::optional<std::string>& into)
{
    if (!journal::IsIsoDate(value))
        return Quoted(value) + "不是日期：" + std::string(option) + " 的日期写作 YYYY-MM-DD，例如 2025-03-01";
    into = value;
    return {};
}

// Takes one option and its value into request; returns the error text or an empty one.
std::string ReadOption(std::string_view option, const std::string& value, Request& request, Seen& seen)
{
    // Refuses an empty name, as in --pdf=, before storing it. Both returns must be std::string,
    // because the lambda's return type is deduced from them.
    const auto fileName = [&](std::string& into) {
        if (value.empty())
            return "选项" + Quoted(option) + "的文件名是空的";
        into = value;
        return std::string();
    };
    if (option == "--open")
        seen.open = true;
    else if (option == "--csv")
        seen.csv = true;
    else if (option == "--rows")
        seen.rows = true;
    else if (option == "--forget")
        seen.forget = true;
    else if (option == "--yes")
        request.yes = true;
    else if (option == "--pdf") {
        seen.pdf = true;
        return fileName(request.pdfPath);
    } else if (option == "--export") {
        seen.exported = true;
        return fileName(request.exportPath);
    } else if (option == "--journal")
        return fileName(request.journals.emplace_back());
    else if (option == "--account") {
        if (!kousuan::isValidUtf8(value))
            return "账户名不是有效的 UTF-8 文字";
        request.filter.account = value;
    } else if (option == "--level") {
        // An unknown name leaves the filter's level empty, which is what the test below relies on.
        request.filter.level = engine::LevelFromName(value);
        if (!request.filter.level)
            return "未知的级别" + Quoted(value) + "（可用：简单、中等、困难，或 easy、medium、hard）";
    } else {
        return ReadDate(option, value, option == "--since" ? request.filter.since : request.filter.until);
    }
    return {};
}

} // namespace

// A caller must look at error before using request, which may be partly filled when an error is
// set.
ParseResult ParseArguments(const std::vector<std::string>& list)
{
    ParseResult result;
    Request& request = result.request;
    Seen seen;
    tool::Handlers handlers;
    handlers.word = [](std::string_view word) {
        return "多余的参数" + Quoted(word) + "：kousuan-report 不读取文件名参数，练习记录用 --journal 指定";
    };
    handlers.option = [&](std::string_view option, const std::string& value) {
        return ReadOption(option, value, request, seen);
    };
    handlers.describe = Describe;
    const tool::Reading reading = tool::ReadCommandLine(list, kOptions, handlers);
    request.help = reading.end == tool::Reading::End::Help;
    request.version = reading.end == tool::Reading::End::Version;
    result.error = reading.error;
    // After help, version or a misuse the checks on combinations are skipped, so they cannot
    // replace the reader's own error, and output keeps its initial value.
    if (reading.end != tool::Reading::End::Read)
        return result;
    const journal::Filter& filter = request.filter;
    // The first rule broken gives the message. Once this one has passed, at most one output is
    // set, so the later tests need not consider mixtures such as --export with --csv.
    if (seen.outputs() > 1) {
        result.error = "--pdf、--open、--csv、--forget 和 --export 只能选一个";
    } else if (seen.exported && (filter.account || filter.level || filter.since || filter.until)) {
        result.error = "--export 复制整个练习记录，不能和 --account、--level、--since、--until 一起用";
    } else if (seen.exported && request.journals.size() > 1) {
        result.error = "--export 一次只复制一个练习记录";
    } else if (seen.rows && !seen.csv) {
        result.error = "--rows 只能和 --csv 一起用";
    } else if (request.yes && !seen.forget) {
        // Text order equals date order for YYYY-MM-DD: 2025-03-01 sorts before 2025-10-01 at the
        // first digit of the month. Equal dates pass and select a single day.
        result.error = "--yes 只能和 --forget 一起用";
    } else if (request.filter.since && request.filter.until && *request.filter.since > *request.filter.until) {
        result.error = "开始日期 " + *request.filter.since + " 晚于结束日期 " + *request.filter.until;
    }
    // With no error at most one of these flags is set, so their order decides nothing; with none
    // set the summary is chosen. It is also filled in after a failed check: --csv --forget yields
    // Forget beside the error.
    request.output = seen.pdf        ? Output::Pdf
                     : seen.exported ? Output::Export
                     : seen.open     ? Output::Open
                     : seen.forget   ? Output::Forget
                     : seen.csv      ? (seen.rows ? Output::CsvRows : Output::Csv)
                                     : Output::Summary;
    return result;
}

std::string UsageText()
{
    return "用法：kousuan-report [选项]\n"
           "口算的练习记录：每张提交过的练习，按日期和级别汇总，并列出最近答错的题目。\n"
           "\n"
           "输出（只选一个；不选时在终端里显示汇总）：\n"
           "  --pdf 文件       写出 A4 的 PDF 成绩报告（图表和答错的题目）\n"
           "  --open           用桌面的查看程序打开 PDF 成绩报告（每个用户保留一份）\n"
           "  --csv            CSV（RFC 4180），每张练习一行\n"
           "  --csv --rows     CSV，每道题一行\n"
           "  --forget         说出选中的练习有多少张；加上 --yes 就删除它们\n"
           "  --export 文件    把整个练习记录复制成一个文件（口算正在运行时也完整）\n"
           "\n"
           "选择练习：\n"
           "  --account 账户名  只看这个账户\n"
           "  --level 级别      只看这个级别：简单、中等、困难（或 easy、medium、hard）\n"
           "  --since 日期      从这一天起（YYYY-MM-DD）\n"
           "  --until 日期      到这一天为止（YYYY-MM-DD）\n"
           "  --journal 文件    读这个练习记录，而不是本用户的；可以给多次，合在一起\n"
           "\n"
           "  --help, -h       显示这段说明\n"
           "  --version        显示版本\n"
           "  --               选项到此为止；以“-”开头的值写作 --选项=值\n"
           "\n"
           "本用户的练习记录在 $XDG_DATA_HOME/kousuan/journal.sqlite3（通常是\n"
           "~/.local/share/kousuan/journal.sqlite3）。\n"
           "退出状态：0 成功，1 练习记录无法读取或文件无法写入，2 命令行有误。\n";
}

} // namespace report
