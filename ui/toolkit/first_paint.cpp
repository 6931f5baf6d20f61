// What waits until a window is on screen: the application's icon, Qt's own texts in Chinese, and the
// handler a window has for its first paint.
#include "toolkit/internal.h"
#include "toolkit/widgets.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QImageReader>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <utility>

namespace kousuan {
namespace {

std::vector<std::string> iconFiles;
bool iconSet = false;

// Decoding the icon's pictures would delay the first window; Qt gives the icon to the windows that
// are open when it is set.
void setApplicationIconOnce()
{
    if (iconSet)
        return;
    iconSet = true;
    QIcon icon;
    for (const std::string& file : iconFiles) {
        const QString name = QString::fromStdString(file);
        // Each file's size from its header: the icon keeps one picture per size, decoded when drawn.
        if (QFile::exists(name))
            icon.addFile(name, QImageReader(name).size());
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
