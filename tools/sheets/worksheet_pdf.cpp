#include "worksheet_pdf.h"

#include "listing.h"

#include "engine/texts.h"
#include "text/gbk.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPen>
#include <QPdfWriter>

#include <initializer_list>

namespace sheets {
namespace {

constexpr int kResolution = 600;       // device units per inch
constexpr double kMargin = 15;         // mm on every side of the A4 page
constexpr double kContentWidth = 180;  // mm inside the margins
constexpr double kColumnOffset = 94;   // mm from the left column to the right one
constexpr int kKeysPerPage = 3;

QString FirstInstalled(const QStringList& installed, std::initializer_list<const char*> wanted)
{
    for (const char* family : wanted) {
        if (installed.contains(QString::fromUtf8(family)))
            return QString::fromUtf8(family);
    }
    return {};
}

// Draws in millimetres from the top-left corner of the printable area.
class PagePainter {
public:
    PagePainter(QPainter& painter, const PdfFonts& fonts) : painter_(painter), fonts_(fonts) {}

    static double Units(double mm) { return mm * kResolution / 25.4; }

    void SetFont(const QString& family, double points)
    {
        QFont font(family);
        font.setPointSizeF(points);
        painter_.setFont(font);
    }
    void TextFont(double points) { SetFont(fonts_.text, points); }
    void ScoreFont(double points) { SetFont(fonts_.score, points); }

    void Text(double x, double y, double width, double height, const QString& text,
              Qt::Alignment align = Qt::AlignLeft)
    {
        painter_.drawText(Rect(x, y, width, height), static_cast<int>(align | Qt::AlignVCenter), text);
    }

    // Width of a text in the current font, in millimetres.
    double TextWidth(const QString& text) const
    {
        return QFontMetricsF(painter_.font(), painter_.device()).horizontalAdvance(text) * 25.4 / kResolution;
    }

    void Box(double x, double y, double width, double height)
    {
        painter_.setPen(LinePen(0.3, QColor(0x50, 0x50, 0x50)));
        painter_.setBrush(Qt::NoBrush);
        painter_.drawRect(Rect(x, y, width, height));
        painter_.setPen(Qt::black);
    }

    void Line(double x1, double y1, double x2, double y2, double width, const QColor& colour)
    {
        painter_.setPen(LinePen(width, colour));
        painter_.drawLine(QPointF(Units(x1), Units(y1)), QPointF(Units(x2), Units(y2)));
        painter_.setPen(Qt::black);
    }

private:
    static QRectF Rect(double x, double y, double width, double height)
    {
        return {Units(x), Units(y), Units(width), Units(height)};
    }
    static QPen LinePen(double widthMm, const QColor& colour)
    {
        QPen pen(colour);
        pen.setWidthF(Units(widthMm));
        return pen;
    }

