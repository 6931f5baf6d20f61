// The class this user account has joined: the child's join text that kousuan-class join keeps in the
// account's configuration folder, read by the program's sender and by kousuan-class.
//
// The file is the user's to edit or replace by hand, so it is read as outside input: only a regular
// file of this user in a folder of this user's own (files/folders.h), never through a link, never a
// FIFO that would hold the reader, of one line and a bounded size, and read as a key.
#pragma once

#include "class/connection.h"

#include <filesystem>
#include <optional>
#include <string>

namespace kousuan::classroom {

// $XDG_CONFIG_HOME/kousuan/class (files::configFolder()); empty when no home folder can be found.
std::filesystem::path joinFile();

// Beside the join text: the certificate authority of a server beyond this machine, which the kept
// text names as its sslrootcert.
std::filesystem::path authorityFile(const std::filesystem::path& joined);

// Whether a join text is there (one stat): what the windows ask at each grading.
bool joinedFileThere(const std::filesystem::path& joined);

// The join text of file; nullopt with *why empty when the account has joined no class (no file, no
// folder), nullopt with *why saying why (Chinese, UTF-8) when the file is there but cannot be used.
std::optional<ConnectionText> readJoined(const std::filesystem::path& file, std::string* why);

} // namespace kousuan::classroom
