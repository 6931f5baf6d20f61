#include "journal/records.h"

#include <algorithm>
#include <cctype>

namespace journal {
namespace {

struct LevelNames {
    Level level;
    std::string_view chinese;
    std::string_view english;
};

constexpr std::array<LevelNames, 3> kLevels{{
    {Level::Easy, "简单", "easy"},
    {Level::Medium, "中等", "medium"},
    {Level::Hard, "困难", "hard"},
}};

struct KindNames {
    QuestionKind kind;
    std::string_view stored;
    std::string_view label;
};

constexpr std::array<KindNames, kQuestionKinds> kKinds{{
    {QuestionKind::Add, "add", "整数加法"},
    {QuestionKind::Subtract, "subtract", "整数减法"},
    {QuestionKind::Multiply, "multiply", "整数乘法"},
    {QuestionKind::Divide, "divide", "整数除法（带余数）"},
    {QuestionKind::FractionAdd, "fraction-add", "分数加法"},
    {QuestionKind::FractionSubtract, "fraction-subtract", "分数减法"},
}};

constexpr std::array<std::string_view, 3> kForms{"Single", "QuotientRemainder", "Fraction"};

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

std::string_view LevelName(Level level)
{
    return kLevels[static_cast<std::size_t>(level)].chinese;
}

std::optional<Level> LevelFromName(std::string_view name)
{
    for (const auto& names : kLevels) {
        if (name == names.chinese || EqualIgnoringAsciiCase(name, names.english))
            return names.level;
    }
    return std::nullopt;
}

std::string_view KindName(QuestionKind kind)
{
    return kKinds[static_cast<std::size_t>(kind)].stored;
}

std::string_view KindLabel(QuestionKind kind)
{
    return kKinds[static_cast<std::size_t>(kind)].label;
}

std::optional<QuestionKind> KindFromName(std::string_view name)
{
    for (const auto& names : kKinds) {
        if (name == names.stored)
            return names.kind;
    }
    return std::nullopt;
}

QuestionKind KindOf(engine::AnswerForm form, std::string_view question)
{
    // Only a subtraction writes an ASCII minus; ＋ is the full-width plus of every sum.
    const bool minus = question.find('-') != std::string_view::npos;
    switch (form) {
    case engine::AnswerForm::Fraction:
        return minus ? QuestionKind::FractionSubtract : QuestionKind::FractionAdd;
    case engine::AnswerForm::QuotientRemainder:
        return QuestionKind::Divide;
    case engine::AnswerForm::Single:
        break;
    }
    if (minus)
        return QuestionKind::Subtract;
    return question.find("×") != std::string_view::npos ? QuestionKind::Multiply : QuestionKind::Add;
}

std::string_view FormName(engine::AnswerForm form)
{
    return kForms[static_cast<std::size_t>(form)];
}

std::optional<engine::AnswerForm> FormFromName(std::string_view name)
{
    for (std::size_t i = 0; i < kForms.size(); ++i) {
        if (name == kForms[i])
            return static_cast<engine::AnswerForm>(i);
    }
    return std::nullopt;
}

} // namespace journal
