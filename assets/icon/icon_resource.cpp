#include "icon/icon_resource.h"

#include <QString>

// Q_INIT_RESOURCE declares a function of the global namespace, so it cannot be used inside ours.
static void registerIconResource()
{
    Q_INIT_RESOURCE(kousuan_icon);
}

namespace kousuan {

void initIconResource()
{
    registerIconResource(); // registering again is harmless: Qt keeps one copy
}

QIcon applicationIcon()
{
    initIconResource();
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/kousuan/icon-%1").arg(size), QSize(size, size));
    }
    return icon;
}

} // namespace kousuan
