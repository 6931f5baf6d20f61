#include "report/report_pdf.h"

#include "report/chart_axes.h"
#include "report/chart_data.h"
#include "report/csv.h"
#include "report/laid_text.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QDateTime>
#include <QGraphicsScene>
#include <QLegend>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>
#include <array>
#include <map>
#include <utility>

namespace report {
namespace {

constexpr int kResolution = 300;     // device units per inch
constexpr double kMargin = 15;       // mm on every side
constexpr double kWidth = 180;       // mm inside the margins
constexpr double kHeight = 267;
constexpr double kChartHeight = 72;  // mm
constexpr double kScenePerMm = 4.0;  // chart layout units per mm: text sizes below are in these units

double Units(double mm) { return mm * kResolution / 25.4; }

QString U(const std::string& text) { return QString::fromStdString(text); }

// The colours of the levels' series, 简单, 中等, 困难.
const std::array<QColor, 3> kLevelColours{QColor(0x2E, 0x8B, 0x57), QColor(0x1F, 0x77, 0xB4),
                                          QColor(0xD6, 0x27, 0x28)};
// The colours of the question kinds' bars on the class page.
const std::array<QColor, 6> kKindColours{QColor(0x1F, 0x77, 0xB4), QColor(0xFF, 0x7F, 0x0E), QColor(0x2C, 0xA0, 0x2C),
                                         QColor(0xD6, 0x27, 0x28), QColor(0x94, 0x67, 0xBD), QColor(0x8C, 0x56, 0x4B)};

class Fonts {
public:
    explicit Fonts(const tool::PdfFonts& fonts) : m_family(fonts.text) {}
    QFont Sized(double units, bool bold = false) const
    {
        QFont font(m_family);
        font.setPixelSize(std::max(1, static_cast<int>(units)));
        font.setBold(bold);
        return font;
    }
    const QString& family() const { return m_family; }

private:
    QString m_family;
};

void StyleChart(QChart& chart, const Fonts& fonts, const QString& title)
{
    chart.setTitle(title);
    chart.setTitleFont(fonts.Sized(16, true));
    chart.setBackgroundRoundness(0);
    chart.setMargins(QMargins(4, 4, 4, 4));
    chart.legend()->setFont(fonts.Sized(12));
    chart.legend()->setAlignment(Qt::AlignTop);
    chart.setAnimationOptions(QChart::NoAnimation);
}

void StyleAxis(QAbstractAxis& axis, const Fonts& fonts, const QString& title = {})
{
    axis.setLabelsFont(fonts.Sized(11));
    axis.setTitleFont(fonts.Sized(12));
    if (!title.isEmpty())
        axis.setTitleText(title);
}

// A chart in a scene of its own, drawn into a rect (mm) of the page, once or again with new data. The
// chart enters the scene when first drawn, with its series: series given to a chart in a scene make
// the scene restyle each of their markers (costly for a child of thousands of sheets).
class Drawn {
public:
    Drawn(QChart* chart, double width, double height)
        : m_chart(chart), m_source(0, 0, width * kScenePerMm, height * kScenePerMm)
    {
        m_scene.setItemIndexMethod(QGraphicsScene::NoIndex); // drawn, not searched: no index of its items to keep
        m_scene.setSceneRect(m_source); // else the scene grows its rect over every item changed
    }
    Drawn(const Drawn&) = delete;
    Drawn& operator=(const Drawn&) = delete;
    ~Drawn()
    {
        if (m_chart->scene() != &m_scene) // never drawn
            delete m_chart;
    }

