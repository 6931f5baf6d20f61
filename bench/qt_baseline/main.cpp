// The least a Qt 6 Widgets program costs: one empty window of the login window's outer size,
// centred, with a fixed frame. The start-up benchmark measures kousuan against it.
#include "toolkit/first_paint_probe.h"

#include <QApplication>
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
    window.show();
    return application.exec();
}
