#include "report_request.h"

#include "journal/clock.h"

#include <optional>
#include <string_view>

namespace report {
namespace {

std::string Quoted(std::string_view text)
{
    return "“" + std::string(text) + "”";
}

bool IsValidUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >> 5 == 0x6 ? 2 : lead >> 4 == 0xE ? 3 : lead >> 3 == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += length;
    }
    return true;
}

// Walks the arguments, taking the value of an option from "--name=value" or from the next argument,
// which must not be an option itself.
class Arguments {
public:
    explicit Arguments(const std::vector<std::string>& arguments) : m_arguments(arguments) {}

    bool done() const { return m_next >= m_arguments.size(); }

    // The next argument; for "--name=value", the name, with the value kept for Value().
    std::string_view Next()
    {
        std::string_view argument = m_arguments[m_next++];
        m_inlineValue.reset();
        const auto equals = argument.find('=');
        if (argument.starts_with("--") && equals != std::string_view::npos) {
            m_inlineValue = argument.substr(equals + 1);
            argument = argument.substr(0, equals);
        }
        return argument;
    }

    bool HasInlineValue() const { return m_inlineValue.has_value(); }

    // The value of option, or nothing with *error set.
    std::optional<std::string> Value(std::string_view option, std::string_view what, std::string& error)
    {
        if (m_inlineValue)
            return std::string(*m_inlineValue);
        if (done() || m_arguments[m_next].starts_with("-")) {
            error = "选项" + Quoted(option) + "后面缺少" + std::string(what) +
                    (done() ? std::string() : "（" + Quoted(m_arguments[m_next]) + "是选项）");
            return std::nullopt;
        }
        return m_arguments[m_next++];
    }

private:
    const std::vector<std::string>& m_arguments;
    std::size_t m_next = 0;
    std::optional<std::string_view> m_inlineValue;
};

struct Seen {
    bool pdf = false, open = false, csv = false, rows = false, forget = false;
    int outputs() const { return pdf + open + csv + forget; }
};

std::string ReadDate(const std::string& option, const std::string& value, std::optional<std::string>& into)
{
    if (into)
        return "选项" + Quoted(option) + "只能给一次";
    if (!journal::IsIsoDate(value))
        return Quoted(value) + "不是日期：" + option + " 的日期写作 YYYY-MM-DD，例如 2025-03-01";
    into = value;
    return {};
}

// Reads one option and its value into request; returns the error text or an empty one.
std::string ReadOption(std::string_view option, Arguments& arguments, Request& request, Seen& seen)
{
    std::string error;
    const std::string name(option);
    const auto flag = [&](bool& was) {
        if (arguments.HasInlineValue())
            return "选项" + Quoted(option) + "不带值";
        if (was)
            return "选项" + Quoted(option) + "只能给一次";
        was = true;
        return std::string();
    };
    if (option == "--help")
        return flag(request.help);
    if (option == "--version")
        return flag(request.version);
    if (option == "--open")
        return flag(seen.open);
    if (option == "--csv")
        return flag(seen.csv);
    if (option == "--rows")
        return flag(seen.rows);
    if (option == "--forget")
        return flag(seen.forget);
    if (option == "--yes")
        return flag(request.yes);
    if (option == "--pdf") {
        const auto value = arguments.Value(option, "文件名", error);
        if (!value)
            return error;
        if (seen.pdf)
            return "选项" + Quoted(option) + "只能给一次";
        if (value->empty())
            return "选项" + Quoted(option) + "的文件名是空的";
        seen.pdf = true;
        request.pdfPath = *value;
        return {};
    }
    if (option == "--journal") {
        const auto value = arguments.Value(option, "文件名", error);
        if (!value)
            return error;
        if (value->empty())
            return "选项" + Quoted(option) + "的文件名是空的";
        request.journals.push_back(*value);
        return {};
    }
    if (option == "--account") {
        const auto value = arguments.Value(option, "账户名", error);
        if (!value)
            return error;
        if (request.filter.account)
            return "选项" + Quoted(option) + "只能给一次";
        if (!IsValidUtf8(*value))
            return "账户名不是有效的 UTF-8 文字";
        request.filter.account = *value;
        return {};
    }
    if (option == "--level") {
        const auto value = arguments.Value(option, "级别", error);
        if (!value)
            return error;
        if (request.filter.level)
            return "选项" + Quoted(option) + "只能给一次";
        request.filter.level = engine::LevelFromName(*value);
        if (!request.filter.level)
            return "未知的级别" + Quoted(*value) + "（可用：简单、中等、困难，或 easy、medium、hard）";
        return {};
    }
    if (option == "--since" || option == "--until") {
        const auto value = arguments.Value(option, "日期", error);
        if (!value)
            return error;
        return ReadDate(name, *value, option == "--since" ? request.filter.since : request.filter.until);
    }
    return "未知的选项" + Quoted(option);
}

} // namespace

ParseResult ParseArguments(const std::vector<std::string>& list)
{
    ParseResult result;
    Request& request = result.request;
    Seen seen;
    Arguments arguments(list);
    bool optionsEnded = false;
    while (!arguments.done()) {
        const std::string_view argument = arguments.Next();
        if (!optionsEnded && argument == "--" && !arguments.HasInlineValue()) {
            optionsEnded = true;
        } else if (!optionsEnded && argument.starts_with("-") && argument != "-") {
            if (auto error = ReadOption(argument, arguments, request, seen); !error.empty()) {
                result.error = error;
                return result;
            }
        } else {
            result.error = "多余的参数" + Quoted(argument) + "：kousuan-report 不读取文件名参数，练习记录用 --journal 指定";
            return result;
        }
    }
    if (request.help || request.version)
        return result;
    if (seen.outputs() > 1) {
        result.error = "--pdf、--open、--csv 和 --forget 只能选一个";
    } else if (seen.rows && !seen.csv) {
        result.error = "--rows 只能和 --csv 一起用";
    } else if (request.yes && !seen.forget) {
        result.error = "--yes 只能和 --forget 一起用";
    } else if (request.filter.since && request.filter.until && *request.filter.since > *request.filter.until) {
        result.error = "开始日期 " + *request.filter.since + " 晚于结束日期 " + *request.filter.until;
    }
    request.output = seen.pdf      ? Output::Pdf
                     : seen.open   ? Output::Open
                     : seen.forget ? Output::Forget
                     : seen.csv    ? (seen.rows ? Output::CsvRows : Output::Csv)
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
           "  --open           把 PDF 报告写进临时文件，用桌面的查看程序打开\n"
           "  --csv            CSV（RFC 4180），每张练习一行\n"
           "  --csv --rows     CSV，每道题一行\n"
           "  --forget         说出选中的练习有多少张；加上 --yes 就删除它们\n"
           "\n"
           "选择练习：\n"
           "  --account 账户名  只看这个账户\n"
           "  --level 级别      只看这个级别：简单、中等、困难（或 easy、medium、hard）\n"
           "  --since 日期      从这一天起（YYYY-MM-DD）\n"
           "  --until 日期      到这一天为止（YYYY-MM-DD）\n"
           "  --journal 文件    读这个练习记录，而不是本用户的；可以给多次，合在一起\n"
           "\n"
           "  --help           显示这段说明\n"
           "  --version        显示版本\n"
           "  --               选项到此为止\n"
           "\n"
           "本用户的练习记录在 $XDG_DATA_HOME/kousuan/journal.sqlite3（通常是\n"
           "~/.local/share/kousuan/journal.sqlite3）。\n"
           "退出状态：0 成功，1 练习记录无法读取或文件无法写入，2 命令行有误。\n";
}

} // namespace report
