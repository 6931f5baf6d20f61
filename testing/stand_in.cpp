/*
 * Puts an empty file or a copy of a library under the given soname into a folder, and returns an
 * environment whose LD_LIBRARY_PATH is that folder alone.
 */
#include "testing/stand_in.h"

#include <QFile>

namespace kousuan::testing {

std::optional<QProcessEnvironment> withStandInLibrary(const QTemporaryDir& folder, const QString& soname,
                                                      const QString& library)
{
    const QString stand = folder.filePath(soname);
    // QFile::copy never overwrites, so an existing file of that name gives nullopt.
    if (!(library.isEmpty() ? QFile(stand).open(QIODevice::WriteOnly) : QFile::copy(library, stand)))
        return std::nullopt;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_LIBRARY_PATH"), folder.path());
    return environment;
}

} // namespace kousuan::testing
