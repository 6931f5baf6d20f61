#include "engine/grading.h"

#include "engine/texts.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

namespace engine {
namespace {

// Full-width forms of printable ASCII and a few look-alikes become their ASCII byte; every other
// GBK pair, and a lead byte with nothing after it, is copied as it is.
std::string MapFullWidth(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80 || i + 1 == text.size()) {
            out.push_back(text[i]);
            continue;
        }
        const auto trail = static_cast<unsigned char>(text[i + 1]);
        if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE)
            out.push_back(static_cast<char>(trail - 0x80));
        else if (lead == 0xA1 && trail == 0xA1)
            out.push_back(' ');
        else if (lead == 0xA1 && trail == 0xAB)
            out.push_back('~');
        else if (lead == 0xA1 && (trail == 0xEE || trail == 0xEF))
            out.push_back('*');
        else
            out.append(text.substr(i, 2));
        ++i;
    }
    return out;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The classic atof of the "C" locale, written out so that no locale, hexadecimal form or
// "inf"/"nan" spelling can take part. The digits found are handed to from_chars in a
// normalised form, which rounds correctly however many digits there are.
double ReadDecimal(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && IsSpace(s[i]))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';

    // Significant digits without leading zeros, and the power of ten of the point relative to
    // the first of them: the value is 0.<digits> x 10^pointExponent.
    std::string digits;
    std::int64_t pointExponent = 0;
    bool anyDigit = false;
    for (; i < s.size() && IsDigit(s[i]); ++i) {
        anyDigit = true;
        if (!digits.empty() || s[i] != '0') {
            digits.push_back(s[i]);
            ++pointExponent;
        }
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        for (; i < s.size() && IsDigit(s[i]); ++i) {
            anyDigit = true;
            if (digits.empty() && s[i] == '0')
                --pointExponent;
            else
                digits.push_back(s[i]);
        }
    }
    if (!anyDigit)
        return 0.0;

    // An exponent counts only with at least one digit after its marker and optional sign.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        std::size_t j = i + 1;
        bool expNegative = false;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            expNegative = s[j++] == '-';
        if (j < s.size() && IsDigit(s[j])) {
            constexpr std::int64_t kCap = 1'000'000'000; // far beyond any representable power
            std::int64_t exponent = 0;
            for (; j < s.size() && IsDigit(s[j]); ++j)
                exponent = std::min<std::int64_t>(kCap, exponent * 10 + (s[j] - '0'));
            pointExponent += expNegative ? -exponent : exponent;
        }
    }

    const double zero = negative ? -0.0 : 0.0;
    const double infinity = negative ? -std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::infinity();
    if (digits.empty())
        return zero;
    if (pointExponent > 400)
        return infinity;
    if (pointExponent < -400)
        return zero;

    std::string normal = "0." + digits + "e" + std::to_string(pointExponent);
    double value = 0.0;
    const auto result = std::from_chars(normal.data(), normal.data() + normal.size(), value);
    if (result.ec == std::errc::result_out_of_range)
        return pointExponent > 0 ? infinity : zero;
    return negative ? -value : value;
}

} // namespace

double ParseAnswer(std::string_view text)
{
    return ReadDecimal(MapFullWidth(text));
}

Verdict GradeRow(SheetState& state, int row, const RowAnswer& answer)
{
    const double e1 = state.answerTable.at(row, 1);
    if (!NearlyEqual(ParseAnswer(answer.firstText), e1))
        return Verdict::Wrong;
    if (answer.secondExpected) {
        const double e2 = state.answerTable.at(row, 2);
        if (!NearlyEqual(ParseAnswer(answer.secondText), e2))
            return Verdict::Wrong;
    }
    ++state.correctCount;
    return Verdict::Right;
}

std::string FormatScoreLine(std::int32_t correct)
{
    // The wrong count is a real written as "%.13g" would write it.
    char wrong[32];
    const auto end = std::to_chars(wrong, wrong + sizeof wrong, 20.0 - correct,
                                   std::chars_format::general, 13).ptr;
    std::string line = gbk::kScoreRight;
    line += IntegerText(correct);
    line += gbk::kScoreWrong;
    line.append(wrong, end);
    line += gbk::kScoreEnd;
    return line;
}

void GradeSheet(SheetState& state, const RowSource& source, const RowSink& sink)
{
    for (int r = 1; r <= kRows; ++r) {
        const Verdict verdict = GradeRow(state, r, source(r));
        sink(r, verdict, FormatScoreLine(state.correctCount));
    }
}

} // namespace engine