    void Draw(QPainter& painter, double x, double y)
    {
        if (m_chart->scene() != &m_scene)
            m_scene.addItem(m_chart);
        // Sized when first drawn, once it holds its series: a chart of no size places no markers.
        if (m_chart->geometry() != m_source)
            m_chart->setGeometry(m_source);
        QApplication::sendPostedEvents(); // the chart lays itself out on a posted request
        m_scene.render(&painter, QRectF(Units(x), Units(y), Units(m_source.width() / kScenePerMm),
                                        Units(m_source.height() / kScenePerMm)),
                       m_source);
    }

private:
    QChart* m_chart; // owned by m_scene while in it, else by this
    QGraphicsScene m_scene;
    QRectF m_source;
};

// A bar series of shares in per cent over categories along the bottom and 0..100 % up the side, each
// bar labelled with its share.
QBarCategoryAxis* AddPercentBars(QChart& chart, QAbstractBarSeries* series, const QStringList& categories,
                                 const Fonts& fonts)
{
    series->setLabelsVisible(true);
    series->setLabelsFormat(QStringLiteral("@value%"));
    series->setLabelsPrecision(3);
    series->setLabelsPosition(QAbstractBarSeries::LabelsInsideEnd);
    chart.addSeries(series);
    auto* along = new QBarCategoryAxis;
    along->append(categories);
    auto* percent = new QValueAxis;
    percent->setRange(0, 100);
    percent->setTickCount(6);
    percent->setLabelFormat(QStringLiteral("%.0f"));
    StyleAxis(*along, fonts);
    StyleAxis(*percent, fonts, QStringLiteral("%"));
    chart.addAxis(along, Qt::AlignBottom);
    chart.addAxis(percent, Qt::AlignLeft);
    series->attachAxis(along);
    series->attachAxis(percent);
    return along;
}

// A category axis labelled at its ticks, given each chart's ticks by SetTicks.
QCategoryAxis* TickedAxis(const Fonts& fonts)
{
    auto* axis = new QCategoryAxis;
    StyleAxis(*axis, fonts);
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    return axis;
}

// Gives the axis the ticks, range and title of ticks, in place of those it had.
void SetTicks(QCategoryAxis& axis, const Axis& ticks)
{
    for (const QString& label : axis.categoriesLabels())
        axis.remove(label);
    axis.setTitleText(U(ticks.title));
    axis.setRange(ticks.min, ticks.max);
    axis.setStartValue(ticks.min);
    for (const AxisTick& tick : ticks.ticks)
        axis.append(U(tick.label), tick.value);
}

// The clock the sheets were done on: that of the latest one.
int ChildsUtcOffset(const Summary& summary)
{
    const QDateTime last = QDateTime::fromString(U(summary.sheets.back().stored.gradedAt), Qt::ISODateWithMs);
    return last.isValid() ? last.offsetFromUtc() : 0;
}

// A chart of one value per sheet by level, along the time the sheets were graded, made once and
// given each child's sheets in turn.
class PerSheetChart {
public:
    PerSheetChart(const Fonts& fonts, const QString& title, QAbstractAxis* values)
        : m_chart(new QChart), m_time(TickedAxis(fonts)), m_values(values), m_drawn(m_chart, kWidth, kChartHeight)
    {
        StyleChart(*m_chart, fonts, title);
        m_chart->addAxis(m_time, Qt::AlignBottom);
        m_chart->addAxis(values, Qt::AlignLeft);
    }

