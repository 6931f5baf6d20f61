/*
 * Gives each question kind its two fixed texts, the name the journal stores and a Chinese label.
 */
#include "journal/records.h"

namespace journal {
namespace {

struct KindNames {
    std::string_view stored;
    std::string_view label;
};

// Indexed by the value of QuestionKind, so the entries must keep the enumerators' order.
constexpr std::array<KindNames, kQuestionKinds> kKinds{{
    {"add", "整数加法"},
    {"subtract", "整数减法"},
    {"multiply", "整数乘法"},
    {"divide", "整数除法（带余数）"},
    {"fraction-add", "分数加法"},
    {"fraction-subtract", "分数减法"},
}};

} // namespace

std::string_view KindName(QuestionKind kind)
{
    return kKinds[static_cast<std::size_t>(kind)].stored;
}

std::string_view KindLabel(QuestionKind kind)
{
    return kKinds[static_cast<std::size_t>(kind)].label;
}

} // namespace journal
