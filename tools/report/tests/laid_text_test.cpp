// A table's texts drawn from their layouts made once (LaidTexts) come out in the PDF as drawText
// draws them: the same page, byte for byte once inflated, for texts that fit their box, that go past
// it (clipped) and that drawText is left to draw, each drawn more than once.
#include "report/laid_text.h"

#include "testing/sandbox.h"
#include "tool/pdf_fonts.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>

#include <zlib.h>

#include <functional>

namespace {

// The inflated streams of a PDF (its pages' drawing and its fonts), in their order.
QList<QByteArray> Streams(const QByteArray& pdf)
{
    QList<QByteArray> streams;
    for (qsizetype at = pdf.indexOf("stream\n"); at >= 0; at = pdf.indexOf("stream\n", at)) {
        at += 7;
        const qsizetype end = pdf.indexOf("endstream", at);
        if (end < 0)
            break;
        QByteArray out(1 << 20, '\0');
        uLongf size = static_cast<uLongf>(out.size());
        uLong given = static_cast<uLong>(end - at);
        if (uncompress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(pdf.constData() + at),
                        &given) == Z_OK)
            streams.append(out.left(static_cast<qsizetype>(size)));
        at = end;
    }
    return streams;
}

// A PDF of one page, drawn by draw(painter, box, text) for each of texts in a column of boxes, each
// text twice, in points sized font.
QByteArray Page(const QString& family, double points, const QStringList& texts,
                const std::function<void(QPainter&, const QRectF&, const QString&)>& draw)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(300);
    QPainter painter(&writer);
    QFont font(family);
    font.setPointSizeF(points);
    painter.setFont(font);
    double y = 0;
    for (int round = 0; round < 2; ++round) {
        for (const QString& text : texts) {
            draw(painter, QRectF(40 + 17.3 * round, y, 330, 73), text);
            y += 73.25;
        }
    }
    painter.end();
    return buffer.data();
}

} // namespace

class LaidTextTest : public QObject {
    Q_OBJECT
private slots:
    void drawsAsDrawText()
    {
        const auto fonts = tool::FindPdfFonts();
        QVERIFY2(fonts, tool::kNoChineseFont);
        const QStringList texts{QStringLiteral("2026-12-25 21:32"), QStringLiteral("小明1 困难"),
                                QStringLiteral("12 / 7"), QStringLiteral("38 ÷ 7 = "),
                                QStringLiteral("5 …… 3"), QStringLiteral("（空）"),
                                QStringLiteral("没有写完的余数，也写错了商，这一格放不下的一句很长的话"),
                                QStringLiteral(" 前后有空格 "), QString(), QStringLiteral("两行\n文字"),
                                QStringLiteral("A&B"), QStringLiteral("制\t表")};
        for (const double points : {9.5, 9.0, 13.0}) {
            report::LaidTexts laid;
            const QByteArray cached = Page(fonts->text, points, texts, [&](QPainter& painter, const QRectF& box,
                                                                          const QString& text) {
                laid.Draw(painter, box, text);
            });
            const QByteArray drawn = Page(fonts->text, points, texts, [](QPainter& painter, const QRectF& box,
                                                                        const QString& text) {
                painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
            });
            const QList<QByteArray> mine = Streams(cached);
            QVERIFY2(!mine.isEmpty(), "no stream inflated");
            QCOMPARE(mine, Streams(drawn));
        }
    }
};

KOUSUAN_TEST_MAIN_WITH(LaidTextTest, QGuiApplication)
#include "laid_text_test.moc"
