/*
 * Draws worksheets as a PDF: one page for each sheet with its questions and empty answer boxes,
 * followed by pages that hold the answer keys. WriteWorksheetPdf sets up the writer and one
 * QPainter, then passes a PagePainter to the drawing functions, which give positions in
 * millimetres and leave the conversion to device units to it. The painter's font is shared state
 * that lasts from one call to the next, so each drawing function sets its font before it writes or
 * measures text. PageCount must agree with the two loops of WriteWorksheetPdf, because the total
 * is printed on the first page already.
 */
#include "sheets/worksheet_pdf.h"

#include "sheets/listing.h"
#include "sheets/worksheet_layout.h"

#include "engine/texts.h"
#include "text/gbk.h"
#include "tool/answer_text.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPen>
#include <QPdfWriter>

namespace sheets {
namespace {

constexpr int kResolution = 600; // device units per inch
constexpr int kKeysPerPage = 3;
// A key takes 81 mm: 11 mm down to its first line, then ten lines of 7 mm. The remaining 7 mm hold
// the grey line between two keys. A change here or to kKeysPerPage must keep their product within
// the printable height.
constexpr double kKeyHeight = 88;  // mm of the page for one sheet's key

// Draws in millimetres from the top-left corner of the printable area.
class PagePainter {
public:
    PagePainter(QPainter& painter, const tool::PdfFonts& fonts) : painter_(painter), fonts_(fonts) {}

    // An inch is 25.4 mm, so 10 mm become 10 * 600 / 25.4, about 236 units. The result stays
    // fractional, so positions are not rounded here.
    static double Units(double mm) { return mm * kResolution / 25.4; }

    void TextFont(double points) { SetFont(fonts_.text, points); }
    void ScoreFont(double points) { SetFont(fonts_.score, points); }

    void Text(const MmRect& place, const QString& text, Qt::Alignment align = Qt::AlignLeft)
    {
        painter_.drawText(Rect(place), static_cast<int>(align | Qt::AlignVCenter), text);
    }

    // A text in the text face at the given size, made smaller if it would not fit its place: the
    // places are measured for the faces tool::FindPdfFonts prefers, and another face must not run over
    // an answer box.
    void FittedText(const MmRect& place, const QString& text, double points, Qt::Alignment align = Qt::AlignLeft)
    {
        // The font must be set before TextWidth, which measures in the current one. A text 60 mm
        // wide at 12 points in a place of 40 mm is set again at 12 * 40 / 60 = 8 points. The
        // reduced size stays in the painter afterwards.
        TextFont(points);
        const double width = TextWidth(text);
        if (width > place.width)
            TextFont(points * place.width / width);
        Text(place, text, align);
    }

    // Width of a text in the current font, in millimetres.
    double TextWidth(const QString& text) const
    {
        // The metrics are taken for the painter's own device, so the advance comes in units of 600
        // to the inch; metrics for the screen would give a width that does not match the page.
        return QFontMetricsF(painter_.font(), painter_.device()).horizontalAdvance(text) * 25.4 / kResolution;
    }

    void Box(const MmRect& place)
    {
        painter_.setPen(LinePen(0.3, QColor(0x50, 0x50, 0x50)));
        painter_.setBrush(Qt::NoBrush);
        painter_.drawRect(Rect(place));
        // Text is drawn with the painter's pen too, so the pen goes back to black here and in
        // Line; otherwise the next text would take the grey of the box.
        painter_.setPen(Qt::black);
    }

    void Line(double x1, double y1, double x2, double y2, double width, const QColor& colour)
    {
        painter_.setPen(LinePen(width, colour));
        painter_.drawLine(QPointF(Units(x1), Units(y1)), QPointF(Units(x2), Units(y2)));
        painter_.setPen(Qt::black);
    }

private:
    void SetFont(const QString& family, double points)
    {
        QFont font(family);
        font.setPointSizeF(points);
        painter_.setFont(font);
    }
    static QRectF Rect(const MmRect& place)
    {
        return {Units(place.x), Units(place.y), Units(place.width), Units(place.height)};
    }
    static QPen LinePen(double widthMm, const QColor& colour)
    {
        QPen pen(colour);
        pen.setWidthF(Units(widthMm));
        return pen;
    }

