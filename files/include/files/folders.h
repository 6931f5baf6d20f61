// The program's own folders, and the rule that keeps them its user's alone.
//
// The login lives in the configuration folder and the journal in the data folder. Like ssh with its
// keys, the programs use such a folder only when it is a real folder (not a symbolic link), owned by
// the user running them and writable by no one else, and they never create or replace anything in a
// folder that belongs to another user: run as root with a user's HOME (sudo -E), they would
// otherwise leave the user with folders they cannot write.
#pragma once

#include <filesystem>
#include <string>

#include <sys/types.h>

namespace kousuan::files {

// $XDG_CONFIG_HOME/kousuan, else $HOME/.config/kousuan; $XDG_DATA_HOME/kousuan, else
// $HOME/.local/share/kousuan. An XDG variable that is no absolute path is ignored, as XDG says; without
// HOME the password database names the home folder. Empty when no home folder can be found.
std::filesystem::path configFolder();
std::filesystem::path dataFolder();

// A user's login name from the password database, or the number when it has none. Safe on any thread.
std::string userName(uid_t uid);

enum class FolderState {
    Missing, // nothing there
    Private, // a real folder of this user that no one else may write
    Unsafe,  // anything else: a link, a file, another user's folder, a folder others may write
};
FolderState folderState(const std::filesystem::path& folder);

// Why folder is not Private, in Chinese (UTF-8): it is missing, a link, no folder, another user's
// (naming that user and saying to run as them) or writable by others (saying how to mend it).
// Empty for a Private folder.
std::string folderProblem(const std::filesystem::path& folder);

// Makes folder ready for writing: creates it and any missing parents with mode 0700, or checks the one
// that is there. Fails, with a message in Chinese (UTF-8) in *error, when the folder is unsafe or when a
// folder to be created would lie in a folder that belongs to another user.
bool preparePrivateFolder(const std::filesystem::path& folder, std::string* error);

// Opens folder for reading the files in it, only when it is Private. The descriptor (O_DIRECTORY,
// close-on-exec; the caller closes it) is the very folder that was checked, so a link put in its place
// afterwards is never followed: open the files in it with openat. Returns -1 otherwise and tells why
// in *state (Missing or Unsafe) when state is not null.
int openPrivateFolder(const std::filesystem::path& folder, FolderState* state);

} // namespace kousuan::files