    // Draws the levels' values, multiplied by scale, at y (mm) on the page. The series are made
    // anew for each child (the scatter's markers of one child are not moved to the next's points).
    void Draw(QPainter& painter, double y, const Summary& summary, const std::vector<LevelSeries>& levels,
              double scale)
    {
        SetTicks(*m_time, TimeAxis(summary.sheets.front().stored.gradedMs, summary.sheets.back().stored.gradedMs,
                                   ChildsUtcOffset(summary)));
        m_chart->removeAllSeries();
        for (std::size_t l = 0; l < levels.size(); ++l) {
            const QColor colour = kLevelColours[l % kLevelColours.size()];
            auto* series = new QScatterSeries;
            series->setName(U(levels[l].level));
            series->setColor(colour);
            series->setBorderColor(colour);
            series->setMarkerSize(summary.sheets.size() > 2000 ? 3 : 7);
            QList<QPointF> points;
            points.reserve(static_cast<qsizetype>(levels[l].points.size()));
            for (const ChartPoint& point : levels[l].points)
                points.append(QPointF(static_cast<double>(point.gradedMs), point.value * scale));
            series->replace(points);
            m_chart->addSeries(series);
            series->attachAxis(m_time);
            series->attachAxis(m_values);
        }
        m_drawn.Draw(painter, 0, y);
    }

private:
    QChart* m_chart;         // owned by m_drawn's scene
    QCategoryAxis* m_time;   // owned by m_chart
    QAbstractAxis* m_values; // owned by m_chart
    Drawn m_drawn;
};

QValueAxis* RightAxis(const Fonts& fonts)
{
    auto* values = new QValueAxis;
    StyleAxis(*values, fonts, QStringLiteral("答对（道）"));
    values->setRange(0, 20);
    values->setTickCount(5);
    values->setLabelFormat(QStringLiteral("%.0f"));
    return values;
}

// The share of right answers in each question kind, made once and given each child's shares in turn.
class KindChart {
public:
    explicit KindChart(const Fonts& fonts)
        : m_chart(new QChart), m_set(new QBarSet(QStringLiteral("正确率"))), m_series(new QBarSeries),
          m_drawn(m_chart, kWidth, kChartHeight)
    {
        StyleChart(*m_chart, fonts, QStringLiteral("各题型的正确率"));
        m_chart->legend()->hide();
        m_set->setColor(QColor(0x1F, 0x77, 0xB4));
        m_set->setLabelFont(fonts.Sized(11));
        m_set->setLabelColor(Qt::white);
        m_series->append(m_set);
        m_along = AddPercentBars(*m_chart, m_series, {}, fonts);
    }

    void Draw(QPainter& painter, double y, const std::vector<KindBar>& bars)
    {
        QStringList categories;
        for (const KindBar& bar : bars)
            categories << U(bar.label);
        if (m_along->categories() != categories)
            m_along->setCategories(categories);
        if (m_set->count() != static_cast<qsizetype>(bars.size()))
            m_set->remove(0, m_set->count());
        for (std::size_t i = 0; i < bars.size(); ++i) {
            if (m_set->count() > static_cast<qsizetype>(i))
                m_set->replace(static_cast<qsizetype>(i), bars[i].percentRight);
            else
                m_set->append(bars[i].percentRight);
        }
        m_drawn.Draw(painter, 0, y);
    }

private:
    QChart* m_chart; // owned by m_drawn's scene
    QBarSet* m_set;
    QBarSeries* m_series;
    QBarCategoryAxis* m_along = nullptr;
    Drawn m_drawn;
};

// The three charts of a child's first page, made once for the PDF.
class ChildCharts {
public:
    explicit ChildCharts(const Fonts& fonts)
        : m_right(fonts, QStringLiteral("每张练习答对的题数"), RightAxis(fonts)), m_minutes(TickedAxis(fonts)),
          m_time(fonts, QStringLiteral("每张练习的用时"), m_minutes), m_kinds(fonts)
    {
    }

    // Draws the charts of summary from y (mm) down.
    void Draw(QPainter& painter, double y, const Summary& summary)
    {
        const ChartData data = BuildChartData(summary);
        m_right.Draw(painter, y, summary, data.rightPerSheet, 1);
        y += kChartHeight + 4;
        m_kinds.Draw(painter, y, data.kinds);
        y += kChartHeight + 4;
        double longest = 0;
        for (const LevelSeries& level : data.minutesPerSheet) {
            for (const ChartPoint& point : level.points)
                longest = std::max(longest, point.value);
        }
        const DurationAxis axis = SheetTimeAxis(longest);
        SetTicks(*m_minutes, axis.axis);
        m_time.Draw(painter, y, summary, data.minutesPerSheet, axis.perMinute);
    }

private:
    PerSheetChart m_right;
    QCategoryAxis* m_minutes; // owned by m_time's chart
    PerSheetChart m_time;
    KindChart m_kinds;
};

// Draws in millimetres from the top-left corner of the printable area. A text on the left of its
// box is laid out once for each font (LaidTexts).
class Page {
public:
    Page(QPainter& painter, const Fonts& fonts) : m_painter(painter), m_fonts(fonts) {}

