#include "text/gbk.h"

#include "text/utf8.h"

#include <QStringDecoder>

#include <cstdint>

namespace kousuan {
namespace {

// kPairs, kBlockIndex and kBlocks: GBK as Qt's GBK converter has it, character by character (made at
// build time by text/tables/make_gbk_tables, which also checks the rules the code below relies on).
#include "gbk_tables.inc"

constexpr unsigned char kEscape = 0xFF;
constexpr char16_t kEuro = 0x20AC;          // the single byte 0x80
constexpr char16_t kEscapeAlone = 0xF8F5;   // the byte 0xFF read on its own

// The GBK bytes of a character of the Basic Multilingual Plane (a pair as lead << 8 | trail), or 0
// when it has none. The converter writes U+F8F5 as the single byte 0xFF, which would be read back as
// the start of an escape, so the program counts U+F8F5 among the characters GBK lacks.
std::uint16_t gbkOf(char16_t unit)
{
    const std::uint16_t bytes = kBlocks[kBlockIndex[unit >> 8] * 256u + (unit & 0xFFu)];
    return bytes == kEscape ? 0 : bytes;
}

bool isTrail(unsigned char byte)
{
    return byte >= 0x40 && byte <= 0xFE && byte != 0x7F;
}

char16_t pair(unsigned char lead, unsigned char trail)
{
    return kPairs[(lead - 0x81) * 190 + (trail < 0x7F ? trail - 0x40 : trail - 0x41)];
}

void appendEscape(char32_t codePoint, std::string& out)
{
    out.push_back(static_cast<char>(kEscape));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 14) & 0x7F)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 7) & 0x7F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x7F)));
}

// QString::fromUcs4 would take a U+FEFF for a byte-order mark and drop it.
void appendCodePoint(char32_t codePoint, QString& out)
{
    if (codePoint > 0x10FFFF) {
        out += QChar(QChar::ReplacementCharacter); // only bytes that toGbk never wrote get here
    } else if (QChar::requiresSurrogates(codePoint)) {
        out += QChar(QChar::highSurrogate(codePoint));
        out += QChar(QChar::lowSurrogate(codePoint));
    } else {
        out += QChar(static_cast<char16_t>(codePoint)); // lone surrogates come back as they went
    }
}

} // namespace

std::string toGbk(const QString& text)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()) * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80) {
            out.push_back(static_cast<char>(unit));
        } else if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            appendEscape(QChar::surrogateToUcs4(unit, text[i + 1].unicode()), out); // GBK has nothing beyond
            ++i;
        } else if (const std::uint16_t bytes = QChar::isSurrogate(unit) ? 0 : gbkOf(unit); bytes == 0) {
            appendEscape(unit, out); // a lone surrogate too
        } else if (bytes < 0x100) {
            out.push_back(static_cast<char>(bytes));
        } else {
            out.push_back(static_cast<char>(bytes >> 8));
            out.push_back(static_cast<char>(bytes & 0xFF));
        }
    }
    return out;
}

// Reads the bytes as Qt's GBK converter does, given the bytes between two escapes at a time: a byte
// that cannot follow a lead byte makes U+FFFD and is read again on its own, and a lead byte that ends
// the bytes before an escape, or all of them, gives nothing.
QString fromGbk(std::string_view gbk)
{
    const auto byte = [gbk](std::size_t i) { return static_cast<unsigned char>(gbk[i]); };
    const auto escapeAt = [&](std::size_t i) { return i + 3 < gbk.size() && byte(i) == kEscape; };
    QString out;
    out.reserve(static_cast<qsizetype>(gbk.size()));
    for (std::size_t i = 0; i < gbk.size(); ++i) {
        const unsigned char lead = byte(i);
        if (escapeAt(i)) {
            const auto part = [&](std::size_t k) { return static_cast<char32_t>(byte(i + k) & 0x7F); };
            appendCodePoint((part(1) << 14) | (part(2) << 7) | part(3), out);
            i += 3;
        } else if (lead < 0x80) {
            out += QChar(static_cast<char16_t>(lead));
        } else if (lead == 0x80 || lead == kEscape) {
            out += QChar(lead == 0x80 ? kEuro : kEscapeAlone);
        } else if (i + 1 == gbk.size() || escapeAt(i + 1)) {
            // a lead byte at the end of its bytes
        } else if (isTrail(byte(i + 1))) {
            out += QChar(pair(lead, byte(i + 1)));
            ++i;
        } else {
            out += QChar(QChar::ReplacementCharacter);
        }
    }
    return out;
}

bool holdsNonGbk(std::string_view gbk)
{
    return gbk.find(static_cast<char>(kEscape)) != std::string_view::npos;
}

std::string gbkToUtf8(std::string_view gbk)
{
    const QByteArray utf8 = fromGbk(gbk).toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

std::optional<std::string> utf8ToGbk(std::string_view utf8)
{
    if (!isValidUtf8(utf8))
        return std::nullopt;
    // The decoder drops a byte-order mark at the start.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    return toGbk(decoder(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size()))));
}

} // namespace kousuan