    QPainter& painter_;
    const PdfFonts& fonts_;
};

QString Utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString SheetTitle(const Sheet& sheet)
{
    return QStringLiteral("第 %1 张  %2").arg(sheet.number).arg(Utf8(LevelName(sheet.level)));
}

// Where the parts of a row sit in its column, in mm from the column's left edge. As on the quiz
// windows, the hard sheet has a wider question for its fractions and the boxes move along.
struct RowLayout {
    double questionPoints;
    double questionWidth;
    double boxWidth;
    double separatorWidth;
};

constexpr RowLayout kStandardRow{14, 30, 17, 10};
constexpr RowLayout kHardRow{13, 38, 15, 9};
constexpr double kNumberWidth = 9;
constexpr double kQuestionX = 11;

// The quiz window's rows on paper: number, question, answer box and, for a division or a
// fraction, the separator and the second box.
void DrawWorksheet(PagePainter& page, const Sheet& sheet)
{
    page.TextFont(18);
    page.Text(0, 0, kContentWidth, 12, QStringLiteral("口算练习    ") + SheetTitle(sheet), Qt::AlignHCenter);

    page.TextFont(11);
    page.Text(0, 15, 20, 8, QStringLiteral("姓名："));
    page.Line(14, 21.5, 64, 21.5, 0.25, Qt::black);
    page.Text(100, 15, 20, 8, QStringLiteral("日期："));
    page.Line(114, 21.5, 164, 21.5, 0.25, Qt::black);

    const RowLayout& layout = sheet.level == Level::Hard ? kHardRow : kStandardRow;
    const double firstBox = kQuestionX + layout.questionWidth + 1;
    const double separator = firstBox + layout.boxWidth;
    const double secondBox = separator + layout.separatorWidth;
    constexpr double kTop = 32, kPitch = 21, kBoxHeight = 11;
    for (const auto& row : sheet.rows) {
        const int index = row.row - 1;
        const double x = (index / 10) * kColumnOffset;
        const double y = kTop + (index % 10) * kPitch;
        page.TextFont(14);
        page.Text(x, y, kNumberWidth, kBoxHeight, QStringLiteral("%1.").arg(row.row), Qt::AlignRight);
        page.TextFont(layout.questionPoints);
        page.Text(x + kQuestionX, y, layout.questionWidth, kBoxHeight, kousuan::fromGbk(row.question));
        page.Box(x + firstBox, y, layout.boxWidth, kBoxHeight);
        if (row.form == engine::AnswerForm::Single)
            continue;
        const char* text = row.form == engine::AnswerForm::Fraction ? engine::gbk::kFractionSeparator
                                                                     : engine::gbk::kRemainderSeparator;
        page.TextFont(12);
        page.Text(x + separator, y, layout.separatorWidth, kBoxHeight, kousuan::fromGbk(text).trimmed(),
                  Qt::AlignHCenter);
        page.Box(x + secondBox, y, layout.boxWidth, kBoxHeight);
    }

    // The score line of the quiz window, with blanks for the counts.
    const double y = kTop + 10 * kPitch + 6;
    page.ScoreFont(16);
    double x = 0;
    const QString pieces[] = {kousuan::fromGbk(engine::gbk::kScoreRight), kousuan::fromGbk(engine::gbk::kScoreWrong),
                              kousuan::fromGbk(engine::gbk::kScoreEnd)};
    for (int i = 0; i < 3; ++i) {
        const double width = page.TextWidth(pieces[i]);
        page.Text(x, y, width + 1, 10, pieces[i]);
        x += width;
        if (i < 2) {
            page.Line(x + 1, y + 8, x + 19, y + 8, 0.25, Qt::black);
            x += 20;
        }
    }
}

// One sheet's key: its title and the 20 questions with their expected answers.
void DrawKey(PagePainter& page, const Sheet& sheet, double top)
{
    page.TextFont(13);
    page.Text(0, top, kContentWidth, 9, SheetTitle(sheet) + QStringLiteral("    答案"));
    page.TextFont(11);
    for (const auto& row : sheet.rows) {
        const int index = row.row - 1;
        const double x = (index / 10) * kColumnOffset;
        const double y = top + 11 + (index % 10) * 7;
        page.Text(x, y, 8, 7, QStringLiteral("%1.").arg(row.row));
        page.Text(x + 8, y, 38, 7, kousuan::fromGbk(row.question));
        page.Text(x + 46, y, 40, 7,
                  Utf8(AnswerText(row.form, sheet.answers[static_cast<std::size_t>(index)])));
    }
}

} // namespace

std::optional<PdfFonts> FindPdfFonts()
{
    const QStringList installed = QFontDatabase::families();
    PdfFonts fonts;
    fonts.text = FirstInstalled(installed, {"WenQuanYi Zen Hei", "AR PL UKai CN"});
    fonts.score = FirstInstalled(installed, {"AR PL UKai CN", "WenQuanYi Zen Hei"});
    if (fonts.text.isEmpty() || fonts.score.isEmpty())
        return std::nullopt;
    return fonts;
}

bool WriteWorksheetPdf(const std::vector<Sheet>& sheets, const PdfFonts& fonts, QIODevice& device)
{
    QPdfWriter writer(&device);
    writer.setResolution(kResolution);
    writer.setTitle(QStringLiteral("口算练习"));
    writer.setCreator(QStringLiteral("kousuan-sheets"));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(kMargin, kMargin, kMargin, kMargin), QPageLayout::Millimeter));

    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    PagePainter page(painter, fonts);
    bool first = true;
    auto newPage = [&] {
        if (!first && !writer.newPage())
            return false;
        first = false;
        return true;
    };

    for (const auto& sheet : sheets) {
        if (!newPage())
            return false;
        DrawWorksheet(page, sheet);
    }
    constexpr double kKeyHeight = 88;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const auto slot = static_cast<int>(i % kKeysPerPage);
        if (slot == 0 && !newPage())
            return false;
        if (slot > 0)
            page.Line(0, slot * kKeyHeight - 4, kContentWidth, slot * kKeyHeight - 4, 0.2, QColor(0xA0, 0xA0, 0xA0));
        DrawKey(page, sheets[i], slot * kKeyHeight);
    }
    return painter.end();
}

} // namespace sheets
