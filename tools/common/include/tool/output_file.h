// A file a companion program writes (a PDF): whole or not at all.
#pragma once

#include "tool/checked_save_file.h"

#include <optional>
#include <string>

namespace tool {

// Why nothing may be written to this path, in Chinese (UTF-8), or nothing when it may. The file
// replaces a regular file or takes a new name; a folder, named pipe, device or socket there is
// left as it is, since putting a regular file in its place would break whatever uses it. A
// symbolic link counts as what it points to, as QSaveFile writes through it.
std::optional<std::string> RefusalToWrite(const std::string& path);

// The content goes to a temporary file beside the target, through CheckedSaveFile, and replaces the
// target only when it is whole and on the disk (files::commitDurably). An unfinished file removes
// its temporary file when it goes; the target stays as it was. Every message is one line,
// "无法写入文件“path”：why".
class OutputFile {
public:
    explicit OutputFile(std::string path);

    // Refuses a target that is no regular file and opens the temporary file; opening first finds a
    // file that cannot be written before any work is done.
    bool Open();
    QIODevice& device() { return m_file; }
    // Puts the file in place when written is true (the content was made) and the device took it.
    bool Commit(bool written);

    const std::string& error() const { return m_error; }

private:
    bool Failed(const std::string& why);

    std::string m_path;
    CheckedSaveFile m_file;
    std::string m_error;
};

} // namespace tool
