// What waits until a window is on screen: the application's icon, and the work a window asks to
// have done ahead of its first use.
#include "toolkit/internal.h"
#include "toolkit/picture.h"
#include "toolkit/widgets.h"

#include "text/gbk.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QTranslator>

#include <set>
#include <string_view>
#include <utility>

namespace kousuan {
namespace {

std::vector<std::string> iconFiles;
bool iconSet = false;

// Decoding the icon's pictures would delay the first window; Qt gives the icon to the windows that
// are open when it is set. The pictures are decoded here, as the picture boxes' are, and given to Qt
// as pixels: Qt's own image reader would first load every image-format plugin to find out what the
// files are.
void setApplicationIconOnce()
{
    if (iconSet)
        return;
    iconSet = true;
    QIcon icon;
    for (const std::string& file : iconFiles) {
        QFile in(QString::fromStdString(file));
        if (!in.open(QIODevice::ReadOnly))
            continue;
        const QByteArray png = in.readAll();
        const QImage pixels = detail::decodePng(std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
        if (!pixels.isNull())
            icon.addPixmap(QPixmap::fromImage(pixels));
    }
    if (!icon.isNull())
        QApplication::setWindowIcon(icon);
}

// Draws text in font once, off screen, so that the first time it is shown later it does not wait for
// the font file and the glyphs.
void drawOnce(const QFont& font, const QString& text)
{
    QImage scratch(160, 40, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&scratch);
    painter.setFont(font);
    painter.drawText(0, 30, text);
}

// Loads a font and draws the digits with it once.
void warmFont(const QFont& font)
{
    static std::set<QString> warmed;
    if (warmed.insert(font.key()).second)
        drawOnce(font, QStringLiteral("0123456789"));
}

// Qt's own texts (the edit boxes' context menu) in Chinese, as the program's are. Loaded once the first
// window is on screen: no such text shows before.
void translateQtOnce()
{
    static bool loaded = false;
    if (std::exchange(loaded, true))
        return;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace

void SetApplicationIcon(std::vector<std::string> imageFiles)
{
    iconFiles = std::move(imageFiles);
    iconSet = false;
}

void PreparePicture(const Component& pictureBox, std::string_view picture)
{
    RequireKind(pictureBox, Kind::PictureBox);
    static_cast<const PictureBox*>(detail::widgetFor(pictureBox))->prepare(picture);
}

void PrepareText(const Component& label, std::string_view text)
{
    RequireKind(label, Kind::Label);
    drawOnce(detail::widgetFor(label)->font(), fromGbk(text));
}

void PrepareFonts(Window& window)
{
    for (const ControlEntry& entry : window.controls) {
        if (entry.kind == Kind::Label)
            warmFont(entry.widget->font());
    }
}

void detail::afterFirstPaint(FormWidget& form)
{
    setApplicationIconOnce();
    translateQtOnce();
    Window& window = form.window();
    if (!window.destroyed && window.onFirstPainted)
        window.onFirstPainted(window);
}

} // namespace kousuan
