/*
 * Reads the process's memory figures from the kernel's /proc/self files. Each call opens and
 * closes its file again, so every reading is taken fresh at the time of the call.
 */
#include "bench/process_memory.h"

#include <cstdio>
#include <cstring>

long statusKilobytes(const char* field) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    const size_t length = std::strlen(field);
    char line[256];
    long kilobytes = -1;
    while (std::fgets(line, sizeof line, status)) {
        // The ':' right after the name is required, so a field only matches its own line and not a
        // longer name that begins with it; with no match, or no number after the colon, -1 comes
        // back.
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            if (std::sscanf(line + length + 1, "%ld", &kilobytes) != 1) kilobytes = -1;
            break;
        }
    }
    std::fclose(status);
    return kilobytes;
}

bool resetPeakResident() {
    std::FILE* refs = std::fopen("/proc/self/clear_refs", "w");
    if (!refs) return false;
    // "5" resets the peak resident size (Linux 4.0 and later).
    const bool written = std::fputs("5", refs) >= 0;
    // True only when the write and the close both succeed, since fclose flushes the buffered "5"
    // and a failed write may first show there.
    return std::fclose(refs) == 0 && written;
}
