// The least a Qt 6 Widgets program costs: one empty window of the login window's outer size,
// centred, with a fixed frame. The start-up benchmark measures kousuan against it.
//
// With the argument "text" the window also shows one label with a Chinese text in the default
// font: the least a window that shows text costs, since its first text loads the font database.
// With "login" it shows the login window's own caption, controls, places, texts and faces in plain
// Qt, and nothing else: what such a window costs without any program behind it. A further argument "icon"
// gives that window the program's window icon as plain Qt does it, from the icon's PNG files of the
// source tree, once the window has been painted, as the program sets it.
#include "startup/first_paint_probe.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

namespace {

void addLoginControls(QWidget& window)
{
    QFont hei;
    hei.setFamilies({QStringLiteral("WenQuanYi Zen Hei")}); // what the program's 黑体 resolves to
    hei.setPixelSize(21);
    const auto label = [&](const QString& text, QRect box, const QFont* font) {
        auto* widget = new QLabel(text, &window);
        widget->setGeometry(box);
        if (font)
            widget->setFont(*font);
    };
    label(QStringLiteral(u"账户名："), {32, 40, 80, 24}, &hei);
    label(QStringLiteral(u"密  码："), {32, 104, 80, 24}, &hei);
    (new QPushButton(QStringLiteral(u"登陆"), &window))->setGeometry(120, 168, 80, 32);
    auto* account = new QLineEdit(&window);
    account->setGeometry(136, 40, 160, 20);
    auto* password = new QLineEdit(&window);
    password->setGeometry(136, 104, 160, 20);
    password->setEchoMode(QLineEdit::Password);
    label(QStringLiteral(u"by：Tolvar"), {264, 192, 80, 24}, nullptr);
    account->setFocus();
}

// Sets the window icon once the window's first paint is done.
class IconAfterFirstPaint final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
            QApplication::instance()->removeEventFilter(this);
            QMetaObject::invokeMethod(this, &IconAfterFirstPaint::setIcon, Qt::QueuedConnection);
        }
        return false;
    }

private:
    static void setIcon()
    {
        QIcon icon;
        for (int size : {16, 24, 32, 48, 64})
            icon.addPixmap(QPixmap(QStringLiteral(KOUSUAN_ICON_DIR "/kousuan-%1.png").arg(size), "PNG"));
        QApplication::setWindowIcon(icon);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);

    QWidget window(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    window.setWindowTitle(QStringLiteral("qt-baseline"));
    window.setFixedSize(342, 253);
    const QRect screen = window.screen()->geometry();
    window.move((screen.width() - 342) / 2, (screen.height() - 253) / 2);
    const QString what = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (what == QStringLiteral("text")) {
        auto* label = new QLabel(QStringLiteral(u"账户名："), &window);
        label->setGeometry(32, 40, 80, 24);
    } else if (what == QStringLiteral("login")) {
        addLoginControls(window);
        // A Chinese caption costs a window on xcb: Xlib converts it for the legacy title property.
        window.setWindowTitle(QStringLiteral(u"登陆") + QString(44, QLatin1Char(' ')));
        if (argc > 2 && QString::fromLocal8Bit(argv[2]) == QStringLiteral("icon"))
            application.installEventFilter(new IconAfterFirstPaint(&application));
    }
    // Installed last, the probe sees the first paint before the icon's filter does: offscreen the
    // process ends before the icon is set, as the program's does.
    kousuan::InstallFirstPaintProbe(application);
    window.show();
    return application.exec();
}
