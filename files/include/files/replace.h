// Replacing a small file of the program's own folder whole, so that no kill, crash or full disk ever
// leaves it half written, and no killed writer leaves anything behind for good.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace kousuan::files {

// Replaces file with content, with the given mode from before its first byte. The content goes into
// a file without a name (O_TMPFILE) and is forced to the disk; only for the instant between linking it
// into the folder and renaming it over file does it have a name, ".<name>.XXXXXX", and the folder is
// forced to the disk after the rename. A link in file's place is replaced, never followed. On any
// failure (a full disk among them) the old file stays as it was, the temporary file is gone and *error
// (when not null) says why, in Chinese (UTF-8). *replaced (when not null) tells whether the new file
// took the old one's place: it has when only forcing the folder to the disk failed.
bool replaceFile(const std::filesystem::path& file, std::string_view content, mode_t mode, std::string* error,
                 bool* replaced = nullptr);

// Writes file only while nothing at all has its name: the new content is made as replaceFile makes
// it, and the one step that names it, a link, fails when the name is taken (a file, a link, a folder,
// even one that came a moment before). Then nothing is written and *existed (when not null) is true.
// A file that is linked but cannot be confirmed on the disk is taken away again: on any failure
// nothing of this call is left, and *error (when not null) says why, in Chinese (UTF-8).
bool createFile(const std::filesystem::path& file, std::string_view content, mode_t mode, std::string* error,
                bool* existed = nullptr);

// Takes away what writers of file killed at that instant left: regular files of this user named
// ".<name>.XXXXXX" (six letters or digits) in its folder, which is also how mkstemp names them.
void removeStaleTemporaries(const std::filesystem::path& file);

} // namespace kousuan::files
