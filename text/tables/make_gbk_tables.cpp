// Writes the tables by which text/src/gbk.cpp converts GBK, taken from Qt's own GBK converter (ICU's
// windows-936) character by character, so that the program's conversion gives the converter's very
// results without loading it: opening ICU's converter cost the first window a megabyte of memory and
// every conversion a converter of its own.
//
// The converter's behaviour is checked against what gbk.cpp assumes of it, and the build stops when it
// differs: one byte below 0x80 is ASCII, 0x80 is the euro sign and 0xFF is U+F8F5; a lead byte from
// 0x81 to 0xFE and a trail byte from 0x40 to 0xFE other than 0x7F are always one character of the
// Basic Multilingual Plane; any other byte after a lead byte gives U+FFFD and is read again on its own;
// a lead byte at the end gives nothing. Every character it encodes is one or two bytes.
//
// The converter's mapping is ICU's, so the tables follow the ICU of the machine that builds them: the
// version of the ICU library loaded with Qt is written into the tables' header and into ICU.txt, and
// text/tests/gbk_test checks the mapping the build ships against the one the tests were run on
// (text/tables/tested_mapping.txt).
//
// Usage: make_gbk_tables OUTPUT.inc ICU.txt
#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <link.h>

namespace {

constexpr int kLeads = 0xFE - 0x81 + 1; // 126
constexpr int kTrails = 0xFE - 0x40;    // 190: 0x40 to 0xFE without 0x7F

[[noreturn]] void fail(const char* what, unsigned value)
{
    std::fprintf(stderr, "make_gbk_tables: Qt's GBK converter differs from what the program expects: %s (%X)\n",
                 what, value);
    std::exit(1);
}

QString decoded(const QByteArray& bytes)
{
    QStringDecoder decoder("GBK");
    if (!decoder.isValid())
        fail("there is no GBK converter", 0);
    return decoder.decode(bytes);
}

int trailIndex(int trail)
{
    return trail < 0x7F ? trail - 0x40 : trail - 0x41;
}

// The two-byte characters, by lead and trail byte.
std::vector<char16_t> pairTable()
{
    std::vector<char16_t> pairs(static_cast<std::size_t>(kLeads * kTrails));
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0; trail <= 0xFF; ++trail) {
            QByteArray bytes;
            bytes.append(static_cast<char>(lead)).append(static_cast<char>(trail)).append('z');
            const QString text = decoded(bytes);
            const bool isTrail = trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
            if (isTrail) {
                if (text.size() != 2 || text[0].isSurrogate() || text[0] == QChar::ReplacementCharacter || text[1] != u'z')
                    fail("a pair that is not one character", static_cast<unsigned>(lead << 8 | trail));
                pairs[static_cast<std::size_t>((lead - 0x81) * kTrails + trailIndex(trail))] = text[0].unicode();
            } else if (text != QString(QChar::ReplacementCharacter) + decoded(QByteArray(1, static_cast<char>(trail))) + u'z') {
                fail("a lead byte before a byte that is no trail", static_cast<unsigned>(lead << 8 | trail));
            }
        }
        if (!decoded(QByteArray(1, static_cast<char>(lead))).isEmpty())
            fail("a lead byte at the end", static_cast<unsigned>(lead));
    }
    for (int byte = 0; byte < 0x80; ++byte) {
        if (decoded(QByteArray(1, static_cast<char>(byte))) != QString(QChar(static_cast<char16_t>(byte))))
            fail("ASCII", static_cast<unsigned>(byte));
    }
    if (decoded("\x80") != QStringLiteral(u"\u20AC") || decoded("\xFF") != QStringLiteral(u"\uF8F5"))
        fail("the single bytes 0x80 and 0xFF", 0);
    return pairs;
}

// The GBK bytes of every character of the Basic Multilingual Plane: a pair as lead << 8 | trail, a
// single byte as itself, 0 for none.
std::vector<std::uint16_t> unicodeTable()
{
    std::vector<std::uint16_t> bytesOf(0x10000);
    for (char32_t code = 1; code < 0x10000; ++code) {
        if (QChar::isSurrogate(code))
            continue;
        const QChar character(static_cast<char16_t>(code));
        QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
        const QByteArray bytes = encoder.encode(QStringView(&character, 1));
        if (encoder.hasError() || bytes.isEmpty())
            continue;
        if (bytes.size() > 2)
            fail("a character of more than two bytes", static_cast<unsigned>(code));
        const auto byte = [&](int i) { return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[i])); };
        bytesOf[code] = bytes.size() == 1 ? byte(0) : static_cast<std::uint16_t>(byte(0) << 8 | byte(1));
        if (bytes.size() == 1 && code < 0x80 && bytesOf[code] != code)
            fail("ASCII", static_cast<unsigned>(code));
    }
    return bytesOf;
}

// The version of the ICU library this process loaded with Qt ("72.1", from libicuuc.so.72.1), or
// "unknown".
std::string icuVersion()
{
    std::string library;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* found) {
            const std::string name = info->dlpi_name ? info->dlpi_name : "";
            if (name.find("/libicuuc.so.") == std::string::npos)
                return 0;
            *static_cast<std::string*>(found) = name;
            return 1;
        },
        &library);
    const QString file = QFileInfo(QString::fromLocal8Bit(library)).canonicalFilePath();
    const qsizetype at = file.lastIndexOf(QStringLiteral("libicuuc.so."));
    return at < 0 ? "unknown" : file.mid(at + 12).toStdString();
}

void writeArray(std::FILE* out, const char* declaration, const auto& values)
{
    std::fprintf(out, "%s = {", declaration);
    for (std::size_t i = 0; i < values.size(); ++i)
        std::fprintf(out, "%s0x%X,", i % 16 ? " " : "\n    ", static_cast<unsigned>(values[i]));
    std::fprintf(out, "\n};\n\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_gbk_tables OUTPUT.inc ICU.txt\n");
        return 2;
    }
    const std::vector<char16_t> pairs = pairTable();
    const std::vector<std::uint16_t> bytesOf = unicodeTable();
    const std::string icu = icuVersion();

    // Characters in blocks of 256: only the blocks that hold some are stored.
    std::array<std::uint16_t, 256> blockIndex{};
    std::vector<std::uint16_t> blocks(256); // block 0: none
    for (std::size_t block = 0; block < 256; ++block) {
        const auto first = bytesOf.begin() + static_cast<std::ptrdiff_t>(block * 256);
        if (std::all_of(first, first + 256, [](std::uint16_t v) { return v == 0; }))
            continue;
        blockIndex[block] = static_cast<std::uint16_t>(blocks.size() / 256);
        blocks.insert(blocks.end(), first, first + 256);
    }

    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "// Made by text/tables/make_gbk_tables from Qt's GBK converter (ICU %s); not to be edited.\n\n",
                 icu.c_str());
    writeArray(out, "constexpr char16_t kPairs[126 * 190]", pairs);
    writeArray(out, "constexpr std::uint16_t kBlockIndex[256]", blockIndex);
    std::fprintf(out, "// %zu blocks of 256 characters\n", blocks.size() / 256);
    writeArray(out, ("constexpr std::uint16_t kBlocks[" + std::to_string(blocks.size()) + "]").c_str(), blocks);
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::FILE* version = std::fopen(argv[2], "w");
    if (!version || std::fprintf(version, "%s\n", icu.c_str()) < 0 || std::fclose(version) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
