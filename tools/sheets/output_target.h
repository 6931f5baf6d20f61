// Where kousuan-sheets may write its PDF.
#pragma once

#include <optional>
#include <string>

namespace sheets {

// Why the PDF may not go to this path, in Chinese (UTF-8), or nothing when it may. The PDF
// replaces a regular file or takes a new name; a folder, named pipe, device or socket there is
// left as it is, since putting a regular file in its place would break whatever uses it. A
// symbolic link counts as what it points to, as QSaveFile writes through it.
std::optional<std::string> RefusalToWrite(const std::string& path);

} // namespace sheets
