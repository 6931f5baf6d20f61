// Fuzz target for the conversions between the program's GBK texts and Unicode (text/gbk.h).
//
// The input is read two ways. Taken as UTF-16 code units (two bytes each, low byte first) it is
// any text a user can type or paste, lone surrogates included, and
//  - fromGbk(toGbk(text)) is the text again;
//  - holdsNonGbk(toGbk(text)) holds exactly when a character of the text has no GBK form: when
//    Qt's GBK encoder, given that character alone, reports an error, gives no bytes, or gives a
//    0xFF byte, which the program keeps for the characters GBK lacks;
//  - a text whose characters all have a GBK form gets the encoder's own bytes for the whole text;
//  - the bytes of a text are those of its parts one after the other, and two texts give the same
//    bytes only when they are the same text (checked on the input cut in two);
//  - gbkToUtf8 gives the text's UTF-8, and utf8ToGbk of that UTF-8 gives the bytes back.
// Taken as bytes it is anything a file, a pipe or a command line can hold, and
//  - utf8ToGbk refuses it exactly when a plain check of the well-formed UTF-8 sequences (Unicode's
//    table 3-7) does, and otherwise gbkToUtf8 gives the very bytes back;
//  - fromGbk reads it whatever it holds, as Qt's GBK decoder does when it holds no 0xFF.
//
// Any disagreement prints the input and what differs and aborts, which libFuzzer keeps as a
// finding.

#include "text/gbk.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void Fail(const char* what, std::string_view input)
{
    std::fprintf(stderr, "\n*** %s\n*** input (%zu bytes):", what, input.size());
    for (const char c : input)
        std::fprintf(stderr, " %02X", static_cast<unsigned char>(c));
    std::fprintf(stderr, "\n");
    std::abort();
}

void Expect(bool holds, const char* what, std::string_view input)
{
    if (!holds)
        Fail(what, input);
}

std::string Bytes(const QByteArray& bytes) { return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())); }

// ---- The plain readings ------------------------------------------------------------------

// Whether GBK has a form for one character (a code point, or a lone surrogate).
bool HasGbkForm(QStringView character)
{
    QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    const QByteArray bytes = encoder.encode(character);
    return encoder.isValid() && !encoder.hasError() && !bytes.isEmpty() && !bytes.contains('\xFF');
}

// The length of the character at i: a surrogate pair counts as one character.
qsizetype CharacterLength(const QString& text, qsizetype i)
{
    return text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
}

bool AllHaveGbkForms(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); i += CharacterLength(text, i))
        if (!HasGbkForm(QStringView(text).mid(i, CharacterLength(text, i))))
            return false;
    return true;
}

// Well-formed UTF-8 by Unicode's table 3-7: no overlong forms, no surrogates, nothing above
// U+10FFFF, no sequence cut short.
bool WellFormedUtf8(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        const auto lead = static_cast<unsigned char>(s[i]);
        std::size_t more = 0;
        unsigned char low = 0x80; // the bounds of the second byte
        unsigned char high = 0xBF;
        if (lead < 0x80) {
            more = 0;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (s.size() - i - 1 < more)
            return false;
        for (std::size_t k = 1; k <= more; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF))
                return false;
        }
        i += more + 1;
    }
    return true;
}

// ---- The checks --------------------------------------------------------------------------

void CheckText(const QString& text, std::string_view input)
{
    const std::string gbk = kousuan::toGbk(text);
    Expect(kousuan::fromGbk(gbk) == text, "fromGbk(toGbk(text)) is not the text", input);
    const bool allGbk = AllHaveGbkForms(text);
    Expect(kousuan::holdsNonGbk(gbk) == !allGbk, allGbk ? "holdsNonGbk for a text GBK can hold"
                                                        : "no holdsNonGbk for a character GBK lacks",
           input);
    if (allGbk) {
        QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
        Expect(gbk == Bytes(encoder.encode(text)), "toGbk differs from the GBK encoder", input);
    }

    const QByteArray utf8 = text.toUtf8();
    Expect(kousuan::gbkToUtf8(gbk) == Bytes(utf8), "gbkToUtf8(toGbk(text)) is not the text's UTF-8", input);
    // UTF-8 holds no lone surrogate, and a UTF-8 decoder takes a U+FEFF at the start for a
    // byte-order mark.
    if (text.isValidUtf16()) {
        const std::string expected = text.startsWith(QChar(0xFEFF)) ? kousuan::toGbk(text.mid(1)) : gbk;
        Expect(kousuan::utf8ToGbk(Bytes(utf8)) == expected, "utf8ToGbk of the text's UTF-8 is not toGbk", input);
    }
}

void CheckTwoTexts(const QString& first, const QString& second, std::string_view input)
{
    const std::string a = kousuan::toGbk(first);
    const std::string b = kousuan::toGbk(second);
    Expect((a == b) == (first == second), "two texts give the same bytes, or one text two", input);
    // Cut inside a surrogate pair, the two halves are lone surrogates, joined again a pair.
    const bool cutPair = !first.isEmpty() && first.back().isHighSurrogate() && !second.isEmpty() &&
                         second.front().isLowSurrogate();
    if (!cutPair)
        Expect(kousuan::toGbk(first + second) == a + b, "the bytes of a text are not those of its parts", input);
}

void CheckBytes(std::string_view bytes)
{
    const std::optional<std::string> gbk = kousuan::utf8ToGbk(bytes);
    Expect(gbk.has_value() == WellFormedUtf8(bytes),
           gbk ? "utf8ToGbk takes bytes that are no UTF-8" : "utf8ToGbk refuses well-formed UTF-8", bytes);
    if (gbk) {
        const std::string_view bom = "\xEF\xBB\xBF";
        const std::string_view text = bytes.substr(bytes.substr(0, 3) == bom ? 3 : 0);
        Expect(kousuan::gbkToUtf8(*gbk) == text, "gbkToUtf8(utf8ToGbk(bytes)) is not the bytes", bytes);
    }

    const QString read = kousuan::fromGbk(bytes);
    if (bytes.find('\xFF') == std::string_view::npos) {
        QStringDecoder decoder("GBK");
        const QString plain = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
        Expect(read == plain, "fromGbk differs from the GBK decoder", bytes);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    QString text;
    text.reserve(static_cast<qsizetype>(size / 2));
    for (std::size_t i = 0; i + 1 < size; i += 2)
        text.append(QChar(static_cast<char16_t>(data[i] | (data[i + 1] << 8))));
    CheckText(text, input);
    const qsizetype cut = size == 0 ? 0 : data[0] % (text.size() + 1);
    CheckTwoTexts(text.first(cut), text.sliced(cut), input);

    CheckBytes(input);
    return 0;
}
