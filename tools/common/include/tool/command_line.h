// The one command-line reading of the companion programs. The rules are the same in each:
//   - the words are read in order; the first mistake, or --help (-h) or --version, ends the reading,
//     so the words after --help go unread and a mistake before it is still a mistake;
//   - "--" ends the options: every word after it is an argument, "--help" too;
//   - an option's value is written "--name=value" or as the next word; a next word that starts with
//     "-" is never taken for a value (such a value is written "--name=value", or "--name -- value");
//   - an option given twice is a mistake, except one that gathers its values (kousuan-report's
//     --journal); an option without a value given one with "=" is a mistake;
//   - "-" alone is an argument, not an option.
// The program words every mistake itself, in Chinese, and decides what its words and values mean.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tool {

struct Option {
    std::string_view name;   // with its dashes: "--pdf"
    bool takesValue = false;
    bool gathers = false;    // may be given again, each time with another value
};

// A mistake the reading finds itself, for the program to word.
struct Misuse {
    enum class Kind {
        UnknownOption, // option: the word as typed, up to any "="
        ValueGiven,    // an option without a value was written "--name=value"
        GivenTwice,
        MissingValue,  // word: the word that was refused as the value, or empty at the end
    };
    Kind kind;
    std::string option;
    std::string word;
};

struct Handlers {
    // An argument that is no option; returns the message of its mistake, or an empty text.
    std::function<std::string(std::string_view word)> word;
    // An option with its value (empty for one that takes none); returns the message of its mistake.
    std::function<std::string(std::string_view option, const std::string& value)> option;
    // The message of a mistake the reading found.
    std::function<std::string(const Misuse& misuse)> describe;
};

struct Reading {
    enum class End { Read, Help, Version, Mistake };
    End end = End::Read;
    std::string error; // for Mistake: the program's message
};

// The wording of a mistake for a program whose options take no values: "选项 --x 不带值",
// "选项 --x 只能给一次", and "未知的选项：--x" for any other.
std::string PlainMisuse(const Misuse& misuse);

// Reads the arguments after the program name (UTF-8, as the shell hands them over).
Reading ReadCommandLine(const std::vector<std::string>& arguments, std::span<const Option> options,
                        const Handlers& handlers);

} // namespace tool
