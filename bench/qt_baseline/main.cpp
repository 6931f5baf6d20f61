// The least a Qt 6 Widgets program costs: one empty window of the login window's outer size,
// centred, with a fixed frame. The start-up benchmark measures kousuan against it.
//
// With the argument "text" the window also shows one label with a Chinese text in the default
// font: the least a window that shows text costs, since its first text loads the font database.
#include "toolkit/first_paint_probe.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    kousuan::InstallFirstPaintProbe(application);

    QWidget window(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    window.setWindowTitle(QStringLiteral("qt-baseline"));
    window.setFixedSize(342, 253);
    const QRect screen = window.screen()->geometry();
    window.move((screen.width() - 342) / 2, (screen.height() - 253) / 2);
    if (argc > 1 && QString::fromLocal8Bit(argv[1]) == QStringLiteral("text")) {
        auto* label = new QLabel(QStringLiteral(u"账户名："), &window);
        label->setGeometry(32, 40, 80, 24);
    }
    window.show();
    return application.exec();
}
