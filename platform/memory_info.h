#pragma once
// How much memory the machine has and how much of it is available now, for
// the memory budgets (stream/memory_budget.h).
#include <cstddef>
#include <cstdint>
#include <optional>

// The machine's memory, in bytes; a figure the system did not give is
// missing.
struct MemoryInfo {
    std::optional<uint64_t> totalBytes;      // all the memory the system manages
    std::optional<uint64_t> availableBytes;  // what new work can have without swapping
};

// The figures of a Linux /proc/meminfo text of `length` bytes (need not be
// terminated): "MemTotal:" and "MemAvailable:", each a decimal count of kB
// (1024 bytes) at the start of its line. A field that is missing, given twice,
// not a whole number followed by " kB", or too large for 64 bits of bytes is
// left missing.
MemoryInfo parseMemoryInfo(const char* text, size_t length);

// Reads /proc/meminfo through parseMemoryInfo now; both figures missing when
// the file cannot be read.
MemoryInfo readMemoryInfo();
