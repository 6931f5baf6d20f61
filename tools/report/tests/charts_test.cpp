// The PDF's charts are made once and given each child's sheets in turn: a child's page comes out as
// it does after a child of the same sheets, whatever the child before it showed (other days, other
// levels, minutes instead of seconds), read back with pdftotext.
#include "report/report_pdf.h"
#include "tool/pdf_fonts.h"

#include "journal/writer.h"
#include "sample_sheet.h"
#include "testing/sandbox.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

using engine::Level;
using journal::testing::SampleSheet;

// Sample sheets are shown at 07:59 of their day.
const std::vector<journal::SheetRecord> kLongAgo{SampleSheet(1, Level::Hard, 6, "2024-11-20T09:00:00.000+08:00"),
                                                 SampleSheet(2, Level::Medium, 11, "2025-01-03T09:40:00.000+08:00"),
                                                 SampleSheet(3, Level::Hard, 14, "2025-03-02T10:30:00.000+08:00")};
const std::vector<journal::SheetRecord> kOneMorning{SampleSheet(1, Level::Easy, 20, "2025-03-05T08:00:30.000+08:00"),
                                                    SampleSheet(2, Level::Easy, 17, "2025-03-05T08:01:10.000+08:00")};

} // namespace

class ChartsTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_folder{QDir::tempPath() + QStringLiteral("/charts-XXXXXX")};
    int m_journals = 0;

    // A child's summary of sheets written to a journal of its own; false if they could not be.
    bool Child(const std::vector<journal::SheetRecord>& sheets, report::Summary& summary)
    {
        const std::string file =
            QDir(m_folder.path()).filePath(QStringLiteral("pc-%1.sqlite3").arg(++m_journals)).toStdString();
        {
            journal::JournalWriter writer(file);
            for (const auto& sheet : sheets) {
                if (writer.Write(sheet))
                    return false;
            }
        }
        report::Journals journals;
        std::string error;
        return journals.Open({file}, false, &error) && report::Summarize(journals, {}, 0, summary, &error);
    }

    // The text of one page of the children's PDF, laid out as on the page.
    QString PageText(const std::vector<report::Summary>& children, int page, const tool::PdfFonts& fonts)
    {
        const QString pdf = m_folder.filePath(QStringLiteral("children.pdf"));
        QFile file(pdf);
        if (!file.open(QIODevice::WriteOnly) || !report::WriteClassPdf({}, children, fonts, file, false))
            return QStringLiteral("(not written)");
        file.close();
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page),
                                                 QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")});
        if (!text.waitForFinished() || text.exitCode() != 0)
            return QStringLiteral("(pdftotext failed)");
        return QString::fromUtf8(text.readAllStandardOutput());
    }

private slots:
    void aChildsChartsOweNothingToTheChildBefore()
    {
        QVERIFY(m_folder.isValid());
        const auto fonts = tool::FindPdfFonts();
        QVERIFY2(fonts, tool::kNoChineseFont);
        report::Summary longAgo, oneMorning;
        QVERIFY(Child(kLongAgo, longAgo));
        QVERIFY(Child(kOneMorning, oneMorning));
        const QString after = PageText({longAgo, oneMorning}, 2, *fonts);
        QVERIFY2(after.contains(QStringLiteral("秒")), qPrintable(after));
        QCOMPARE(after, PageText({oneMorning, oneMorning}, 2, *fonts));
        QVERIFY(PageText({longAgo, oneMorning}, 1, *fonts) != after);
        QCOMPARE(PageText({oneMorning, longAgo}, 2, *fonts), PageText({longAgo, longAgo}, 2, *fonts));
    }
};

KOUSUAN_TEST_MAIN_WITH(ChartsTest, QApplication)
#include "charts_test.moc"
