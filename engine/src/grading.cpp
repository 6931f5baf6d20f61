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

bool IsExponentMarker(char c) { return c == 'e' || c == 'E' || c == 'd' || c == 'D'; }

// Whether a number beyond the range of a double lies above that range rather than below it,
// that is whether it is 1 or more: the place of its first significant digit, moved by its
// exponent, tells. `number` is a scanned number without its sign.
bool AboveOne(std::string_view number)
{
    const std::size_t marker = std::min(number.find_first_of("eEdD"), number.size());
    const std::string_view mantissa = number.substr(0, marker);
    std::int64_t exponent = 0;
    if (marker < number.size()) {
        std::string_view power = number.substr(marker + 1);
        const bool down = power.front() == '-';
        if (down || power.front() == '+')
            power.remove_prefix(1);
        // Far beyond any length a text can have, and far from the ends of the type.
        constexpr std::int64_t kFar = 1'000'000'000'000'000'000;
        if (std::from_chars(power.data(), power.data() + power.size(), exponent).ec != std::errc())
            exponent = kFar;
        exponent = std::min(exponent, kFar);
        if (down)
            exponent = -exponent;
    }
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos)
        return false;
    const auto place = first < point ? static_cast<std::int64_t>(point - first)
                                     : -static_cast<std::int64_t>(first - point - 1);
    return place + exponent > 0;
}

// The number at the front of a text, read as the classic atof of the "C" locale reads it: white
// space, an optional sign, digits with an optional point, and an exponent (e, E, d or D) that
// counts only with a digit after its optional sign. The scan finds where the number ends, so no
// locale, hexadecimal form or "inf"/"nan" spelling can take part; from_chars, which rounds
// correctly however many digits there are, gives its value.
double ReadDecimal(std::string_view s)
{
    std::size_t i = 0;
    const auto skipDigits = [&] {
        const std::size_t from = i;
        while (i < s.size() && IsDigit(s[i]))
            ++i;
        return i - from;
    };
    while (i < s.size() && IsSpace(s[i]))
        ++i;
    const bool negative = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    const std::size_t start = i;
    std::size_t digits = skipDigits();
    if (i < s.size() && s[i] == '.') {
        ++i;
        digits += skipDigits();
    }
    if (digits == 0)
        return 0.0;
    const std::size_t marker = i;
    std::size_t end = i;
    if (i < s.size() && IsExponentMarker(s[i])) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        if (skipDigits() > 0)
            end = i;
    }

    std::string_view number = s.substr(start, end - start);
    std::string respelt; // from_chars knows only e and E
    if (end > marker && (s[marker] == 'd' || s[marker] == 'D')) {
        respelt = number;
        respelt[marker - start] = 'e';
        number = respelt;
    }
    double value = 0.0;
    if (std::from_chars(number.data(), number.data() + number.size(), value).ec == std::errc::result_out_of_range)
        value = AboveOne(number) ? std::numeric_limits<double>::infinity() : 0.0;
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
