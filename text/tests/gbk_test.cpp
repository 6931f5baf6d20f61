#include "text/gbk.h"
#include "text/utf8.h"
#include "testing/sandbox.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

using kousuan::fromGbk;
using kousuan::gbkToUtf8;
using kousuan::holdsNonGbk;
using kousuan::toGbk;
using kousuan::utf8ToGbk;

namespace {

// Qt's own GBK converter, which the program's tables are taken from.
QString qtDecoded(const QByteArray& bytes)
{
    QStringDecoder decoder("GBK");
    return decoder.decode(bytes);
}

std::string gbkBytes(const QByteArray& bytes)
{
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// A digest of the whole mapping the program ships: the character of every GBK pair, and the bytes of
// every character of the Basic Multilingual Plane.
QByteArray mappingDigest()
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const auto addUnits = [&](const QString& text) {
        hash.addData(QByteArray::number(text.size()));
        for (const QChar unit : text)
            hash.addData(QByteArray{char(unit.unicode() >> 8), char(unit.unicode() & 0xFF)});
    };
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const char bytes[] = {char(lead), char(trail)};
            addUnits(fromGbk(std::string_view(bytes, 2)));
        }
    }
    for (char32_t code = 0; code < 0x10000; ++code) {
        if (QChar::isSurrogate(code))
            continue;
        const std::string bytes = toGbk(QString(QChar(static_cast<char16_t>(code))));
        hash.addData(QByteArray::number(qsizetype(bytes.size())));
        hash.addData(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    }
    return hash.result().toHex();
}

// The value of "key value" lines of a file.
QByteArray valueIn(const QString& file, const QByteArray& key)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(key + ' '))
            return line.mid(key.size() + 1).trimmed();
    }
    return {};
}

} // namespace

class GbkCodecTest : public QObject {
    Q_OBJECT

private slots:
    // The tables are made at build time from the build machine's ICU: a build whose tables map
    // differently from those the tests were run on fails here, naming both ICU versions.
    void shippedMapping_isTheOneTested()
    {
        QFile icuFile(QStringLiteral(KOUSUAN_GBK_TABLES_ICU));
        QVERIFY2(icuFile.open(QIODevice::ReadOnly), KOUSUAN_GBK_TABLES_ICU);
        const QByteArray icu = icuFile.readAll().trimmed();
        const QString tested = QStringLiteral(KOUSUAN_TESTED_GBK_MAPPING);
        const QByteArray testedIcu = valueIn(tested, "icu");
        const QByteArray testedDigest = valueIn(tested, "sha256");
        QVERIFY2(!testedIcu.isEmpty() && !testedDigest.isEmpty(), qPrintable(tested));
        const QByteArray digest = mappingDigest();
        if (digest != testedDigest) {
            QFAIL(qPrintable(QStringLiteral("the GBK tables of this build, made from ICU %1, map otherwise than those "
                                            "tested, from ICU %2 (%3); once the differences are checked, record "
                                            "there: icu %1, sha256 %4")
                                 .arg(QString::fromLatin1(icu), QString::fromLatin1(testedIcu), tested,
                                      QString::fromLatin1(digest))));
        }
    }

    // Every text of one or two bytes, lead bytes at the end, bytes that cannot follow a lead byte and
    // 0xFF included (too short to be an escape), reads as Qt's converter reads it.
    void everyTextOfOneOrTwoBytes_readsAsQtsConverterReadsIt()
    {
        for (int first = 0; first <= 0xFF; ++first) {
            const QByteArray one(1, static_cast<char>(first));
            QCOMPARE(fromGbk(gbkBytes(one)), qtDecoded(one));
            for (int second = 0; second <= 0xFF; ++second) {
                const QByteArray two = one + static_cast<char>(second);
                if (fromGbk(gbkBytes(two)) != qtDecoded(two))
                    QFAIL(qPrintable(QStringLiteral("differs for %1").arg(QString::fromLatin1(two.toHex(' ')))));
            }
        }
    }

