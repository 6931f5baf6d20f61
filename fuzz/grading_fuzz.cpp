// Fuzz target for reading and grading typed answers.
//
// Every input is read by ParseAnswer and graded by GradeRow, and each result must equal what a
// second, deliberately plain reading of the same rules gives. That reading walks the bytes with
// two small state machines: the first turns GBK characters into the characters the reader sees
// (full-width forms of ASCII become ASCII), the second keeps only the number at the front of the
// text, in the strict form [sign]digits[.digits][e[sign]digits]. Only that checked plain text goes
// to strtod under the "C" locale, which rounds correctly at any length.
//
// The two readings must agree bit for bit, the sign of a zero included: atof gives -0.0 for "-0"
// and for a negative number too small for a double, and +0.0 when there is no number at all.
// Neither reading can give NaN; both give an infinity for a value beyond the range of a double.
//
// Grading must agree with NearlyEqual of the plain reading and the expected answers, for a small
// table of expected answers and for answers next to what was typed, and must add exactly 1 to
// CorrectCount for a right row and 0 for a wrong one, touching nothing else.
//
// Any disagreement prints the input and both results and aborts, which libFuzzer keeps as a
// finding.

#include "engine/grading.h"
#include "engine/sheet_state.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

// ---- The plain reading -------------------------------------------------------------------

// What a GBK pair reads as: the full-width forms A3 A1..A3 FE are the ASCII characters 21..7E;
// the ideographic space, the wave dash and the two multiplication-like stars have their ASCII
// look-alikes. Any other pair stays as its two bytes, and the reader stops at them.
void AppendPair(unsigned char lead, unsigned char trail, std::string& out)
{
    if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) {
        out += static_cast<char>(trail - 0x80);
    } else if (lead == 0xA1 && trail == 0xA1) {
        out += ' ';
    } else if (lead == 0xA1 && trail == 0xAB) {
        out += '~';
    } else if (lead == 0xA1 && (trail == 0xEE || trail == 0xEF)) {
        out += '*';
    } else {
        out += static_cast<char>(lead);
        out += static_cast<char>(trail);
    }
}

// The characters of a GBK text as the reader sees them. A byte of 0x80 or above opens a pair
// with the byte after it, whatever that byte is; a lead byte at the very end stays alone.
std::string SeenText(std::string_view bytes)
{
    enum class Walk { Single, AfterLead };
    Walk walk = Walk::Single;
    unsigned char lead = 0;
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        switch (walk) {
        case Walk::Single:
            if (b >= 0x80) {
                lead = b;
                walk = Walk::AfterLead;
            } else {
                out += c;
            }
            break;
        case Walk::AfterLead:
            AppendPair(lead, b, out);
            walk = Walk::Single;
            break;
        }
    }
    if (walk == Walk::AfterLead)
        out += static_cast<char>(lead);
    return out;
}

bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }
bool IsSignChar(char c) { return c == '+' || c == '-'; }
bool IsExponentChar(char c) { return c == 'e' || c == 'E' || c == 'd' || c == 'D'; }
bool IsBlankChar(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The number at the front of a seen text, written plainly: no leading blanks, "e" for every
// exponent marker, and an exponent only when it has a digit. Empty when the text holds no number.
std::string NumberText(std::string_view seen)
{
    enum class At { Blanks, Sign, Whole, LonePoint, Fraction, Marker, MarkerSign, Power };
    At at = At::Blanks;
    std::string taken;   // what the states have taken so far
    std::size_t kept = 0; // length of `taken` at the last state that ends a number
    for (const char c : seen) {
        At next;
        bool take = true;
        switch (at) {
        case At::Blanks:
            if (IsBlankChar(c)) {
                next = At::Blanks;
                take = false;
            } else if (IsSignChar(c)) {
                next = At::Sign;
            } else if (IsDigitChar(c)) {
                next = At::Whole;
            } else if (c == '.') {
                next = At::LonePoint;
            } else {
                return taken.substr(0, kept);
            }
            break;
        case At::Sign:
            if (IsDigitChar(c))
                next = At::Whole;
            else if (c == '.')
                next = At::LonePoint;
            else
                return taken.substr(0, kept);
            break;
        case At::Whole:
            if (IsDigitChar(c))
                next = At::Whole;
            else if (c == '.')
                next = At::Fraction;
            else if (IsExponentChar(c))
                next = At::Marker;
            else
                return taken.substr(0, kept);
            break;
        case At::LonePoint:
            if (IsDigitChar(c))
                next = At::Fraction;
            else
                return taken.substr(0, kept);
            break;
        case At::Fraction:
            if (IsDigitChar(c))
                next = At::Fraction;
            else if (IsExponentChar(c))
                next = At::Marker;
            else
                return taken.substr(0, kept);
            break;
        case At::Marker:
            if (IsSignChar(c))
                next = At::MarkerSign;
            else if (IsDigitChar(c))
                next = At::Power;
            else
                return taken.substr(0, kept);
            break;
        case At::MarkerSign:
        case At::Power:
            if (IsDigitChar(c))
                next = At::Power;
            else
                return taken.substr(0, kept);
            break;
        }
        if (take)
            taken += IsExponentChar(c) ? 'e' : c;
        at = next;
        if (at == At::Whole || at == At::Fraction || at == At::Power)
            kept = taken.size();
    }
    return taken.substr(0, kept);
}

locale_t ClassicLocale()
{
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return classic;
}

[[noreturn]] void Fail(std::string_view what, std::string_view input)
{
    std::fprintf(stderr, "\n*** %.*s\n*** input (%zu bytes):", static_cast<int>(what.size()), what.data(),
                 input.size());
    for (const char c : input)
        std::fprintf(stderr, " %02X", static_cast<unsigned char>(c));
    std::fprintf(stderr, "\n");
    std::abort();
}

double PlainReading(std::string_view bytes)
{
    const std::string number = NumberText(SeenText(bytes));
    if (number.empty())
        return 0.0;
    char* end = nullptr;
    const double value = strtod_l(number.c_str(), &end, ClassicLocale());
    if (end != number.c_str() + number.size())
        Fail("strtod did not take the whole checked number " + number, bytes);
    return value;
}

// ---- The checks --------------------------------------------------------------------------

bool SameBits(double a, double b)
{
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

std::string Describe(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g (%a)", v, v);
    return text;
}

// Reads the text both ways and returns the agreed value.
double CheckedReading(std::string_view text)
{
    const double engine = engine::ParseAnswer(text);
    const double plain = PlainReading(text);
    if (std::isnan(engine) || std::isnan(plain) || !SameBits(engine, plain))
        Fail("ParseAnswer gives " + Describe(engine) + ", the plain reading " + Describe(plain), text);
    return plain;
}

// The same text with every printable ASCII character and space typed in its full-width form.
std::string FullWidth(std::string_view ascii)
{
    std::string out;
    for (const char c : ascii) {
        if (c == ' ') {
            out += "\xA1\xA1";
        } else if (c > ' ' && c < 0x7F) {
            out += '\xA3';
            out += static_cast<char>(static_cast<unsigned char>(c) + 0x80);
        } else {
            out += c;
        }
    }
    return out;
}

bool AllAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The whole number nearest to v when it is a 32-bit integer.
bool NearestInt32(double v, std::int32_t& out)
{
    const double r = std::nearbyint(v);
    if (!(r >= std::numeric_limits<std::int32_t>::min() && r <= std::numeric_limits<std::int32_t>::max()))
        return false;
    out = static_cast<std::int32_t>(r);
    return true;
}

std::int32_t Next(std::int32_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) + 1u); }

struct Expected {
    std::int32_t first;
    std::int32_t second;
};

// Answers that the sheets expect, and the ends of the 32-bit range.
constexpr std::array<Expected, 9> kExpected{{
    {0, 0}, {3, 0}, {3, 1}, {1, 2}, {12, 5}, {100, 0}, {10000, 99}, {-7, 3},
    {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min()},
}};

