/*
 * Reads arguments from left to right against a table of options, handing each word and option to
 * the caller's handlers as soon as it is recognised. The first mistake, or a request for help or
 * the version, ends the reading: what follows goes unread, but earlier handler calls have already
 * had their effect. The reader only classifies a misuse; handlers.describe puts it into words.
 */
#include "tool/command_line.h"

#include <algorithm>
#include <set>

namespace tool {
namespace {

bool LooksLikeOption(std::string_view word)
{
    // A dash alone counts as a word.
    return word.size() > 1 && word.front() == '-';
}

} // namespace

Reading ReadCommandLine(const std::vector<std::string>& arguments, std::span<const Option> options,
                        const Handlers& handlers)
{
    Reading reading;
    const auto mistake = [&](std::string message) {
        reading.end = Reading::End::Mistake;
        reading.error = std::move(message);
        return reading;
    };
    const auto misuse = [&](Misuse::Kind kind, std::string_view option, std::string_view word = {}) {
        return mistake(handlers.describe(Misuse{kind, std::string(option), std::string(word)}));
    };
    std::set<std::string_view> given;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (optionsEnded || !LooksLikeOption(argument)) {
            // An empty string from a handler means the argument was accepted.
            if (auto error = handlers.word(argument); !error.empty())
                return mistake(std::move(error));
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // Only arguments with two dashes split at the equals sign: --pdf=a gives the name --pdf,
        // while -c=1 is looked up whole.
        const std::size_t equals = argument.starts_with("--") ? argument.find('=') : std::string_view::npos;
        const std::string_view name = argument.substr(0, equals);
        const bool inlineValue = equals != std::string_view::npos;
        if (name == "--help" || name == "-h" || name == "--version") {
            if (inlineValue)
                return misuse(Misuse::Kind::ValueGiven, name);
            reading.end = name == "--version" ? Reading::End::Version : Reading::End::Help;
            return reading;
        }
        const auto option = std::find_if(options.begin(), options.end(),
                                         [&](const Option& known) { return known.name == name; });
        if (option == options.end())
            return misuse(Misuse::Kind::UnknownOption, name);
        // insert reports false when the name is already in the set, so a second use is caught
        // before its value is read.
        if (!option->gathers && !given.insert(option->name).second)
            return misuse(Misuse::Kind::GivenTwice, option->name);
        std::string value;
        if (!option->takesValue) {
            if (inlineValue)
                return misuse(Misuse::Kind::ValueGiven, option->name);
        } else if (inlineValue) {
            value = argument.substr(equals + 1);
        } else {
            // In "--pdf -- -a.pdf" the -- ends the options and the word after it still becomes the
            // value, which lets a separate value begin with a dash.
            if (i + 1 < arguments.size() && arguments[i + 1] == "--") {
                optionsEnded = true;
                ++i;
            } else if (i + 1 < arguments.size() && (LooksLikeOption(arguments[i + 1]) || arguments[i + 1] == "-")) {
                return misuse(Misuse::Kind::MissingValue, option->name, arguments[i + 1]);
            }
            // Tested after the step over --, so "--pdf --" also ends here instead of reading past
            // the last argument.
            if (i + 1 == arguments.size())
                return misuse(Misuse::Kind::MissingValue, option->name);
            value = arguments[++i];
        }
        if (auto error = handlers.option(option->name, value); !error.empty())
            return mistake(std::move(error));
    }
    return reading;
}

std::string PlainMisuse(const Misuse& misuse)
{
    switch (misuse.kind) {
    case Misuse::Kind::ValueGiven:
        return "选项 " + misuse.option + " 不带值";
    case Misuse::Kind::GivenTwice:
        return "选项 " + misuse.option + " 只能给一次";
    case Misuse::Kind::UnknownOption:
    case Misuse::Kind::MissingValue:
        break;
    }
    return "未知的选项：" + misuse.option;
}

} // namespace tool