    void Text(double x, double y, double width, double height, const QString& text, double points,
              bool bold = false, Qt::Alignment align = Qt::AlignLeft)
    {
        const auto [sized, made] = m_sized.try_emplace({points, bold}, m_fonts.family());
        Sized& font = sized->second;
        if (made) {
            font.font.setPointSizeF(points);
            font.font.setBold(bold);
        }
        m_painter.setFont(font.font);
        m_painter.setPen(Qt::black);
        const QRectF box(Units(x), Units(y), Units(width), Units(height));
        if (align == Qt::AlignLeft)
            font.laid.Draw(m_painter, box, text);
        else
            m_painter.drawText(box, static_cast<int>(align | Qt::AlignVCenter), text);
    }

    void Rule(double y, const QColor& colour)
    {
        m_painter.setPen(QPen(colour, Units(0.2)));
        m_painter.drawLine(QPointF(0, Units(y)), QPointF(Units(kWidth), Units(y)));
    }

private:
    // A font of one size and weight, and the texts laid out in it.
    struct Sized {
        explicit Sized(const QString& family) : font(family) {}
        QFont font;
        LaidTexts laid;
    };

    QPainter& m_painter;
    const Fonts& m_fonts;
    std::map<std::pair<double, bool>, Sized> m_sized;
};

QString Heading(const Summary& summary)
{
    QString line;
    if (summary.accounts.size() == 1 && !summary.accounts.front().empty())
        line += U(Shown(summary.accounts.front())) + QStringLiteral("，");
    else if (summary.accounts.size() > 1)
        line += QStringLiteral("%1 个账户，").arg(summary.accounts.size());
    line += U(summary.sheets.front().stored.gradedAt.substr(0, 10)) + QStringLiteral(" 至 ") +
            U(summary.sheets.back().stored.gradedAt.substr(0, 10));
    return line;
}

constexpr double kRow = 6.2;        // mm, a line of the table of wrong answers
constexpr double kTableTop = 12 + kRow; // below the page's heading and the table's
constexpr double kPageNumberTop = kHeight - 5;
constexpr int kRowsPerPage = static_cast<int>((kPageNumberTop - 2 - kTableTop) / kRow);

int PageCount(const Summary& summary)
{
    const int wrong = static_cast<int>(summary.latestWrong.size());
    return 1 + (wrong + kRowsPerPage - 1) / kRowsPerPage;
}

void PageNumber(Page& page, int number, int count)
{
    page.Text(0, kPageNumberTop, kWidth, 5, QStringLiteral("第 %1 页，共 %2 页").arg(number).arg(count), 9, false,
              Qt::AlignHCenter);
}

// The pages of the wrong answers, numbered from first + 1 of total.
void WrongTable(QPdfWriter& writer, Page& page, const Summary& summary, int first, int total)
{
    const bool manyAccounts = summary.accounts.size() > 1;
    struct Column {
        const char* title;
        double x, width;
    };
    const std::array<Column, 7> columns{{{"时间", 0, 29},
                                         {manyAccounts ? "账户 / 级别" : "级别", 30, 23},
                                         {"张 / 题", 53, 15},
                                         {"题目", 68, 38},
                                         {"写的答案", 106, 28},
                                         {"正确答案", 134, 28},
                                         {"原因", 162, 18}}};
    double y = 0;
    for (std::size_t i = 0; i < summary.latestWrong.size(); ++i) {
        if (i % kRowsPerPage == 0) {
            writer.newPage();
            PageNumber(page, first + 1 + static_cast<int>(i / kRowsPerPage), total);
            page.Text(0, 0, kWidth, 10, QStringLiteral("答错的题目（最近的 %1 道，写的答案和正确答案）")
                                            .arg(summary.latestWrong.size()), 13, true);
            y = 12;
            for (const Column& column : columns)
                page.Text(column.x, y, column.width, kRow, QString::fromUtf8(column.title), 9, true);
            y += kRow;
            page.Rule(y, Qt::black);
        }
        const auto& wrong = summary.latestWrong[i];
        const auto& s = wrong.sheet;
        const QString level = U(std::string(s.level.text()));
        const QString who = manyAccounts ? U(Shown(s.account)) + QStringLiteral(" ") + level : level;
        const QString cells[] = {U(s.gradedAt.substr(0, 10) + " " + s.gradedAt.substr(11, 5)), who,
                                 QStringLiteral("%1 / %2").arg(s.sheet).arg(wrong.row.row), U(wrong.row.question),
                                 U(TypedAnswer(wrong.row)), U(AnswerOf(wrong.row)), U(ReasonOf(wrong.row))};
        for (std::size_t c = 0; c < columns.size(); ++c)
            page.Text(columns[c].x, y, columns[c].width, kRow, cells[c], 9.5);
        y += kRow;
        page.Rule(y, QColor(0xC0, 0xC0, 0xC0));
    }
}

// The pages of one report, its first page numbered first of total; title heads its first page.
void ReportPages(QPdfWriter& writer, QPainter& painter, Page& page, ChildCharts& charts, const Summary& summary,
                 const QString& title, int first, int total)
{
    page.Text(0, 0, kWidth, 10, title, 18, true);
    PageNumber(page, first, total);
    if (summary.sheets.empty()) {
        page.Text(0, 14, kWidth, 8, U(NoSheets(summary)), 11);
        return;
    }
    page.Text(0, 11, kWidth, 7, Heading(summary), 10.5);
    page.Text(0, 18, kWidth, 7,
              QStringLiteral("共 %1 张练习，%2 道题，答对 %3 道（%4），用时 %5")
                  .arg(summary.sheets.size())
                  .arg(summary.rows)
                  .arg(summary.right)
                  .arg(U(Percent(summary.right, summary.rows)), U(Duration(summary.seconds))),
              10.5);

    charts.Draw(painter, 27, summary);

    if (!summary.latestWrong.empty())
        WrongTable(writer, page, summary, first, total);
}

// The class's pages: a line per child with its sheets, accuracy and time, then the share of right
// answers of each child in each question kind, below the table when it fits, else on a page of its own.
constexpr double kClassTableTop = 20;
constexpr double kClassChartHeight = kChartHeight * 1.4;
constexpr int kClassRowsPerPage = static_cast<int>((kPageNumberTop - 2 - kClassTableTop - kRow) / kRow);
constexpr int kClassRowsBesideChart =
    static_cast<int>((kPageNumberTop - 2 - kClassChartHeight - 6 - kClassTableTop - kRow) / kRow);

int ClassPageCount(std::size_t children)
{
    const int n = static_cast<int>(children);
    return n <= kClassRowsBesideChart ? 1 : (n + kClassRowsPerPage - 1) / kClassRowsPerPage + 1;
}

void ClassPages(QPdfWriter& writer, QPainter& painter, Page& page, const Fonts& fonts, const std::string& className,
                const std::vector<Summary>& children, int total)
{
    const QString title = QStringLiteral("班级练习成绩") +
                          (className.empty() ? QString() : QStringLiteral("：") + U(Shown(className)));
    page.Text(0, 0, kWidth, 10, title, 18, true);
    PageNumber(page, 1, total);
    std::int64_t sheets = 0, right = 0, rows = 0, seconds = 0;
    for (const Summary& child : children) {
        sheets += static_cast<std::int64_t>(child.sheets.size());
        right += child.right;
        rows += child.rows;
        seconds += child.seconds;
    }
    page.Text(0, 11, kWidth, 7,
              QStringLiteral("%1 个孩子，共 %2 张练习，%3 道题，答对 %4 道（%5），用时 %6")
                  .arg(children.size())
                  .arg(sheets)
                  .arg(rows)
                  .arg(right)
                  .arg(U(Percent(right, rows)), U(Duration(seconds))),
              10.5);
    struct Column {
        const char* title;
        double x, width;
        Qt::Alignment align;
    };
    const std::array<Column, 4> columns{{{"孩子", 0, 70, Qt::AlignLeft},
                                         {"练习（张）", 70, 30, Qt::AlignRight},
                                         {"正确率", 100, 30, Qt::AlignRight},
                                         {"用时", 130, 50, Qt::AlignRight}}};
    const int pages = ClassPageCount(children.size());
    double y = kClassTableTop;
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (i > 0 && i % kClassRowsPerPage == 0) {
            writer.newPage();
            PageNumber(page, 1 + static_cast<int>(i / kClassRowsPerPage), total);
            page.Text(0, 0, kWidth, 10, title, 18, true);
            y = kClassTableTop;
        }
        if (y == kClassTableTop) {
            for (const Column& column : columns)
                page.Text(column.x, y, column.width, kRow, QString::fromUtf8(column.title), 9, true, column.align);
            y += kRow;
            page.Rule(y, Qt::black);
        }
        const Summary& child = children[i];
        const QString cells[] = {U(Shown(child.accounts.empty() ? std::string() : child.accounts.front())),
                                 QString::number(child.sheets.size()), U(Percent(child.right, child.rows)),
                                 U(Duration(child.seconds))};
        for (std::size_t c = 0; c < columns.size(); ++c)
            page.Text(columns[c].x, y, columns[c].width, kRow, cells[c], 9.5, false, columns[c].align);
        y += kRow;
        page.Rule(y, QColor(0xC0, 0xC0, 0xC0));
    }
    if (pages > 1) {
        writer.newPage();
        PageNumber(page, pages, total);
        page.Text(0, 0, kWidth, 10, title, 18, true);
        y = 6;
    }

