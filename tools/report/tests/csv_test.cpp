// A CSV field as the report writes it: quoted as RFC 4180 says, and never a formula when a
// spreadsheet opens the file.
#include "report/csv.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// text is what a cell holds and written is the whole field expected in the file, with its quotes
// and its leading apostrophe if it gets them.
struct Field {
    const char* name;
    std::string_view text;
    const char* written;
};

class CsvField : public ::testing::TestWithParam<Field> {};

// The text already in out must survive: AppendField adds to the line and puts in no comma of its
// own, so "x," followed by the field is the whole result.
TEST_P(CsvField, IsQuotedAndNeverAFormula)
{
    std::string out = "x,";
    report::AppendField(out, GetParam().text);
    EXPECT_EQ(out, std::string("x,") + GetParam().written);
}

// A sign is left alone before a complete number such as -3.000, but "-5." and "+.5" lack digits on
// one side of the point and get an apostrophe. The apostrophe goes inside the quotes when both are
// needed, as for "\r=1".
INSTANTIATE_TEST_SUITE_P(
    Fields, CsvField,
    ::testing::Values(Field{"empty", "", ""}, Field{"text", "小明", "小明"}, Field{"number", "7", "7"},
                      Field{"negative", "-5", "-5"}, Field{"signed", "+3", "+3"}, Field{"decimal", "1.5", "1.5"},
                      Field{"negativeDecimal", "-3.000", "-3.000"}, Field{"comma", "1,5", "\"1,5\""},
                      Field{"quote", "小\"明\"", "\"小\"\"明\"\"\""},
                      Field{"equals", "=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
                      Field{"plusSum", "+1+1", "'+1+1"}, Field{"minusSum", "-1+2", "'-1+2"},
                      Field{"minusAlone", "-", "'-"}, Field{"pointWithoutDigits", "-5.", "'-5."},
                      Field{"pointFirst", "+.5", "'+.5"}, Field{"at", "@SUM(A1)", "'@SUM(A1)"},
                      Field{"tab", "\t=1", "'\t=1"}, Field{"carriageReturn", "\r=1", "\"'\r=1\""},
                      Field{"lineFeedFirst", "\n=1", "\"\n=1\""}, Field{"equalsInside", "1=1", "1=1"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