    // Longer texts of any bytes but 0xFF read as Qt's converter reads them: lead bytes before lead
    // bytes, before ASCII and at the end.
    void mixedBytesWithoutEscapes_readAsQtsConverterReadsThem()
    {
        QRandomGenerator random(20250301);
        const char kinds[] = {'\x81', '\xB5', '\xFE', '\x80', '\x7F', '\x40', '\x3F', 'a', '\0', '\xA1'};
        for (int n = 0; n < 20000; ++n) {
            QByteArray bytes;
            const int length = random.bounded(3, 9);
            for (int i = 0; i < length; ++i)
                bytes += random.bounded(2) ? kinds[random.bounded(int(sizeof kinds))] : static_cast<char>(random.bounded(0x01, 0xFF));
            if (fromGbk(gbkBytes(bytes)) != qtDecoded(bytes))
                QFAIL(qPrintable(QStringLiteral("differs for %1").arg(QString::fromLatin1(bytes.toHex(' ')))));
        }
    }

    // Every character of the Basic Multilingual Plane gets the bytes Qt's converter gives it, or, when it
    // has none (or only the byte 0xFF), an escape that reads back as the character.
    void everyCharacter_hasTheConvertersBytesOrAnEscape()
    {
        for (char32_t code = 0; code < 0x10000; ++code) {
            const QString character(QChar(static_cast<char16_t>(code)));
            QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
            const QByteArray expected = encoder.encode(character);
            const std::string bytes = toGbk(character);
            const bool none = encoder.hasError() || expected.isEmpty() || expected.contains('\xFF');
            if (none ? !holdsNonGbk(bytes) || fromGbk(bytes) != character : bytes != gbkBytes(expected))
                QFAIL(qPrintable(QStringLiteral("differs for U+%1").arg(uint(code), 4, 16, QLatin1Char('0'))));
        }
    }

