// The columns a terminal gives a text, which line up kousuan-sheets' listing and kousuan-report's
// summary alike.
#include "tool/terminal.h"

#include <gtest/gtest.h>

namespace {

struct Width {
    const char* name;
    const char* utf8;
    int columns;
};

class DisplayWidth : public ::testing::TestWithParam<Width> {};

TEST_P(DisplayWidth, CountsWideCharactersTwice)
{
    EXPECT_EQ(tool::DisplayWidth(GetParam().utf8), GetParam().columns) << GetParam().utf8;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DisplayWidth,
    ::testing::Values(Width{"empty", "", 0}, Width{"ascii", "12+7=", 5}, Width{"ideographs", "口算", 4},
                      Width{"remainderSeparator", "3 …… 1", 6}, Width{"fullWidthForms", "１２＝", 6},
                      Width{"hangul", "한", 2}, Width{"emoji", "😀", 2}, Width{"pictograph", "🌏", 2},
                      Width{"supplementaryIdeograph", "𠀀", 2}, Width{"otherSupplementary", "𝄞", 1},
                      Width{"notUtf8", "\xB5\xC7", 2}, Width{"cutShort", "a\xE5\x8F", 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Columns, PadToTheWidthAndKeepOneSpace)
{
    EXPECT_EQ(tool::Padded("口算", 6), "口算  ");
    EXPECT_EQ(tool::Padded("口算口算", 6), "口算口算 ");
    EXPECT_EQ(tool::RightAligned("84%", 5), "  84%");
    EXPECT_EQ(tool::RightAligned("口算口算", 6), "口算口算");
}

} // namespace
