/*
 * Turns the command line into a Request, or into one line of Chinese that says what is wrong and
 * how to write it. The shared reader in tool walks the arguments and calls back into handlers,
 * which collect levels and options as they come; rules that concern several arguments together are
 * checked once it has finished. Each level word is split at its repeat mark, read without regard
 * to full-width typing and expanded into one entry per sheet, so the order typed is the order
 * generated.
 */
#include "sheets/sheet_request.h"

#include "tool/command_line.h"
#include "tool/terminal.h"

#include <array>
#include <optional>
#include <utility>

namespace sheets {
namespace {

// The marks that may introduce a repeat count: the ASCII star, the multiplication sign and the
// full-width star that a Chinese input method types.
constexpr std::array<std::string_view, 3> kRepeatMarks{"*", "×", "＊"};

// A Chinese input method in full-width mode types "３" and "ｅａｓｙ"; they are read as their
// ASCII forms. Only digits and letters are mapped: no other sign has a meaning here.
std::string HalfWidth(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Read as unsigned, since a plain char may be negative from 0x80 up and would then never
        // equal 0xEF.
        const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
        // U+FF01..U+FF5E are EF BC 81..EF BD 9E in UTF-8 and stand for U+0021..U+007E.
        if (byte(i) == 0xEF && i + 2 < text.size() && (byte(i + 1) == 0xBC || byte(i + 1) == 0xBD) &&
            (byte(i + 2) & 0xC0) == 0x80) {
            // The low six bits of the last two bytes are joined and moved down to ASCII. "３" is EF
            // BC 93: 0x3C and 0x13 give 0xF13, less 0xF00 plus 0x20 is 0x33, the digit 3.
            const int ascii = ((byte(i + 1) & 0x3F) << 6 | (byte(i + 2) & 0x3F)) - 0xF00 + 0x20;
            const bool wanted = (ascii >= '0' && ascii <= '9') || (ascii >= 'A' && ascii <= 'Z') ||
                                (ascii >= 'a' && ascii <= 'z');
            if (wanted) {
                out += static_cast<char>(ascii);
                // Together with the loop's own step this passes all three bytes.
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// A repeat count: decimal digits only, 1..kMaxSheets. Returns the error text or an empty one.
std::string ReadCount(std::string_view argument, std::string_view digits, int& count)
{
    // A mark with nothing after it, as in "easy*", is an error and does not count as 1.
    if (digits.empty())
        return tool::Quoted(argument) + "的张数缺少数字";
    long long value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return tool::Quoted(argument) + "的张数不是整数";
        // Once past the maximum the value stops growing, at 100009 at the most, so no length of
        // digits overflows it. The loop still runs on, so that "99999x" is reported as no integer
        // and not as too large.
        if (value <= kMaxSheets)
            value = value * 10 + (c - '0');
    }
    if (value < 1)
        return tool::Quoted(argument) + "的张数至少为 1";
    if (value > kMaxSheets)
        return tool::Quoted(argument) + "的张数太大（最多 " + std::to_string(kMaxSheets) + " 张）";
    count = static_cast<int>(value);
    return {};
}

// One level argument: a level name with an optional repeat count. Returns the error text, which
// quotes the argument as it was typed.
std::string ReadLevelArgument(std::string_view argument, std::vector<engine::Level>& levels)
{
    // Without a mark the whole argument is the name and digits stays unset, which means one sheet.
    std::string_view name = argument;
    std::optional<std::string_view> digits;
    std::size_t at = std::string_view::npos;
    for (const auto mark : kRepeatMarks) {
        const auto found = argument.find(mark);
        // The earliest mark in the argument wins, whatever its place in the list. A mark that is
        // absent gives npos, which is never less than `at`. In "easy×2*3" the name is "easy" and
        // the digits "2*3", which ReadCount then refuses.
        if (found < at) {
            at = found;
            name = argument.substr(0, found);
            // The size is in bytes and differs: one for the star, two for "×", three for "＊".
            digits = argument.substr(found + mark.size());
        }
    }
    const auto level = engine::LevelFromName(HalfWidth(name));
    if (!level)
        return "未知的级别" + tool::Quoted(name);
    int count = 1;
    if (digits) {
        if (auto error = ReadCount(argument, HalfWidth(*digits), count); !error.empty())
            return error;
    }
    // Checked before anything is inserted, so the list never exceeds the limit, even when each
    // count alone is allowed: 9999 sheets and then "easy*2" make 10001.
    if (static_cast<long long>(levels.size()) + count > kMaxSheets)
        return "练习卷总数超过 " + std::to_string(kMaxSheets) + " 张";
    levels.insert(levels.end(), static_cast<std::size_t>(count), *level);
    return {};
}

} // namespace

ParseResult ParseArguments(const std::vector<std::string>& arguments)
{
    static constexpr std::array<tool::Option, 2> kOptions{{{"--json"}, {"--pdf", true}}};
    ParseResult result;
    Request& request = result.request;
    bool json = false;
    bool pdf = false;
    // Completes a problem with the accepted forms. It returns the result as it stands, so levels
    // read before the mistake are still in the request.
    auto fail = [&](std::string problem) {
        result.error = std::move(problem) + "。" + AcceptedForms();
        return result;
    };

    tool::Handlers handlers;
    // A returned text that is not empty is the error; an empty one accepts the word. The option
    // handler follows the same convention.
    handlers.word = [&](std::string_view word) { return ReadLevelArgument(word, request.levels); };
    handlers.option = [&](std::string_view option, const std::string& value) {
        if (option == "--json") {
            json = true;
        } else {
            pdf = true;
            request.pdfPath = value;
            // Reached by "--pdf=", where a value is given but has no characters.
            if (value.empty())
                return std::string("--pdf 的文件名为空");
        }
        return std::string();
    };
    handlers.describe = [](const tool::Misuse& misuse) {
        switch (misuse.kind) {
        // Leaves the switch for the message at the end, which also keeps the function returning a
        // value on every path.
        case tool::Misuse::Kind::UnknownOption:
            break;
        case tool::Misuse::Kind::ValueGiven:
            return misuse.option + " 不带值";
        case tool::Misuse::Kind::GivenTwice:
            return misuse.option + " 只能给一次";
        case tool::Misuse::Kind::MissingValue:
            // An empty word means that nothing could be quoted as the refused name. Otherwise the
            // message quotes it and shows how to write a name that starts with "-".
            if (misuse.word.empty())
                return misuse.option + " 后缺少文件名";
            return misuse.option + " 后缺少文件名（" + tool::Quoted(misuse.word) +
                   "不当作文件名；以“-”开头的文件名请写作 --pdf=文件 或 --pdf -- 文件）";
        }
        return "未知的选项" + tool::Quoted(misuse.option);
    };

    const tool::Reading reading = tool::ReadCommandLine(arguments, kOptions, handlers);
    request.help = reading.end == tool::Reading::End::Help;
    request.version = reading.end == tool::Reading::End::Version;
    if (reading.end == tool::Reading::End::Mistake)
        return fail(reading.error);
    // Help and version end here, before the checks below, so "--help" alone is not refused for
    // lacking a level.
    if (reading.end != tool::Reading::End::Read)
        return result;
    // Checked only now because the two options may stand in either order.
    if (json && pdf)
        return fail("--json 与 --pdf 只能选一个");
    if (request.levels.empty())
        return fail("没有给出级别");
    // json and pdf cannot both be set at this point, so the order of the tests does not matter.
    request.output = json ? Output::Json : pdf ? Output::Pdf : Output::Text;
    return result;
}

std::string AcceptedForms()
{
    return "用法：kousuan-sheets 级别[*N]... [--json | --pdf 文件]，级别为 简单、中等、困难"
           "（或 easy、medium、hard），N 为 1 到 " + std::to_string(kMaxSheets) + "；--help 显示说明";
}

std::string UsageText()
{
    // Taken from kMaxSheets, so that the help states the limit the parser enforces.
    const std::string max = std::to_string(kMaxSheets);
    return "用法：kousuan-sheets [--json | --pdf 文件] [--] 级别[*N]...\n"
           "列出口算程序启动后依次出的练习卷和答案：级别按做题的先后顺序给出。\n"
           "\n"
           "  级别          简单、中等、困难，或 easy、medium、hard（不分大小写）\n"
           "  级别*N        同一级别连续 N 张（也可写作 级别×N 或 级别＊N），N 为 1 到 " + max + "\n"
           "                全角的数字和字母同半角\n"
           "  --json        每张练习卷输出一行 JSON\n"
           "  --pdf 文件    写出可打印的 A4 练习卷，后附答案页；\n"
           "                以“-”开头的文件名写作 --pdf=文件 或 --pdf -- 文件\n"
           "  --            结束选项：其后的参数不再当作选项\n"
           "  --help        显示本说明\n"
           "  --version     显示版本\n"
           "\n"
           "不给 --json 或 --pdf 时输出文字清单。全部级别合计最多 " + max + " 张。\n"
           "例：kousuan-sheets 简单 '困难*3' --pdf 练习.pdf\n"
           "\n"
           "退出状态：0 成功；1 无法写出文件或清单（原有的文件保持不变）；\n"
           "2 参数有误（显示一行说明，不写出任何文件）。\n";
}

} // namespace sheets
