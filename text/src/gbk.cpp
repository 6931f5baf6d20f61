#include "text/gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace kousuan {
namespace {

constexpr unsigned char kEscape = 0xFF;

// The encoder gives one form with the byte 0xFF: U+F8F5, a private-use character, as that single
// byte. It would be read back as the start of an escape, so the program counts U+F8F5 among the
// characters that GBK lacks.
bool holdsEscape(const QByteArray& bytes)
{
    return bytes.contains(static_cast<char>(kEscape));
}

// Encodes one character (one code point) or reports that GBK has no bytes for it.
bool encodeOne(QStringView character, std::string& out)
{
    QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    const QByteArray bytes = encoder.encode(character);
    // A lone surrogate is held back by the encoder as the start of a pair: no bytes, no error.
    if (encoder.hasError() || !encoder.isValid() || bytes.isEmpty() || holdsEscape(bytes))
        return false;
    out.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return true;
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
    QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    const QByteArray bytes = encoder.encode(text);
    if (encoder.isValid() && !encoder.hasError() && !holdsEscape(bytes))
        return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));

    // Some character has no GBK form: go character by character and escape those.
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()) * 2);
    for (qsizetype i = 0; i < text.size();) {
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const qsizetype length = pair ? 2 : 1;
        const QStringView character = QStringView(text).mid(i, length);
        if (!encodeOne(character, out)) {
            const char32_t codePoint = pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
            appendEscape(codePoint, out);
        }
        i += length;
    }
    return out;
}

QString fromGbk(std::string_view gbk)
{
    QString out;
    std::size_t start = 0;
    auto flush = [&](std::size_t end) {
        if (end > start) {
            QStringDecoder decoder("GBK");
            out += decoder.decode(QByteArrayView(gbk.data() + start, static_cast<qsizetype>(end - start)));
        }
    };
    for (std::size_t i = 0; i < gbk.size(); ++i) {
        if (static_cast<unsigned char>(gbk[i]) != kEscape || i + 3 >= gbk.size())
            continue;
        flush(i);
        const auto b = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(gbk[i + k]) & 0x7F); };
        const char32_t codePoint = (b(1) << 14) | (b(2) << 7) | b(3);
        appendCodePoint(codePoint, out);
        i += 3;
        start = i + 1;
    }
    flush(gbk.size());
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
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
    if (decoder.hasError())
        return std::nullopt;
    return toGbk(text);
}

} // namespace kousuan
