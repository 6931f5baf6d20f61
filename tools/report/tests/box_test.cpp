// The box --open shows on the desktop when the report cannot be opened: laid out at any width, its
// lines never break inside xdg-open, xdg-utils or the report's file name, as the bare message does.
#include "report/open_report.h"

#include "testing/sandbox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace {

// Whether word stays on one line when text is laid out width pixels wide.
bool OnOneLine(const QString& text, Qt::TextFormat format, const QString& word, int width)
{
    QTextDocument document;
    document.setDefaultFont(QApplication::font("QLabel"));
    if (format == Qt::RichText)
        document.setHtml(text);
    else
        document.setPlainText(text);
    document.setDocumentMargin(0); // as in a label
    document.setTextWidth(width);
    document.size(); // lays it out
    // The word, with or without joiners (U+2060) between its characters.
    QString pattern;
    for (const QChar c : word)
        pattern += (pattern.isEmpty() ? QString() : QStringLiteral("\u2060?")) + QRegularExpression::escape(c);
    const QRegularExpressionMatch found = QRegularExpression(pattern).match(document.toPlainText());
    if (!found.hasMatch())
        return false;
    const QTextBlock block = document.findBlock(static_cast<int>(found.capturedStart()));
    const QTextLayout* layout = block.layout();
    const int from = static_cast<int>(found.capturedStart()) - block.position();
    return layout->lineForTextPosition(from).lineNumber() ==
           layout->lineForTextPosition(from + static_cast<int>(found.capturedLength()) - 1).lineNumber();
}

} // namespace

class BoxTest : public QObject {
    Q_OBJECT

private slots:
    void NamesStayWholeAtEveryWidth()
    {
        const QString file = QStringLiteral("/run/user/1000/kousuan/kousuan-report.pdf");
        const std::string message =
            "报告已写在 " + file.toStdString() + "，但无法打开它：找不到 xdg-open（在 xdg-utils 软件包里）";
        QMessageBox box;
        report::SetBoxMessage(box, message);
        QCOMPARE(box.textFormat(), Qt::PlainText);
        bool plainBreaks = false;
        for (int width = 60; width <= 700; ++width) {
            for (const QString& word : {QStringLiteral("xdg-open"), QStringLiteral("xdg-utils"), file}) {
                if (QFontMetrics(QApplication::font("QLabel")).horizontalAdvance(word) + 4 > width)
                    continue; // too long for a line of its own: any text engine breaks it somewhere
                QVERIFY2(OnOneLine(box.text(), Qt::PlainText, word, width),
                         qPrintable(word + QStringLiteral(" broken at width %1").arg(width)));
            }
            plainBreaks = plainBreaks ||
                          !OnOneLine(QString::fromStdString(message), Qt::PlainText, QStringLiteral("xdg-open"), width);
        }
        QVERIFY2(plainBreaks, "the plain message should break inside xdg-open at some width");
    }

    // Plain text, whatever a file name holds; the joiners are all that is added.
    void MarkupInTheMessageIsShownAsTyped()
    {
        QMessageBox box;
        report::SetBoxMessage(box, "无法写入文件“<b>a&b</b>.pdf”");
        QCOMPARE(box.textFormat(), Qt::PlainText);
        QCOMPARE(box.text().remove(QChar(0x2060)), QStringLiteral("无法写入文件“<b>a&b</b>.pdf”"));
    }
};

KOUSUAN_TEST_MAIN(BoxTest)
#include "box_test.moc"
