#include "text/gbk.h"
#include "testing/sandbox.h"

#include <QTest>

using kousuan::fromGbk;
using kousuan::gbkToUtf8;
using kousuan::holdsNonGbk;
using kousuan::toGbk;
using kousuan::utf8ToGbk;

class GbkCodecTest : public QObject {
    Q_OBJECT

private slots:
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

    void differentUnencodableTexts_neverGiveTheSameBytes()
    {
        QCOMPARE(toGbk(QStringLiteral("한")) == toGbk(QStringLiteral("글")), false);
        QCOMPARE(toGbk(QStringLiteral("한")) == toGbk(QStringLiteral("?")), false);
        QCOMPARE(toGbk(QStringLiteral("3한")) == toGbk(QStringLiteral("3")), false);
    }
};

KOUSUAN_TEST_GUILESS_MAIN(GbkCodecTest)
#include "gbk_test.moc"
