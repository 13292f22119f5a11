// Free disk space from statvfs(3).
#include "platform/disk_space.h"

#include <sys/statvfs.h>

#include <limits>

std::optional<uint64_t> freeDiskBytes(const std::string& path) {
    struct statvfs info {};
    if (statvfs(path.c_str(), &info) != 0) return std::nullopt;
    const uint64_t blocks = info.f_bavail;
    // f_bavail counts blocks of f_frsize bytes; f_bsize is used only when f_frsize is 0.
    const uint64_t blockSize = info.f_frsize ? info.f_frsize : info.f_bsize;
    // The division checks for overflow before the multiplication can wrap.
    if (blockSize != 0 && blocks > std::numeric_limits<uint64_t>::max() / blockSize)
        return std::numeric_limits<uint64_t>::max();
    return blocks * blockSize;
}
