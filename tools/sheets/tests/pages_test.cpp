// The pages as a printer gets them: pdftoppm renders them into pages/ of the build folder, where
// they can be looked at, and the answer boxes are measured on the rendered pictures.
#include "support.h"
#include "sheets/sheet_run.h"
#include "sheets/worksheet_layout.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

constexpr int kDpi = 100;

int Pixels(double mm)
{
    return static_cast<int>(mm * kDpi / 25.4 + 0.5);
}

// A binary PGM as pdftoppm -gray writes it: "P5\n<width> <height>\n255\n" and one byte a pixel.
struct Gray {
    int width = 0;
    int height = 0;
    QByteArray pixels;

    static std::optional<Gray> Read(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        Gray image;
        const QList<QByteArray> header = file.read(64).split('\n');
        if (header.size() < 4 || header[0] != "P5" || header[2] != "255")
            return std::nullopt;
        const QList<QByteArray> size = header[1].split(' ');
        image.width = size.value(0).toInt();
        image.height = size.value(1).toInt();
        file.seek(header[0].size() + header[1].size() + header[2].size() + 3);
        image.pixels = file.readAll();
        if (image.width <= 0 || image.pixels.size() != qsizetype{image.width} * image.height)
            return std::nullopt;
        return image;
    }

    bool Dark(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return false;
        return static_cast<unsigned char>(pixels[qsizetype{y} * width + x]) < 170;
    }
    // Dark on this line or the next, as a thin line may fall between two rows of pixels.
    bool DarkNear(int x, int y, bool horizontal) const
    {
        return Dark(x, y) || (horizontal ? Dark(x, y + 1) || Dark(x, y - 1) : Dark(x + 1, y) || Dark(x - 1, y));
    }
    // The length of the dark line that runs through (x, y), across or down.
    int RunThrough(int x, int y, bool horizontal) const
    {
        int from = horizontal ? x : y, to = from;
        auto dark = [&](int at) { return horizontal ? DarkNear(at, y, true) : DarkNear(x, at, false); };
        if (!dark(from))
            return 0;
        while (dark(from - 1))
            --from;
        while (dark(to + 1))
            ++to;
        return to - from + 1;
    }
};

QString Page(int number, const char* suffix)
{
    return QStringLiteral(KOUSUAN_SHEETS_PAGES "/page-%1.%2").arg(number).arg(QString::fromLatin1(suffix));
}

// One test, so that no two processes render into the same folder at once: the three worksheets and
// the key page, rendered for a look, and every answer box found at its place and measured.
TEST(RenderedPages, ShowEveryPageWithItsAnswerBoxesAtTheirSize)
{
    const QString folder = QStringLiteral(KOUSUAN_SHEETS_PAGES);
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString pdf = folder + QStringLiteral("/sheets.pdf");
    const Result made = RunSheets({QStringLiteral("简单"), QStringLiteral("中等"), QStringLiteral("困难"), QStringLiteral("--pdf"), pdf});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    for (const char* format : {"-png", "-gray"}) {
        const Result rendered = RunTool(QStringLiteral("pdftoppm"),
                                        {QStringLiteral("-r"), QString::number(kDpi), QString::fromLatin1(format), pdf,
                                         folder + QStringLiteral("/page")});
        ASSERT_EQ(rendered.exitCode, 0) << rendered.err.toStdString();
    }
    for (int page = 1; page <= 4; ++page)
        EXPECT_GT(QFile(Page(page, "png")).size(), 0) << Page(page, "png").toStdString();
    EXPECT_FALSE(QFile::exists(Page(5, "png")));

    sheets::SheetRun run;
    const engine::Level levels[] = {engine::Level::Easy, engine::Level::Medium, engine::Level::Hard};
    for (int page = 1; page <= 3; ++page) {
        const sheets::Sheet sheet = run.Next(levels[page - 1]);
        const auto image = Gray::Read(Page(page, "pgm"));
        ASSERT_TRUE(image) << Page(page, "pgm").toStdString();
        for (const auto& place : sheets::LayOutRows(sheet.rows)) {
            for (const auto& box : {std::optional(place.firstBox), place.secondBox}) {
                if (!box)
                    continue;
                const int left = Pixels(sheets::kSideMargin + box->x), top = Pixels(sheets::kTopMargin + box->y);
                const int middleX = Pixels(sheets::kSideMargin + box->x + box->width / 2);
                const int middleY = Pixels(sheets::kTopMargin + box->y + box->height / 2);
                SCOPED_TRACE(testing::Message() << "page " << page << ", box at " << box->x << ", " << box->y << " mm");
                EXPECT_NEAR(image->RunThrough(middleX, top, true), Pixels(box->width), 3);
                EXPECT_NEAR(image->RunThrough(left, middleY, false), Pixels(box->height), 3);
            }
        }
    }
}

} // namespace
