// What waits until a window is on screen: the application's icon, Qt's own texts in Chinese, and the
// handler a window has for its first paint.
#include "toolkit/internal.h"
#include "toolkit/picture.h"
#include "toolkit/widgets.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QPixmap>
#include <QTranslator>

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

void detail::afterFirstPaint(FormWidget& form)
{
    setApplicationIconOnce();
    translateQtOnce();
    Window& window = form.window();
    if (window.state != WindowState::Gone && window.onFirstPainted)
        window.onFirstPainted(window);
}

} // namespace kousuan