    void programTexts_haveTheirGbkBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("gbk");
        QTest::newRow("fullwidth plus and equals") << QStringLiteral("1＋10＝") << QByteArray("1\xA3\xAB" "10\xA3\xBD");
        QTest::newRow("times and divide") << QStringLiteral("×÷") << QByteArray("\xA1\xC1\xA1\xC2");
        QTest::newRow("remainder separator") << QStringLiteral(" ……") << QByteArray(" \xA1\xAD\xA1\xAD");
        QTest::newRow("login caption") << QStringLiteral("登陆") << QByteArray("\xB5\xC7\xC2\xBD");
        QTest::newRow("ascii") << QStringLiteral("abc 123") << QByteArray("abc 123");
        QTest::newRow("empty") << QString() << QByteArray();
    }
    void programTexts_haveTheirGbkBytes()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, gbk);
        const std::string bytes = toGbk(text);
        QCOMPARE(QByteArray(bytes.data(), qsizetype(bytes.size())), gbk);
        QCOMPARE(fromGbk(bytes), text);
        QVERIFY(!holdsNonGbk(bytes));
        const QByteArray utf8 = text.toUtf8();
        QCOMPARE(QByteArray::fromStdString(gbkToUtf8(bytes)), utf8);
        QVERIFY(utf8ToGbk(utf8.toStdString()) == bytes);
    }

    void charactersGbkLacks_stayDistinctAndRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("emoji") << QString::fromUtf8("3\xF0\x9F\x98\x80");
        QTest::newRow("korean") << QStringLiteral("한글");
        QTest::newRow("won sign among hanzi") << QStringLiteral("简₩单");
        QTest::newRow("lone surrogate") << QString(QChar(0xD800));
        // The encoder writes U+F8F5 as the byte 0xFF, which the program keeps for escapes.
        QTest::newRow("private-use U+F8F5 before letters") << QStringLiteral("\uF8F5abc");
        QTest::newRow("zero width no-break space inside") << QStringLiteral("a\uFEFFb");
        QTest::newRow("zero width no-break space first") << QStringLiteral("\uFEFF3");
    }
    void charactersGbkLacks_stayDistinctAndRoundTrip()
    {
        QFETCH(QString, text);
        const std::string bytes = toGbk(text);
        QVERIFY(holdsNonGbk(bytes));
        QVERIFY(bytes.find('?') == std::string::npos);
        QCOMPARE(fromGbk(bytes), text);
    }

    void bytesThatAreNoUtf8_haveNoGbkText()
    {
        QVERIFY(!utf8ToGbk("\xB5\xC7")); // GBK, not UTF-8
        QVERIFY(!utf8ToGbk("a\xC3"));     // cut in the middle of a character
        QVERIFY(utf8ToGbk("") == std::string());
    }

    // The one check of UTF-8 in the programs is the standard's: the forms a lax check lets through
    // are refused, and utf8ToGbk refuses them with it.
    void utf8Check_refusesOverlongFormsSurrogatesAndCutSequences_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("ASCII and CJK") << QByteArray("a \xE5\x8F\xA3\xE7\xAE\x97") << true;
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF" "a") << true;
        QTest::newRow("emoji") << QByteArray("\xF0\x9F\x98\x80") << true;
        QTest::newRow("U+10FFFF") << QByteArray("\xF4\x8F\xBF\xBF") << true;
        QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << false;
        QTest::newRow("overlong three bytes") << QByteArray("\xE0\x80\xAF") << false;
        QTest::newRow("overlong four bytes") << QByteArray("\xF0\x80\x80\xAF") << false;
        QTest::newRow("high surrogate") << QByteArray("\xED\xA0\x80") << false;
        QTest::newRow("low surrogate") << QByteArray("\xED\xBF\xBF") << false;
        QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false;
        QTest::newRow("cut short") << QByteArray("a\xE5\x8F") << false;
        QTest::newRow("lone continuation") << QByteArray("\x80") << false;
        QTest::newRow("GBK") << QByteArray("\xB5\xC7") << false;
    }
    void utf8Check_refusesOverlongFormsSurrogatesAndCutSequences()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        const std::string text = gbkBytes(bytes);
        QCOMPARE(kousuan::isValidUtf8(text), valid);
        QCOMPARE(utf8ToGbk(text).has_value(), valid);
    }

    // An escape is four bytes. One cut short at the end of a text reads as its bytes on their own, as
    // Qt's converter reads them, and the bytes after the text (here the rest of an escape) are never read.
    void escapeCutShortAtTheEnd_isNeverReadPastIt()
    {
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
        const std::string whole = "a" + toGbk(emoji) + "b";
        QCOMPARE(whole.size(), std::size_t(6));
        for (std::size_t length = 2; length <= 4; ++length) {
            const std::string_view cut(whole.data(), length);
            const QByteArray bytes(cut.data(), qsizetype(cut.size()));
            QCOMPARE(fromGbk(cut), qtDecoded(bytes));
        }
        QCOMPARE(fromGbk(std::string_view(whole.data(), 5)), QStringLiteral("a") + emoji);
    }

    // A U+FEFF at the very start of UTF-8 input is a byte-order mark and is dropped; anywhere else,
    // and a second one at the start, it is a character GBK lacks and is kept.
    void byteOrderMarkAtTheStartOfUtf8_isDropped_data()
    {
        QTest::addColumn<QByteArray>("utf8");
        QTest::addColumn<QString>("text");
        QTest::newRow("mark then text") << QByteArray("\xEF\xBB\xBF" "3") << QStringLiteral("3");
        QTest::newRow("mark alone") << QByteArray("\xEF\xBB\xBF") << QString();
        QTest::newRow("two marks") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF" "3") << QStringLiteral("\uFEFF3");
        QTest::newRow("inside") << QByteArray("3\xEF\xBB\xBF" "4") << QStringLiteral("3\uFEFF4");
    }
    void byteOrderMarkAtTheStartOfUtf8_isDropped()
    {
        QFETCH(QByteArray, utf8);
        QFETCH(QString, text);
        const auto gbk = utf8ToGbk(utf8.toStdString());
        QVERIFY(gbk.has_value());
        QCOMPARE(fromGbk(*gbk), text);
        QCOMPARE(*gbk, toGbk(text));
    }

    void differentUnencodableTexts_neverGiveTheSameBytes()
    {
        QCOMPARE(toGbk(QStringLiteral("한")) == toGbk(QStringLiteral("글")), false);
        QCOMPARE(toGbk(QStringLiteral("한")) == toGbk(QStringLiteral("?")), false);
        QCOMPARE(toGbk(QStringLiteral("3한")) == toGbk(QStringLiteral("3")), false);
    }
};

KOUSUAN_TEST_GUILESS_MAIN(GbkCodecTest)
#include "gbk_test.moc"
