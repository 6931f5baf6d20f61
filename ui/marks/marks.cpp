/*
 * Hands out the bytes of the two mark pictures, each read from the program's resources when first
 * asked for and then kept until the program ends.
 */
#include "marks/marks.h"

#include "text/gbk.h"
#include "toolkit/toolkit.h"

#include <QFile>

// The resources live in this static library; naming their initialiser here links them in.
static void initMarkResources()
{
    // The macro declares a function of the global namespace, so it must stay outside namespace
    // kousuan.
    Q_INIT_RESOURCE(marks);
}

namespace kousuan {
namespace {

std::string loadResource(const QString& path)
{
    initMarkResources();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        FatalError(toGbk(QStringLiteral("程序的资源中缺少图片 %1，程序无法运行。").arg(path)));
    const QByteArray bytes = file.readAll();
    // The length is passed because PNG data contains NUL bytes.
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace

const std::string& RightMarkImage()
{
    static const std::string bytes = loadResource(QStringLiteral(":/kousuan/marks/right-mark.png"));
    return bytes;
}

const std::string& WrongMarkImage()
{
    static const std::string bytes = loadResource(QStringLiteral(":/kousuan/marks/wrong-mark.png"));
    return bytes;
}

} // namespace kousuan
