// The mark images as files and their rendering into a 24 x 24 picture box.
#include "testing/sandbox.h"
#include "marks/marks.h"
#include "toolkit/picture.h"
#include "toolkit/toolkit_testing.h"

#include <QBuffer>
#include <QTest>

#include <cstdint>

using kousuan::detail::renderPicture;
using kousuan::RightMarkImage;
using kousuan::WrongMarkImage;

namespace {

std::uint32_t bigEndian(const std::string& bytes, std::size_t at)
{
    // PNG stores numbers with the highest byte first: 00 00 01 00 reads as 256. The cast to
    // unsigned char keeps a byte from 0x80 up from being sign-extended over the higher bits. The
    // caller makes sure that four bytes follow at.
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Its three channels differ, so swapped red and blue would show when the corners are compared.
const QColor kButtonFace(0xEF, 0xEB, 0xE7);
const QSize kBox(24, 24);

// These tests compare channels by a margin, so small differences from scaling and blending do not
// matter. White is neither greenish nor reddish: 255 is not above 255 + 60.
bool greenish(QRgb p) { return qGreen(p) > qRed(p) + 60 && qGreen(p) > qBlue(p) + 60; }
bool reddish(QRgb p) { return qRed(p) > qGreen(p) + 100 && qRed(p) > qBlue(p) + 100; }
bool whitish(QRgb p) { return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200; }

// A PNG with a valid signature and IHDR whose image data is missing.
std::string headerOnlyPng(std::uint32_t width, std::uint32_t height)
{
    // The checksum covers the chunk type and its data but not its length, so the type goes first
    // into this string and the length is added later.
    std::string ihdr = "IHDR";
    for (std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            ihdr.push_back(static_cast<char>(v >> shift));
    // Eight bits per channel, RGBA, then zeros for compression, filter and interlace. The length
    // is given because the literal holds NULs.
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    std::uint32_t crc = 0xFFFFFFFFu; // CRC-32 of the chunk type and data, as PNG defines it
    for (char c : ihdr) {
        crc ^= static_cast<unsigned char>(c);
        // 0u - (crc & 1u) is all ones when the lowest bit is set and 0 otherwise, so the constant
        // is applied only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    // Eight signature bytes and the chunk length, 13: four each for width and height and five for
    // the rest. With the chunk and its checksum the result is 12 + 17 + 4 = 33 bytes.
    std::string png("\x89PNG\r\n\x1a\n\x00\x00\x00\x0d", 12);
    png += ihdr;
    for (int shift = 24; shift >= 0; shift -= 8)
        png.push_back(static_cast<char>(crc >> shift));
    return png;
}

} // namespace

class MarksTest : public QObject {
    Q_OBJECT

private slots:
    void markFiles_haveTheirSizeAndFormat_data()
    {
        // The byte counts pin the exact files: a mark saved anew with the same look would fail
        // until its new size is entered here.
        QTest::addColumn<bool>("right");
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("fileSize");
        QTest::newRow("right mark") << true << 256 << 10430;
        QTest::newRow("wrong mark") << false << 512 << 15837;
    }
    void markFiles_haveTheirSizeAndFormat()
    {
        QFETCH(bool, right);
        QFETCH(int, side);
        QFETCH(int, fileSize);
        const std::string& png = right ? RightMarkImage() : WrongMarkImage();
        QCOMPARE(png.size(), std::size_t(fileSize));
        QCOMPARE(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        // The signature takes bytes 0 to 7 and the chunk length 8 to 11, so the type starts at 12,
        // the width at 16, the height at 20 and the bit depth at 24.
        QCOMPARE(png.substr(12, 4), std::string("IHDR"));
        QCOMPARE(bigEndian(png, 16), std::uint32_t(side));
        QCOMPARE(bigEndian(png, 20), std::uint32_t(side));
        QCOMPARE(int(png[24]), 8);  // bit depth
        QCOMPARE(int(png[25]), 6);  // colour type: RGBA
        QCOMPARE(int(png[28]), 0);  // no interlace
        // The closing chunk has no data, so the file ends with its four-byte type and four-byte
        // checksum.
        QCOMPARE(png.substr(png.size() - 8, 4), std::string("IEND"));
    }

    void marksFillTheBox_withTheBackgroundInTheCorners_data()
    {
        QTest::addColumn<bool>("right");
        QTest::addColumn<QColor>("background");
        QTest::newRow("right mark on button face") << true << kButtonFace;
        QTest::newRow("wrong mark on button face") << false << kButtonFace;
        QTest::newRow("right mark on blue") << true << QColor(Qt::blue);
        QTest::newRow("wrong mark on black") << false << QColor(Qt::black);
    }
    void marksFillTheBox_withTheBackgroundInTheCorners()
    {
        QFETCH(bool, right);
        QFETCH(QColor, background);
        const QImage image = renderPicture(right ? RightMarkImage() : WrongMarkImage(), background, kBox);
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), kBox);
        // The background has been blended in, so nothing is left for the picture box to show
        // through.
        QVERIFY(!image.hasAlphaChannel());
        // The disc is round and leaves the corners of the box free; there the background must come
        // through exactly, not nearly.
        for (const QPoint corner : {QPoint(0, 0), QPoint(23, 0), QPoint(0, 23), QPoint(23, 23)})
            QCOMPARE(QColor(image.pixel(corner)), background);
        // The disc above its centre, away from the mark, and a point on the mark.
        const QRgb disc = image.pixel(12, 5);
        QVERIFY2(right ? greenish(disc) : reddish(disc), qPrintable(QColor(disc).name()));
        const QRgb mark = right ? image.pixel(10, 16) : image.pixel(12, 12);
        QVERIFY2(whitish(mark), qPrintable(QColor(mark).name()));
    }

    void shrinking_averagesInsteadOfAliasing()
    {
        // One-pixel stripes: any pick of single source pixels gives black or white, an average gray.
        QImage stripes(512, 512, QImage::Format_RGBA8888);
        // The colour depends on the column alone. One target pixel covers 512 / 24, about 21
        // columns; even 11 white ones of 21 average about 134, well inside the 105 to 151 accepted
        // below.
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 512; ++x)
                stripes.setPixel(x, y, (x % 2) ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            QVERIFY(stripes.save(&buffer, "PNG"));
        }
        const QImage image = renderPicture(std::string_view(png.constData(), std::size_t(png.size())), Qt::red, kBox);
        QCOMPARE(image.size(), kBox);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
                QVERIFY2(qAbs(qGray(image.pixel(x, y)) - 128) < 24, qPrintable(QString(QStringLiteral("at %1,%2: %3")).arg(x).arg(y).arg(qGray(image.pixel(x, y)))));
    }

    void badBytes_giveNullImages_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const std::string& right = RightMarkImage();
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("not a picture at all");
        QTest::newRow("signature only") << QByteArray("\x89PNG\r\n\x1a\n", 8);
        QTest::newRow("header without image data") << QByteArray::fromStdString(headerOnlyPng(16, 16));
        // The pixels alone would take 100000 x 100000 x 4 bytes, about 40 GB, so the claimed size
        // must not be believed.
        QTest::newRow("header claiming 100000 x 100000") << QByteArray::fromStdString(headerOnlyPng(100000, 100000));
        QTest::newRow("right mark cut in half") << QByteArray(right.data(), qsizetype(right.size() / 2));
        QTest::newRow("right mark cut early in its image data") << QByteArray(right.data(), 60);
        QByteArray flipped = QByteArray::fromStdString(right);
        // XOR with a value other than 0 changes the byte whatever it was. Length and header stay
        // as they were, so only the image data can give the change away.
        flipped[200] = char(flipped[200] ^ 0x55);
        QTest::newRow("right mark with a changed byte in its image data") << flipped;
    }
    void badBytes_giveNullImages()
    {
        QFETCH(QByteArray, bytes);
        const QImage image = renderPicture(std::string_view(bytes.constData(), std::size_t(bytes.size())), kButtonFace, kBox);
        QVERIFY(image.isNull());
    }

