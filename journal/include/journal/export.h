// A journal as one file, for copying it at any time: while a program is writing, the journal file
// alone may lack the sheets its -wal file still holds.
#pragma once

#include "journal/failure.h"

#include <filesystem>

namespace journal {

// Writes the journal from (read as any journal from outside, with what its -wal file holds) as one
// consistent journal file to, with mode 0600. The file is replaced whole and forced to the disk, or
// left as it was; a name that is no regular file, or the journal itself, is never replaced. A failure
// when the journal cannot be read or the file cannot be written.
Failure ExportJournal(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace journal
