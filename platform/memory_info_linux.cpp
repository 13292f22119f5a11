// The machine's memory from Linux's /proc/meminfo.
#include "platform/memory_info.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

constexpr uint64_t kKilobyte = 1024;
// More of /proc/meminfo than it ever holds.
constexpr size_t kLongestMeminfo = 1 << 20;

// The figure of the one line that starts with `label` (with its colon), in
// bytes; missing when no line or two start so, or the figure is malformed.
std::optional<uint64_t> fieldBytes(const char* text, size_t length, const char* label) {
    const size_t labelLength = std::strlen(label);
    std::optional<uint64_t> found;
    bool seen = false;
    for (size_t line = 0; line < length;) {
        const void* newline = std::memchr(text + line, '\n', length - line);
        const size_t end = newline ? static_cast<size_t>(static_cast<const char*>(newline) - text) : length;
        if (end - line >= labelLength && std::memcmp(text + line, label, labelLength) == 0) {
            // The same label twice leaves no way to know which one is meant.
            if (seen) return std::nullopt;
            seen = true;
            size_t at = line + labelLength;
            while (at < end && text[at] == ' ') ++at;
            uint64_t kilobytes = 0;
            const size_t digits = at;
            bool fits = true;
            for (; at < end && text[at] >= '0' && text[at] <= '9'; ++at) {
                const uint64_t digit = static_cast<uint64_t>(text[at] - '0');
                if (kilobytes > (UINT64_MAX / kKilobyte - digit) / 10) fits = false;
                kilobytes = kilobytes * 10 + digit;
            }
            const bool unit = end - at == 3 && std::memcmp(text + at, " kB", 3) == 0;
            if (at > digits && fits && unit) found = kilobytes * kKilobyte;
        }
        line = end + 1;
    }
    return found;
}

}  // namespace

MemoryInfo parseMemoryInfo(const char* text, size_t length) {
    MemoryInfo info;
    if (!text) return info;
    info.totalBytes = fieldBytes(text, length, "MemTotal:");
    info.availableBytes = fieldBytes(text, length, "MemAvailable:");
    return info;
}

MemoryInfo readMemoryInfo() {
    const int fd = open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return MemoryInfo{};
    // The file is a few kilobytes; the two figures lead it, so a file that
    // grew beyond the cap would still give them.
    std::string text;
    char buffer[4096];
    bool failed = false;
    while (text.size() < kLongestMeminfo) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    if (failed) return MemoryInfo{};
    return parseMemoryInfo(text.data(), text.size());
}
