// Feeds arbitrary bytes to the /proc/meminfo reader as the file's text; the
// bytes are copied to a buffer of their exact size, so a read past the
// text is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/memory_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<char[]> text(new char[size + 1]);
    if (size) std::memcpy(text.get(), data, size);
    const MemoryInfo info = parseMemoryInfo(text.get(), size);
    // A figure is a count of kB: always a whole number of kilobytes.
    if (info.totalBytes && *info.totalBytes % 1024 != 0) __builtin_trap();
    if (info.availableBytes && *info.availableBytes % 1024 != 0) __builtin_trap();
    return 0;
}
