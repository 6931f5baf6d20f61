#include "output_target.h"

#include <sys/stat.h>

namespace sheets {

std::optional<std::string> RefusalToWrite(const std::string& path)
{
    struct stat status {};
    // A path that cannot be looked up (missing, or in a missing folder) is a new file: opening it
    // for writing reports its own error.
    if (::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode))
        return std::nullopt;
    const char* kind = S_ISDIR(status.st_mode)    ? "文件夹"
                       : S_ISFIFO(status.st_mode) ? "命名管道"
                       : S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) ? "设备"
                       : S_ISSOCK(status.st_mode) ? "套接字"
                                                  : "特殊文件";
    return std::string("它是") + kind + "，不是普通文件，没有改动它";
}

} // namespace sheets
