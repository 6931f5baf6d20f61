/*
 * Leaves the check to Qt, which reads the bytes without copying them.
 */
#include "text/utf8.h"

#include <QByteArrayView>

namespace kousuan {

bool isValidUtf8(std::string_view bytes)
{
    return QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())).isValidUtf8();
}

} // namespace kousuan