    // One group of bars per child, one bar per question kind that any child answered.
    std::vector<ChartData> data;
    for (const Summary& child : children)
        data.push_back(BuildChartData(child));
    auto* chart = new QChart;
    StyleChart(*chart, fonts, QStringLiteral("每个孩子各题型的正确率"));
    auto* series = new QBarSeries;
    const std::size_t kinds = data.empty() ? 0 : data.front().kinds.size();
    for (std::size_t k = 0; k < kinds; ++k) {
        bool answered = false;
        for (const Summary& child : children)
            answered = answered || child.kinds[k].rows > 0;
        if (!answered)
            continue;
        auto* set = new QBarSet(U(data.front().kinds[k].label));
        set->setColor(kKindColours[k % kKindColours.size()]);
        set->setLabelFont(fonts.Sized(10));
        set->setLabelColor(Qt::white);
        for (const ChartData& child : data)
            set->append(child.kinds[k].percentRight);
        series->append(set);
    }
    QStringList names;
    for (const Summary& child : children)
        names << U(Shown(child.accounts.empty() ? std::string() : child.accounts.front()));
    AddPercentBars(*chart, series, names, fonts);
    Drawn(chart, kWidth, kClassChartHeight).Draw(painter, 0, y + 6);
}

} // namespace

bool WriteReportPdf(const Summary& summary, const tool::PdfFonts& pdfFonts, QIODevice& device)
{
    return WriteClassPdf({}, {summary}, pdfFonts, device, false);
}

