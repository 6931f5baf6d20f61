// Commits a QSaveFile so that a reported success means the whole file is on the disk under its
// name. Written to stand on its own, for a shared file library to take over as it is.
#pragma once

#include <QString>

class QSaveFile;

namespace kousuan {

// Flushes the file and checks every write that went before, syncs it to the disk, renames it over
// the target and syncs the target's folder, so that the rename too survives a crash. QSaveFile
// alone reports a failed last write (a full disk) as success and leaves the sync unchecked.
//
// On a failure before the rename, the temporary file is removed and the target is left as it was;
// only when the folder's sync fails has the target already been replaced. Then false, and *error
// (when given) says what failed: the system's text, after a few words in Chinese where the step
// is not clear from it.
bool commitDurably(QSaveFile& file, QString* error = nullptr);

} // namespace kousuan
