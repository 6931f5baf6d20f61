// Writing a file so that it is either whole or not written at all.
#pragma once

class QSaveFile;
class QString;

namespace kousuan::files {

// Finishes what was written to file: flushes it, forces it to the disk, renames it into place and
// forces the folder too, so a file reported written survives a crash or a power cut. On any failure
// (a full disk among them) the old file stays as it was, the temporary file is removed and *error (when
// not null) says why.
bool commitDurably(QSaveFile& file, QString* error);

} // namespace kousuan::files
