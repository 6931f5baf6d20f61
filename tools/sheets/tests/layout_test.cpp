// The places of a worksheet's rows, over many generated sheets of every level, and the widest texts
// a sheet can hold measured in the faces the PDF is set in.
#include "testing/sandbox.h"
#include "sheets/sheet_run.h"
#include "sheets/worksheet_layout.h"
#include "sheets/worksheet_pdf.h"

#include "text/gbk.h"

#include <QApplication>
#include <QBuffer>
#include <QFontMetricsF>
#include <QPdfWriter>
#include <QTest>

#include <vector>

using sheets::MmRect;
using sheets::RowPlace;

namespace {

constexpr int kSheetsPerLevel = 300;

// One SheetRun makes the whole list, so the sheet numbers count up through it and the number in a
// failure message tells how far into the run the sheet came.
std::vector<sheets::Sheet> SheetsOf(engine::Level level)
{
    sheets::SheetRun run;
    std::vector<sheets::Sheet> out;
    for (int i = 0; i < kSheetsPerLevel; ++i)
        out.push_back(run.Next(level));
    return out;
}

// Edges may coincide. The slack lets an edge stick out by a rounding error of the double
// arithmetic without failing.
bool Inside(const MmRect& inner, const MmRect& outer)
{
    constexpr double kSlack = 1e-9;
    return inner.x >= outer.x - kSlack && inner.y >= outer.y - kSlack && inner.right() <= outer.right() + kSlack &&
           inner.bottom() <= outer.bottom() + kSlack;
}

// True when the two share some area: they must overlap across and down at once. Rectangles that
// only touch do not count: with one ending at 30 and the next starting at 30, 30 < 30 - 1e-9 is
// false.
bool Overlap(const MmRect& a, const MmRect& b)
{
    constexpr double kSlack = 1e-9;
    return a.x < b.right() - kSlack && b.x < a.right() - kSlack && a.y < b.bottom() - kSlack && b.y < a.bottom() - kSlack;
}

// What a row draws: number, question, boxes and separator.
std::vector<MmRect> Drawn(const RowPlace& place)
{
    std::vector<MmRect> out{place.number, place.question, place.firstBox};
    if (place.separator)
        out.push_back(*place.separator);
    if (place.secondBox)
        out.push_back(*place.secondBox);
    return out;
}

// row counts from 1. The question is held in GBK and has to be converted before it goes into a
// QString.
QString Describe(const sheets::Sheet& sheet, int row)
{
    return QStringLiteral("sheet %1, row %2 (%3)")
        .arg(sheet.number)
        .arg(row)
        .arg(kousuan::fromGbk(sheet.rows[static_cast<std::size_t>(row - 1)].question));
}

} // namespace

// Lets a QVariant carry the level, which addColumn and QFETCH need. It stands at global scope,
// outside the unnamed namespace, because the macro specialises a Qt template.
Q_DECLARE_METATYPE(engine::Level)

class LayoutTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test takes a slot ending in _data as the data source of the slot named before the suffix,
    // so the tests by level each have a small _data slot that forwards here.
    void levels_data()
    {
        QTest::addColumn<engine::Level>("level");
        QTest::newRow("简单") << engine::Level::Easy;
        QTest::newRow("中等") << engine::Level::Medium;
        QTest::newRow("困难") << engine::Level::Hard;
    }

    void everyPlaceIsOnThePageAndNothingOverlaps_data() { levels_data(); }
    // Collects the rectangles of a sheet's rows in one list, then compares each pair once. The int
    // beside a rectangle is its row number, negative for a working space; rows count from 1, so
    // the sign is never lost on a zero.
    void everyPlaceIsOnThePageAndNothingOverlaps()
    {
        QFETCH(engine::Level, level);
        for (const auto& sheet : SheetsOf(level)) {
            const auto places = sheets::LayOutRows(sheet.rows);
            std::vector<std::pair<int, MmRect>> all;
            for (int r = 1; r <= engine::kRows; ++r) {
                const RowPlace& place = places[static_cast<std::size_t>(r - 1)];
                for (const MmRect& rect : Drawn(place)) {
                    QVERIFY2(Inside(rect, sheets::kRowArea), qPrintable(Describe(sheet, r)));
                    all.emplace_back(r, rect);
                }
                // A height of 0 is allowed. A negative one has to be caught here, since Inside
                // could still accept a rectangle whose bottom lies above its top.
                QVERIFY2(place.working.height >= 0 && Inside(place.working, sheets::kRowArea), qPrintable(Describe(sheet, r)));
                all.emplace_back(-r, place.working); // a row's own working space lies under its boxes
            }
            for (std::size_t i = 0; i < all.size(); ++i) {
                for (std::size_t j = i + 1; j < all.size(); ++j) {
                    // Compared are parts of different rows, at least one of them drawn: 3 with 4
                    // and 3 with -4 are, 3 with -3 (same row) and -3 with -4 (two working spaces)
                    // are not.
                    const bool sameRow = std::abs(all[i].first) == std::abs(all[j].first);
                    const bool bothWorking = all[i].first < 0 && all[j].first < 0;
                    if (sameRow || bothWorking)
                        continue;
                    QVERIFY2(!Overlap(all[i].second, all[j].second),
                             qPrintable(Describe(sheet, std::abs(all[i].first)) + QStringLiteral(" and row %1").arg(std::abs(all[j].first))));
                }
            }
            // The rows were found inside kRowArea above, so keeping that area clear of the score
            // line keeps each row clear of it.
            QVERIFY(!Overlap(sheets::kRowArea, sheets::kScoreLine));
            QVERIFY(!Overlap(sheets::kScoreLine, sheets::kPageNumber));
        }
    }

    void rowsStandInTwoColumnsAsOnTheQuizWindow_data() { levels_data(); }
    void rowsStandInTwoColumnsAsOnTheQuizWindow()
    {
        QFETCH(engine::Level, level);
        for (const auto& sheet : SheetsOf(level)) {
            const auto places = sheets::LayOutRows(sheet.rows);
            // Row r stands beside row r + 10, whose index is r + 9: for r = 1 these are rows 1 and
            // 11 at indices 0 and 10.
            for (int r = 1; r <= 10; ++r) {
                const RowPlace& left = places[static_cast<std::size_t>(r - 1)];
                const RowPlace& right = places[static_cast<std::size_t>(r + 9)];
                QCOMPARE(left.number.y, right.number.y);
                QVERIFY(left.firstBox.right() < right.number.x);
                // Index r - 2 is the row above, which row 1 does not have. Equal x for the first
                // boxes keeps them in a straight column however long the questions are.
                if (r > 1) {
                    QVERIFY(left.number.y > places[static_cast<std::size_t>(r - 2)].firstBox.bottom());
                    QCOMPARE(left.firstBox.x, places[static_cast<std::size_t>(r - 2)].firstBox.x);
                }
            }
        }
    }

    // A child writes 92×42 = 3864 by hand, and a fraction's parts reach five digits.
    void answerBoxesTakeHandwriting_data() { levels_data(); }
    void answerBoxesTakeHandwriting()
    {
        QFETCH(engine::Level, level);
        for (const auto& sheet : SheetsOf(level)) {
            const auto places = sheets::LayOutRows(sheet.rows);
            for (int r = 1; r <= engine::kRows; ++r) {
                const RowPlace& place = places[static_cast<std::size_t>(r - 1)];
                const auto form = sheet.rows[static_cast<std::size_t>(r - 1)].form;
                // A second box exists exactly for the forms with two parts, quotient with
                // remainder and fraction.
                QCOMPARE(place.secondBox.has_value(), form != engine::AnswerForm::Single);
                for (const MmRect& box : {place.firstBox, place.secondBox.value_or(place.firstBox)}) {
                    QVERIFY2(box.width >= 25 && box.height >= 12, qPrintable(Describe(sheet, r)));
                }
            }
        }
    }

    // Under every whole-number multiplication and division there is room to work out; on the
    // standard sheets, lines without one are closer together than lines with one.
    void multiplicationsAndDivisionsGetRoomToWorkOut_data() { levels_data(); }
    void multiplicationsAndDivisionsGetRoomToWorkOut()
    {
        QFETCH(engine::Level, level);
        for (const auto& sheet : SheetsOf(level)) {
            const auto places = sheets::LayOutRows(sheet.rows);
            // The starting values mean that no such line was seen. If a sheet has only one kind of
            // line, one of them stays and the comparison at the end is skipped.
            double widestPlain = 0, narrowestWorked = 1e9;
            for (int r = 1; r <= engine::kRows; ++r) {
                const auto& row = sheet.rows[static_cast<std::size_t>(r - 1)];
                const RowPlace& place = places[static_cast<std::size_t>(r - 1)];
                if (sheets::NeedsWorking(row))
                    QVERIFY2(place.working.height >= 6.5, qPrintable(Describe(sheet, r) + QStringLiteral(": %1 mm").arg(place.working.height)));
                if (r > 10)
                    continue;
                if (sheets::NeedsWorking(row) || sheets::NeedsWorking(sheet.rows[static_cast<std::size_t>(r + 9)]))
                    narrowestWorked = std::min(narrowestWorked, place.working.height);
                else
                    widestPlain = std::max(widestPlain, place.working.height);
            }
            if (level != engine::Level::Hard && widestPlain > 0 && narrowestWorked < 1e9)
                QVERIFY2(widestPlain < narrowestWorked, qPrintable(QStringLiteral("sheet %1").arg(sheet.number)));
        }
    }

    void rowsThatAreWorkedOut_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<int>("form");
        QTest::addColumn<bool>("worked");
        using F = engine::AnswerForm;
        QTest::newRow("multiplication") << QStringLiteral("92×42=") << int(F::Single) << true;
        QTest::newRow("division") << QStringLiteral("40÷27=") << int(F::QuotientRemainder) << true;
        QTest::newRow("addition") << QStringLiteral("1＋10＝") << int(F::Single) << false;
        QTest::newRow("subtraction") << QStringLiteral("86-73=") << int(F::Single) << false;
        QTest::newRow("sum of fractions") << QStringLiteral("14/31＋23/24＝") << int(F::Fraction) << false;
    }
    void rowsThatAreWorkedOut()
    {
        QFETCH(QString, question);
        QFETCH(int, form);
        QFETCH(bool, worked);
        QCOMPARE(sheets::NeedsWorking({1, kousuan::toGbk(question), static_cast<engine::AnswerForm>(form)}), worked);
    }

    // The widest texts any sheet can show, in the faces and sizes the PDF uses, against their places.
    void widestTextsFitTheirPlaces_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("form");
        // Picks the place and the font size to measure against. A row for the separator needs a
        // form that has one, because the test dereferences the optional unchecked.
        QTest::addColumn<QString>("part");
        using F = engine::AnswerForm;
        QTest::newRow("largest sum") << QStringLiteral("100＋100＝") << int(F::Single) << QStringLiteral("question");
        QTest::newRow("largest product") << QStringLiteral("100×100=") << int(F::Single) << QStringLiteral("question");
        QTest::newRow("largest division") << QStringLiteral("100÷100=") << int(F::QuotientRemainder) << QStringLiteral("question");
        QTest::newRow("widest sum of fractions") << QStringLiteral("99/100＋99/100＝") << int(F::Fraction) << QStringLiteral("question");
        QTest::newRow("widest difference of fractions") << QStringLiteral("99/100-99/100＝") << int(F::Fraction) << QStringLiteral("question");
        QTest::newRow("row number") << QStringLiteral("20.") << int(F::Single) << QStringLiteral("number");
        QTest::newRow("remainder separator") << QStringLiteral("……") << int(F::QuotientRemainder) << QStringLiteral("separator");
        QTest::newRow("fraction separator") << QStringLiteral("/") << int(F::Fraction) << QStringLiteral("separator");
    }
    void widestTextsFitTheirPlaces()
    {
        QFETCH(QString, text);
        QFETCH(int, form);
        QFETCH(QString, part);
        const auto fonts = tool::FindPdfFonts();
        QVERIFY2(fonts, "no Chinese face installed (fonts-wqy-zenhei, fonts-arphic-ukai)");

        engine::QuizSheet rows;
        // LayOutRows takes a whole sheet, so the text goes into each row; row 20, at index 19, is
        // the one measured, which also suits the text "20.".
        for (int r = 1; r <= engine::kRows; ++r)
            rows[static_cast<std::size_t>(r - 1)] = {r, kousuan::toGbk(text), static_cast<engine::AnswerForm>(form)};
        const RowPlace place = sheets::LayOutRows(rows)[19];
        const MmRect slot = part == QStringLiteral("number") ? place.number
                            : part == QStringLiteral("separator") ? *place.separator
                                                                  : place.question;
        const double points = part == QStringLiteral("number") ? sheets::kNumberPoints
                              : part == QStringLiteral("separator") ? sheets::kSeparatorPoints
                                                                    : sheets::kQuestionPoints;
        // The PDF is never read: the writer is there to make QFontMetricsF measure at its
        // resolution.
        QBuffer pdf;
        QVERIFY(pdf.open(QIODevice::WriteOnly));
        QPdfWriter writer(&pdf);
        writer.setResolution(600);
        QFont font(fonts->text);
        font.setPointSizeF(points);
        // The advance comes in dots of 1/600 inch, so 1200 dots are 1200 × 25.4 / 600 = 50.8 mm.
        // The 600 must stay the same as in setResolution.
        const double width = QFontMetricsF(font, &writer).horizontalAdvance(text) * 25.4 / 600;
        QVERIFY2(width <= slot.width, qPrintable(QStringLiteral("%1 mm in a place of %2 mm").arg(width).arg(slot.width)));
    }
};

KOUSUAN_TEST_MAIN(LayoutTest)
#include "layout_test.moc"
