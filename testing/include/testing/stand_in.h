// A shared library that a child process loads, replaced by a file of the test's: a hollow build of
// it, or a file the loader cannot open, to see what the programs say when the library is unusable.
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace kousuan::testing {

// The environment of a child process that finds, under the library's name `soname`, a copy of the
// file `library` (an empty file if `library` is empty), put in `folder`, the one folder on its
// LD_LIBRARY_PATH; nothing if that file could not be made.
std::optional<QProcessEnvironment> withStandInLibrary(const QTemporaryDir& folder, const QString& soname,
                                                      const QString& library);

} // namespace kousuan::testing