    void emptyBox_givesNullImage()
    {
        // The picture itself is good; a box without area is enough for a null image.
        QVERIFY(renderPicture(RightMarkImage(), kButtonFace, QSize(0, 24)).isNull());
    }

    void sameMarkAgain_isNotDecodedAgain()
    {
        const QColor background(0x12, 0x34, 0x56);
        const QImage first = renderPicture(WrongMarkImage(), background, QSize(30, 30));
        // Counted after the first call, because whether that one decodes depends on the tests that
        // ran before it.
        const int decodes = kousuan::testing::pictureDecodeCount();
        const std::string copy = WrongMarkImage(); // other bytes with the same content
        const QImage again = renderPicture(copy, background, QSize(30, 30));
        QCOMPARE(again, first);
        // Equal cache keys mean that both images share their data: the finished picture was kept.
        // Equal pixels alone could also come from rendering it again.
        QCOMPARE(again.cacheKey(), first.cacheKey());
        // Another colour or size needs a new blend and scale, but no new decode.
        const QImage otherColour = renderPicture(WrongMarkImage(), kButtonFace, QSize(30, 30));
        const QImage otherSize = renderPicture(WrongMarkImage(), background, QSize(48, 48));
        QCOMPARE(kousuan::testing::pictureDecodeCount(), decodes);
        QVERIFY(otherColour != first);
        QCOMPARE(otherSize.size(), QSize(48, 48));
        QCOMPARE(QColor(otherColour.pixel(0, 0)), kButtonFace);
    }
};

// QImage, unlike QPixmap, needs no GUI application, so the plain main is enough.
KOUSUAN_TEST_GUILESS_MAIN(MarksTest)
#include "marks_test.moc"
