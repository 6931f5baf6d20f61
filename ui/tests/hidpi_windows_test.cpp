// The real windows on a screen of twice the pixel density (run with QT_SCALE_FACTOR=2): places and
// sizes stay in logical pixels, text is drawn at the screen's density, and the marks are rendered
// from their images at device pixels rather than enlarged from the box's 24 x 24.
#include "testing/sandbox.h"
#include "marks/marks.h"
#include "toolkit/picture.h"
#include "text/gbk.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_testing.h"
#include "windows/forms.h"
#include "windows/program.h"

#include "engine/sheet_state.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>

using namespace kousuan;
using kousuan::testing::widgetOf;
using kousuan::detail::renderPicture;

Q_DECLARE_METATYPE(const kousuan::Form*)

namespace {

constexpr qreal kRatio = 2.0;

// True when every aligned 2 x 2 block of image is one colour: a picture enlarged from half the
// pixels, not drawn at the image's own density.
bool pixelDoubled(const QImage& image)
{
    for (int y = 0; y + 1 < image.height(); y += 2) {
        for (int x = 0; x + 1 < image.width(); x += 2) {
            const QRgb p = image.pixel(x, y);
            if (image.pixel(x + 1, y) != p || image.pixel(x, y + 1) != p || image.pixel(x + 1, y + 1) != p)
                return false;
        }
    }
    return true;
}

QImage asRgb32(const QImage& image)
{
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    out.setDevicePixelRatio(1);
    return out;
}

} // namespace

class HiDpiWindowsTest : public QObject {
    Q_OBJECT

    engine::SheetState m_state;

private slots:
    void initTestCase()
    {
        InitToolkit();
        QVERIFY(QGuiApplication::primaryScreen());
        QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), kRatio); // QT_SCALE_FACTOR=2
    }

    void init()
    {
        m_state = engine::SheetState{};
        m_state.levelFactor = 1;
        installSheetState(&m_state);
    }

    void cleanup() { testing::destroyAllWindows(); }

    void windows_keepTheirLayoutInLogicalPixels_data()
    {
        QTest::addColumn<const Form*>("form");
        QTest::newRow("login") << &loginForm();
        QTest::newRow("level") << &levelForm();
        QTest::newRow("standard quiz") << &standardQuizForm();
        QTest::newRow("hard quiz") << &hardQuizForm();
    }
    void windows_keepTheirLayoutInLogicalPixels()
    {
        QFETCH(const Form*, form);
        Window* window = OpenWindow(*form);
        QVERIFY(window);
        QWidget* top = widgetOf(*window);
        QCOMPARE(top->devicePixelRatioF(), kRatio);
        QCOMPARE(top->frameGeometry().size(), QSize(form->outerWidth, form->outerHeight));

        int shown = 0;
        for (int i = 0; i < int(form->controls.size()); ++i) {
            const ControlDef& def = form->controls[std::size_t(i)];
            QWidget* control = widgetOf(Component{window, i, def.kind});
            const QString what = fromGbk(def.name);
            QVERIFY2(control->geometry() == QRect(def.x, def.y, def.width, def.height), qPrintable(what));
            if (def.font.face == FontDef::Face::DefaultGui || def.kind == Kind::PictureBox)
                continue;
            // A pixel height is logical: the screen draws it with twice the device pixels. A question too
            // long for its label is drawn smaller, and then whole.
            const int size = control->font().pixelSize();
            if (def.leastPixelHeight > 0 && size != def.font.pixelHeight) {
                QVERIFY2(size >= def.leastPixelHeight && size < def.font.pixelHeight, qPrintable(what));
                const QLabel* label = qobject_cast<const QLabel*>(control);
                QVERIFY2(label && QFontMetricsF(label->font()).horizontalAdvance(label->text()) <= def.width, qPrintable(what));
            } else {
                QVERIFY2(size == def.font.pixelHeight, qPrintable(what));
            }
            QVERIFY2(QFontInfo(control->font()).pixelSize() == size, qPrintable(what));
            ++shown;
        }
        QVERIFY(shown > 0);
    }

    // "账户名：" in 黑体 at 21 pixels: drawn at the screen's density, its strokes have detail finer
    // than a logical pixel.
    void text_isDrawnAtDevicePixels()
    {
        Window* window = OpenWindow(loginForm());
        QWidget* label = widgetOf(FindComponentByName(*window, toGbk(QStringLiteral("标签1"))));
        const QPixmap grabbed = label->grab();
        QCOMPARE(grabbed.devicePixelRatio(), kRatio);
        QCOMPARE(grabbed.size(), label->size() * 2);
        const QImage image = asRgb32(grabbed.toImage());
        QVERIFY2(!pixelDoubled(image), "the label's text must not be enlarged from logical pixels");
    }

    void marks_areRenderedFromTheirImageAtDevicePixels_data()
    {
        QTest::addColumn<bool>("right");
        QTest::newRow("right mark, 256 px image") << true;
        QTest::newRow("wrong mark, 512 px image") << false;
    }
    void marks_areRenderedFromTheirImageAtDevicePixels()
    {
        QFETCH(bool, right);
        const std::string& png = right ? RightMarkImage() : WrongMarkImage();
        Window* window = OpenWindow(standardQuizForm());
        QVERIFY(window);
        for (const int row : {1, 20}) {
            const Component mark = FindComponentByTag(*window, tags::markPicture(row));
            QWidget* box = widgetOf(mark);
            PropertyValue value;
            value.text = png;
            WriteProperty(mark, kPicture, value);

            const QPixmap grabbed = box->grab();
            QCOMPARE(grabbed.devicePixelRatio(), kRatio);
            QCOMPARE(grabbed.size(), QSize(48, 48));
            const QColor face = box->palette().color(QPalette::Button);
            const QImage shown = asRgb32(grabbed.toImage());
            const QImage fromSource = asRgb32(renderPicture(png, face, QSize(48, 48)));
            QCOMPARE(shown, fromSource);
            const QImage enlarged = asRgb32(renderPicture(png, face, QSize(24, 24)).scaled(48, 48));
            QVERIFY(shown != enlarged);
            QVERIFY(!pixelDoubled(shown));
        }
    }
};

KOUSUAN_TEST_MAIN(HiDpiWindowsTest)
#include "hidpi_windows_test.moc"
