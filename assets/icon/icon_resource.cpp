#include "icon/icon_resource.h"

#include <QtGlobal>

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

std::vector<std::string> applicationIconFiles()
{
    std::vector<std::string> files;
    for (int size : {16, 24, 32, 48, 64})
        files.push_back(":/kousuan/icon-" + std::to_string(size));
    return files;
}

} // namespace kousuan
