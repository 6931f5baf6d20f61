// The password prompt on a terminal: the echo is off while the password is typed and on again
// whenever the program stops or ends, whatever the user or a signal does in between.
//
// A stop (Ctrl-Z, or reading or writing the terminal from the background) puts the terminal back as
// it was before the program stops; after fg the prompt starts again, with the echo off once more and
// what was typed before the stop forgotten. A stop that cannot be caught (SIGSTOP) is met when the
// program goes on: the shell may have switched the echo back on meanwhile, so it goes off again.
// Ctrl-C and the other signals that end a program end it as they would, with the echo back on.
#pragma once

#include "line_reader.h"

#include <string>
#include <string_view>

namespace kousuan::passwd {

// Shows prompt on standard error and reads one line from the terminal reader reads, which is fd.
LineReader::Status askHidden(LineReader& reader, int fd, std::string_view prompt, std::string& line);

} // namespace kousuan::passwd
