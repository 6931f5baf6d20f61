#include "engine/grading.h"

#include "engine/texts.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

namespace engine {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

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

bool AllAscii(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Exact powers of ten that a double holds.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The classic atof of the "C" locale, written out so that no locale, hexadecimal form or
// "inf"/"nan" spelling can take part. Short numbers are computed exactly; any other digits are
// handed to from_chars in a normalised form, which rounds correctly however many there are.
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
    const std::size_t intStart = i;
    while (i < s.size() && IsDigit(s[i]))
        ++i;
    const std::string_view intPart = s.substr(intStart, i - intStart);
    std::string_view fracPart;
    if (i < s.size() && s[i] == '.') {
        const std::size_t fracStart = ++i;
        while (i < s.size() && IsDigit(s[i]))
            ++i;
        fracPart = s.substr(fracStart, i - fracStart);
    }
    if (intPart.empty() && fracPart.empty())
        return 0.0;

    // An exponent counts only with at least one digit after its marker and optional sign.
    std::int64_t exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        std::size_t j = i + 1;
        bool expNegative = false;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            expNegative = s[j++] == '-';
        constexpr std::int64_t kCap = 1'000'000'000; // far beyond any representable power
        for (; j < s.size() && IsDigit(s[j]); ++j)
            exponent = std::min<std::int64_t>(kCap, exponent * 10 + (s[j] - '0'));
        if (expNegative)
            exponent = -exponent;
    }

    const double zero = negative ? -0.0 : 0.0;
    const double infinity = negative ? -std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::infinity();

    std::size_t lead = 0;
    while (lead < intPart.size() && intPart[lead] == '0')
        ++lead;
    std::string digits(intPart.substr(lead));
    std::int64_t pointExponent = static_cast<std::int64_t>(digits.size());
    std::size_t fracLead = 0;
    if (digits.empty()) {
        while (fracLead < fracPart.size() && fracPart[fracLead] == '0')
            ++fracLead;
        pointExponent = -static_cast<std::int64_t>(fracLead);
    }
    digits.append(fracPart.substr(fracLead));
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    if (digits.empty())
        return zero;
    pointExponent += exponent;

    // Up to 15 digits form an exact integer; with a power of ten that a double holds exactly,
    // one multiplication or division rounds correctly.
    const std::int64_t scale = pointExponent - static_cast<std::int64_t>(digits.size());
    if (digits.size() <= 15 && scale >= -22 && scale <= 22) {
        double mantissa = 0;
        for (const char c : digits)
            mantissa = mantissa * 10 + (c - '0');
        const double value = scale < 0 ? mantissa / kPowersOfTen[-scale] : mantissa * kPowersOfTen[scale];
        return negative ? -value : value;
    }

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
    return AllAscii(text) ? ReadDecimal(text) : ReadDecimal(MapFullWidth(text));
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
    // The wrong count is the real 20.0 - correct written as "%.13g" writes it. For every 32-bit
    // count that real is a whole number below 10^13, which "%.13g" writes as its plain digits.
    char wrong[24];
    const auto end = std::to_chars(wrong, wrong + sizeof wrong, std::int64_t{20} - correct).ptr;
    std::string line;
    line.reserve(48);
    line += gbk::kScoreRight;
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