void CheckGrading(std::string_view first, std::string_view second, std::size_t salt, std::string_view input)
{
    const double d1 = CheckedReading(first);
    const double d2 = CheckedReading(second);

    std::vector<Expected> expected(kExpected.begin(), kExpected.end());
    std::int32_t n1 = 0;
    std::int32_t n2 = 0;
    if (NearestInt32(d1, n1)) {
        expected.push_back({n1, 0});
        if (NearestInt32(d2, n2)) {
            expected.push_back({n1, n2});
            expected.push_back({n1, Next(n2)});
            expected.push_back({Next(n1), n2});
        }
    }

    const int row = 1 + static_cast<int>(salt % engine::kRows);
    const std::array<engine::RowAnswer, 2> answers{{
        {std::string(first), false, std::string(second)},
        {std::string(first), true, std::string(second)},
    }};
    for (const Expected& e : expected) {
        engine::SheetState before;
        // The other rows hold other answers, so reading the wrong row shows.
        for (int r = 1; r <= engine::kRows; ++r) {
            before.answerTable.at(r, 1) = r == row ? e.first : Next(e.first);
            before.answerTable.at(r, 2) = r == row ? e.second : Next(e.second);
        }
        before.correctCount = static_cast<std::int32_t>(salt % engine::kRows);
        before.levelFactor = 10;
        before.hardRowKind = 2;
        before.randomState = 0x5EED;

        for (const engine::RowAnswer& answer : answers) {
            const bool secondExpected = answer.secondExpected;
            engine::SheetState state = before;
            const engine::Verdict verdict = engine::GradeRow(state, row, answer);

            const bool firstRight = engine::NearlyEqual(d1, e.first);
            const bool secondRight = engine::NearlyEqual(d2, e.second);
            // NearlyEqual is the plain tolerance test; NaN never reaches it.
            if (firstRight != (std::fabs(d1 - e.first) <= 1e-7) || secondRight != (std::fabs(d2 - e.second) <= 1e-7))
                Fail("NearlyEqual differs from |a - b| <= 1e-7", input);
            const bool right = firstRight && (!secondExpected || secondRight);

            const auto where = [&] {
                return " on row " + std::to_string(row) + " expecting " + std::to_string(e.first) +
                       (secondExpected ? " and " + std::to_string(e.second) : std::string()) +
                       ", answers split after " + std::to_string(first.size()) + " bytes, read as " +
                       Describe(d1) + " and " + Describe(d2);
            };
            if ((verdict == engine::Verdict::Right) != right)
                Fail(std::string("GradeRow gives ") + (right ? "wrong" : "right") + where(), input);
            if (state.correctCount - before.correctCount != (right ? 1 : 0))
                Fail("CorrectCount moved by " + std::to_string(state.correctCount - before.correctCount) + where(),
                     input);
            if (std::memcmp(&state.answerTable, &before.answerTable, sizeof state.answerTable) != 0)
                Fail("GradeRow changed the answer table" + where(), input);
            if (state.levelFactor != before.levelFactor || state.hardRowKind != before.hardRowKind ||
                state.randomState != before.randomState)
                Fail("GradeRow changed the level, row kind or generator" + where(), input);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const double whole = CheckedReading(input);
    if (AllAscii(input)) {
        const std::string wide = FullWidth(input);
        const double typedWide = CheckedReading(wide);
        if (!SameBits(typedWide, whole))
            Fail("the full-width form reads " + Describe(typedWide) + ", the ASCII form " + Describe(whole), input);
    }

    // The whole input as both answers, then split where the byte sum points, so that every
    // byte value may occur in either answer.
    std::size_t sum = 0;
    for (const char c : input)
        sum += static_cast<unsigned char>(c);
    const std::size_t split = sum % (size + 1);
    CheckGrading(input, input, size, input);
    CheckGrading(input.substr(0, split), input.substr(split), split, input);
    return 0;
}