    QPainter& painter_;
    const tool::PdfFonts& fonts_;
};

QString Utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString SheetTitle(const Sheet& sheet)
{
    return QStringLiteral("第 %1 张  %2").arg(sheet.number).arg(Utf8(engine::NamesOf(sheet.level).text));
}

void DrawHeading(PagePainter& page, const Sheet& sheet)
{
    page.TextFont(18);
    page.Text({0, 0, kContentWidth, 10}, QStringLiteral("口算练习    ") + SheetTitle(sheet), Qt::AlignHCenter);
    page.TextFont(11);
    page.Text({0, 12, 20, 7}, QStringLiteral("姓名："));
    page.Line(14, 18.5, 64, 18.5, 0.25, Qt::black);
    page.Text({100, 12, 20, 7}, QStringLiteral("日期："));
    page.Line(114, 18.5, 164, 18.5, 0.25, Qt::black);
}

// The quiz window's rows on paper: number, question, answer box and, for a division or a
// fraction, the separator and the second box.
void DrawRows(PagePainter& page, const Sheet& sheet)
{
    const auto places = LayOutRows(sheet.rows);
    for (const auto& row : sheet.rows) {
        // Rows are numbered from 1 and places from 0. The number picks the place, so the order of
        // sheet.rows does not matter, but each number must lie between 1 and the count of places.
        const RowPlace& place = places[static_cast<std::size_t>(row.row - 1)];
        page.FittedText(place.number, QStringLiteral("%1.").arg(row.row), kNumberPoints, Qt::AlignRight);
        page.FittedText(place.question, kousuan::fromGbk(row.question), kQuestionPoints);
        page.Box(place.firstBox);
        if (!place.secondBox)
            continue;
        // Only rows with a second box get here, and the code relies on such a place having a
        // separator as well. Any form other than Fraction gets the remainder separator.
        const char* text = row.form == engine::AnswerForm::Fraction ? engine::gbk::kFractionSeparator
                                                                     : engine::gbk::kRemainderSeparator;
        // Blanks around the separator would count towards its width, shifting the visible sign off
        // centre and perhaps shrinking it, so they are trimmed.
        page.FittedText(*place.separator, kousuan::fromGbk(text).trimmed(), kSeparatorPoints, Qt::AlignHCenter);
        page.Box(*place.secondBox);
    }
}

// The score line of the quiz window, with blanks for the counts.
void DrawScoreLine(PagePainter& page)
{
    // The font comes first because the widths measured below decide where each following piece
    // starts.
    page.ScoreFont(16);
    double x = 0;
    const QString pieces[] = {kousuan::fromGbk(engine::gbk::kScoreRight), kousuan::fromGbk(engine::gbk::kScoreWrong),
                              kousuan::fromGbk(engine::gbk::kScoreEnd)};
    for (int i = 0; i < 3; ++i) {
        const double width = page.TextWidth(pieces[i]);
        page.Text({x, kScoreLine.y, width + 1, kScoreLine.height}, pieces[i]);
        x += width;
        if (i < 2) {
            // After each of the first two pieces comes an 18 mm line with 1 mm free on both sides,
            // 20 mm in all. If the first piece is 12 mm wide, its line runs from 13 to 31 and the
            // second piece starts at 32.
            page.Line(x + 1, kScoreLine.bottom() - 1, x + 19, kScoreLine.bottom() - 1, 0.25, Qt::black);
            x += 20;
        }
    }
}

void DrawPageNumber(PagePainter& page, int number, int count)
{
    page.TextFont(9);
    page.Text(kPageNumber, QStringLiteral("第 %1 页，共 %2 页").arg(number).arg(count), Qt::AlignHCenter);
}

// One sheet's key: its title and the 20 questions with their expected answers.
void DrawKey(PagePainter& page, const Sheet& sheet, double top)
{
    page.TextFont(13);
    page.Text({0, top, kContentWidth, 9}, SheetTitle(sheet) + QStringLiteral("    答案"));
    page.TextFont(11);
    for (const auto& row : sheet.rows) {
        const int index = row.row - 1;
        const double x = (index / 10) * kColumnPitch;
        const double y = top + 11 + (index % 10) * 7;
        page.Text({x, y, 8, 7}, QStringLiteral("%1.").arg(row.row));
        page.Text({x + 8, y, 42, 7}, kousuan::fromGbk(row.question));
        page.Text({x + 50, y, 40, 7}, Utf8(tool::AnswerText(row.form, sheet.answers[static_cast<std::size_t>(index)])));
    }
}

} // namespace

int PageCount(std::size_t sheets)
{
    // The division rounds up, so a last page that is only partly filled still counts: 7 sheets
    // give 7 + (7 + 2) / 3 = 10 pages, and no sheets give 0.
    return static_cast<int>(sheets + (sheets + kKeysPerPage - 1) / kKeysPerPage);
}

bool WriteWorksheetPdf(const std::vector<Sheet>& sheets, const tool::PdfFonts& fonts, QIODevice& device)
{
    // Resolution and page layout are set before the painter begins, so they already hold for the
    // first page. The painter is declared after the writer and is therefore destroyed first, also
    // on an early return.
    QPdfWriter writer(&device);
    writer.setResolution(kResolution);
    writer.setTitle(QStringLiteral("口算练习"));
    writer.setCreator(QStringLiteral("kousuan-sheets"));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(kSideMargin, kTopMargin, kSideMargin, kTopMargin), QPageLayout::Millimeter));

    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    PagePainter page(painter, fonts);
    const int pageCount = PageCount(sheets.size());
    int pageNumber = 0;
    auto newPage = [&] {
        // The writer already has its first page once the painter has begun, so only later pages
        // are requested; asking for the first one too would leave a blank page in front.
        if (pageNumber > 0 && !writer.newPage())
            return false;
        DrawPageNumber(page, ++pageNumber, pageCount);
        return true;
    };

    for (const auto& sheet : sheets) {
        if (!newPage())
            return false;
        DrawHeading(page, sheet);
        DrawRows(page, sheet);
        DrawScoreLine(page);
    }
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        // With 7 sheets, i = 0, 3 and 6 fall on slot 0 and start pages 8, 9 and 10. The slot also
        // gives the key's top edge: 0, 88 or 176 mm.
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