bool WriteClassPdf(const std::string& className, const std::vector<Summary>& children,
                   const tool::PdfFonts& pdfFonts, QIODevice& device, bool classPage)
{
    QPdfWriter writer(&device);
    writer.setResolution(kResolution);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(kMargin, kMargin, kMargin, kMargin), QPageLayout::Millimeter));
    writer.setTitle(classPage ? QStringLiteral("班级练习成绩") : QStringLiteral("口算练习成绩"));
    writer.setCreator(QStringLiteral("kousuan-report"));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    const Fonts fonts(pdfFonts);
    Page page(painter, fonts);
    ChildCharts charts(fonts);

    int total = classPage ? ClassPageCount(children.size()) : 0;
    for (const Summary& child : children)
        total += PageCount(child);
    int first = 1;
    if (classPage) {
        ClassPages(writer, painter, page, fonts, className, children, total);
        first = ClassPageCount(children.size()) + 1;
    }
    for (const Summary& child : children) {
        if (first > 1)
            writer.newPage();
        QString title = QStringLiteral("口算练习成绩");
        if (classPage && !child.accounts.empty())
            title += QStringLiteral("：") + U(Shown(child.accounts.front()));
        ReportPages(writer, painter, page, charts, child, title, first, total);
        first += PageCount(child);
    }
    return painter.end();
}

} // namespace report
