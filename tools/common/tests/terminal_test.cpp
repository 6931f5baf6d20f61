// The columns a terminal gives a text, which line up kousuan-sheets' listing and kousuan-report's
// summary alike.
#include "tool/terminal.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

struct Width {
    const char* name;
    const char* utf8;
    int columns;
};

class DisplayWidth : public ::testing::TestWithParam<Width> {};

TEST_P(DisplayWidth, CountsWideCharactersTwice)
{
    // The text is streamed so that a failure shows which string was measured.
    EXPECT_EQ(tool::DisplayWidth(GetParam().utf8), GetParam().columns) << GetParam().utf8;
}

// In "3 …… 1" each ellipsis takes one column, so the six characters give 6. A byte that starts no
// character counts as one column: in cutShort, "a" and the two bytes of an unfinished character
// give 3.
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
    // "口算" fills 4 columns, so two spaces reach 6. At 8 columns the text is already too wide:
    // Padded still adds one space to keep the next column apart, while RightAligned adds none.
    EXPECT_EQ(tool::Padded("口算", 6), "口算  ");
    EXPECT_EQ(tool::Padded("口算口算", 6), "口算口算 ");
    EXPECT_EQ(tool::RightAligned("84%", 5), "  84%");
    EXPECT_EQ(tool::RightAligned("口算口算", 6), "口算口算");
}

struct Outside {
    const char* name;
    // A view carries its own length, so the nulAndDelete row can hold a zero byte without ending
    // there.
    std::string_view text;
    const char* printable;
};

class Printable : public ::testing::TestWithParam<Outside> {};

// What a journal or a file name holds reaches a terminal with no control character and no byte a
// terminal could take for one; every character that is printed is kept.
TEST_P(Printable, ReplacesEveryControlAndEveryByteThatIsNoUtf8)
{
    EXPECT_EQ(tool::Printable(GetParam().text), GetParam().printable);
}

// A macro, because only string literals can be joined to their neighbours at compile time.
#define R "\xEF\xBF\xBD" // U+FFFD
// In overlongEscape, E0 80 9B would decode to 0x1B, below the least value for three bytes, so each
// byte is replaced alone; with C0 and 9B before it that makes five marks. C2 A0 is U+00A0, just
// past the control range, and stays. Literals such as "\x9B" "31m" are split so that the hex
// escape does not swallow the digits.
INSTANTIATE_TEST_SUITE_P(
    Texts, Printable,
    ::testing::Values(Outside{"kept", "小明 3＋4＝ 1/2 😀 𠀀", "小明 3＋4＝ 1/2 😀 𠀀"},
                      Outside{"windowTitle", "\x1B]0;pwned\x07", R "]0;pwned" R},
                      Outside{"clearScreen", "\x1B[2J\x1B[H", R "[2J" R "[H"},
                      Outside{"lineBreaksAndTab", "a\nb\r\tc", "a" R "b" R R "c"},
                      Outside{"nulAndDelete", std::string_view("a\0b\x7F", 4), "a" R "b" R},
                      Outside{"c1AsUtf8", "\xC2\x9B" "31m\xC2\x9D\xC2\xA0", R "31m" R "\xC2\xA0"},
                      Outside{"c1AsOneByte", "\x9B" "31m", R "31m"},
                      Outside{"gbk", "\xBF\xDA\xCB\xE3", R R R R},
                      Outside{"overlongEscape", "\xC0\x9B\xE0\x80\x9B", R R R R R},
                      Outside{"surrogate", "\xED\xA0\x80", R R R},
                      Outside{"beyondUnicode", "\xF4\x90\x80\x80", R R R R},
                      Outside{"cutShort", "a\xE5\x8F", "a" R R}),
    [](const auto& info) { return std::string(info.param.name); });
#undef R

} // namespace
